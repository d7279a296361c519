"""find, deep_search and reverse_search on evaluated and loaded documents."""
import time

import pytest

from qim_helpers import write

TEXT = (
    "host = localhost\n"
    "port = 8080\n"
    "backup.port = 8080\n"
    "web = site-name\n"
    "server.name = web\n"
)


@pytest.fixture(params=["parsed", "loaded"])
def document(request, mod, tmp_path):
    if request.param == "parsed":
        return mod.QIM.parse(TEXT)
    return mod.QIM.load(str(write(tmp_path / "cfg.qiml", TEXT)))


SEARCHES = [
    ("find key that is also a value", lambda d: d.find("web"), {"web": "site-name"}),
    ("find value", lambda d: d.find("8080"), {"port": "8080", "backup.port": "8080"}),
    ("find value of several keys", lambda d: d.find("localhost"), {"host": "localhost"}),
    ("find nothing", lambda d: d.find("nothing"), {}),
    ("find is exact", lambda d: d.find("808"), {}),
    ("deep_search fragment", lambda d: d.deep_search("port"), {"port": "8080", "backup.port": "8080"}),
    ("deep_search dot", lambda d: d.deep_search("."), {"backup.port": "8080", "server.name": "web"}),
    ("deep_search does not look at values", lambda d: d.deep_search("site"), {}),
    (
        "deep_search empty pattern",
        lambda d: d.deep_search(""),
        {"host": "localhost", "port": "8080", "backup.port": "8080", "web": "site-name", "server.name": "web"},
    ),
    ("reverse_search shared value", lambda d: set(d.reverse_search("8080")), {"port", "backup.port"}),
    ("reverse_search nothing", lambda d: d.reverse_search("port"), []),
]


@pytest.mark.parametrize("name, search, expected", SEARCHES, ids=[s[0] for s in SEARCHES])
def test_searches(document, name, search, expected):
    assert search(document) == expected


def test_results_are_new_objects(document):
    found = document.find("localhost")
    found["extra"] = "1"
    assert document.find("localhost") == {"host": "localhost"}
    keys = document.keys()
    keys.clear()
    assert len(document.keys()) == 5


def test_loaded_duplicates(mod, tmp_path):
    document = mod.QIM.load(str(write(tmp_path / "cfg.qiml", "a = same\nb = other\na = same\na = last\n")))
    assert document.reverse_search("same") == ["a", "a"]
    assert document.deep_search("") == {"a": "last", "b": "other"}
    assert document.find("a") == {"a": "same"}
    assert document.find("last") == {"a": "last"}


def test_evaluated_values_keep_their_quotes(mod, tmp_path):
    text = 'name = "web"\n'
    parsed = mod.QIM.parse(text)
    loaded = mod.QIM.load(str(write(tmp_path / "cfg.qiml", text)))
    assert parsed.find('"web"') == {"name": '"web"'}
    assert parsed.reverse_search("web") == []
    assert loaded.find("web") == {"name": "web"}


def test_unicode_keys_and_values(mod):
    document = mod.QIM.parse("größe = 10\nnom = ünïcode\n")
    assert document.deep_search("öß") == {"größe": "10"}
    assert document.reverse_search("ünïcode") == ["nom"]
    assert document["größe"] == "10"


LONG_KEY = 2_000_000
SEARCH_ATTEMPTS = 3


def cpu_seconds(call):
    """The processor time this process spends in `call`, and what it
    returned: time spent waiting for a processor on a busy machine is not
    counted."""
    start = time.process_time()
    result = call()
    return time.process_time() - start, result


@pytest.mark.parametrize("origin", ["parsed", "loaded"])
def test_deep_search_of_a_long_key_takes_time_linear_in_it(mod, tmp_path, origin):
    # Half the key followed by a byte it lacks: a search that retries the
    # pattern at every start compares about a megabyte at each of a million
    # starts. Reading the text (parse or load) is the linear yardstick, timed
    # in the same run, so a sanitizer or a shared core slows both alike.
    text = "a" * LONG_KEY + " = 1\n"
    if origin == "parsed":
        reading, document = cpu_seconds(lambda: mod.QIM.parse(text))
    else:
        source = write(tmp_path / "cfg.qiml", text)
        reading, document = cpu_seconds(lambda: mod.QIM.load(str(source)))
    pattern = "a" * (LONG_KEY // 2) + "b"
    searching = float("inf")
    # The least of a few searches, taken only while the bound is missed, so
    # that a passing hiccup (page reclaim, a busy sibling core) does not fail
    # the test.
    for _ in range(SEARCH_ATTEMPTS):
        seconds, missed = cpu_seconds(lambda: document.deep_search(pattern))
        assert missed == {}
        searching = min(searching, seconds)
        if searching < 0.1 + reading:
            break
    assert searching < 0.1 + reading, (searching, reading)
    key = "a" * LONG_KEY
    assert document.deep_search("a" * (LONG_KEY // 2)) == {key: "1"}
    assert document.deep_search(key) == {key: "1"}
    assert document.deep_search(key + "a") == {}
    assert document.deep_search("b" + key[1:]) == {}
