"""The QIM class: its shape, argument handling, closed instances and slots."""
import pytest

from qim_helpers import raised

QIM_METHODS = [
    ("parse", "(content)"),
    ("load", "(path)"),
    ("lsp_assist", "(content)"),
    ("format", "($self, content)"),
    ("format_range", "($self, content, start_line, end_line)"),
    ("get", "($self, key)"),
    ("keys", "($self)"),
    ("to_dict", "($self)"),
    ("find", "($self, query)"),
    ("deep_search", "($self, pattern)"),
    ("reverse_search", "($self, target_value)"),
    ("schema_names", "($self)"),
    ("type_names", "($self)"),
    ("close", "($self)"),
    ("is_closed", "($self)"),
]


class Text(str):
    """A str subclass: accepted wherever text is."""


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def closed(mod):
    document = mod.QIM()
    document.close()
    return document


# ------------------------------------------------------------------ shape

def test_method_table_order_and_signatures(mod):
    public = [name for name in vars(mod.QIM) if not name.startswith("__")]
    assert public == [name for name, _ in QIM_METHODS]
    for name, signature in QIM_METHODS:
        method = getattr(mod.QIM, name)
        assert method.__text_signature__ == signature, name
        assert method.__doc__ is None, name  # the docstring is the signature alone


def test_static_methods_are_static_and_make_their_own_modules_class(mod):
    for name in ("parse", "load", "lsp_assist"):
        assert isinstance(vars(mod.QIM)[name], staticmethod), name
    assert type(mod.QIM.parse("a = 1")) is mod.QIM
    assert type(mod.QIM().parse("a = 1")) is mod.QIM


def test_slots(mod):
    document = mod.QIM()
    assert repr(mod.QIM) == "<class 'builtins.QIM'>"
    assert mod.QIM.__text_signature__ == "()"
    assert not hasattr(document, "__dict__")
    assert not hasattr(document, "__iter__")
    with pytest.raises(TypeError):
        mod.QIM(content="a = 1")


# ------------------------------------------------------ empty and closed

def test_new_document_is_empty(mod):
    document = mod.QIM()
    assert len(document) == 0
    assert repr(document) == "QIM(0 keys)"
    assert not document
    assert document.keys() == []
    assert document.to_dict() == {}
    assert document.schema_names() == []
    assert document.type_names() == []
    assert document.get("a") is None
    assert document.find("a") == {}
    assert document.deep_search("") == {}
    assert document.reverse_search("") == []
    assert "a" not in document
    assert document.is_closed() is False
    assert raised(lambda: document["a"]) == "Key not found: 'a'"


CLOSED_DEFAULTS = [
    ("repr", repr, "QIM(closed)"),
    ("len", len, 0),
    ("bool", bool, False),
    ("get", lambda d: d.get("a"), None),
    ("keys", lambda d: d.keys(), []),
    ("to_dict", lambda d: d.to_dict(), {}),
    ("find", lambda d: d.find("a"), {}),
    ("deep_search", lambda d: d.deep_search(""), {}),
    ("reverse_search", lambda d: d.reverse_search("1"), []),
    ("schema_names", lambda d: d.schema_names(), []),
    ("type_names", lambda d: d.type_names(), []),
    ("membership", lambda d: "a" in d, False),
    ("is_closed", lambda d: d.is_closed(), True),
    ("close again", lambda d: d.close(), None),
]


@pytest.mark.parametrize("name, call, expected", CLOSED_DEFAULTS, ids=[c[0] for c in CLOSED_DEFAULTS])
def test_closed_instance_defaults(mod, name, call, expected):
    document = mod.QIM.parse("a = 1\nb = 2")
    document.close()
    assert call(document) == expected


@pytest.mark.parametrize(
    "call",
    [
        lambda d: d["a"],
        lambda d: d.format("a = 1"),
        lambda d: d.format_range("a = 1", 1, 1),
    ],
    ids=["subscription", "format", "format_range"],
)
def test_closed_instance_raises(mod, call):
    assert raised(lambda: call(closed(mod))) == "QIM instance is closed"


def test_static_methods_work_through_a_closed_instance(mod):
    document = closed(mod)
    assert document.parse("a = 1").get("a") == "1"
    assert document.lsp_assist("a = 1") == ([], "a = 1\n")


def test_truth_value_follows_length(mod):
    assert not mod.QIM()
    assert not mod.QIM.parse("")
    assert mod.QIM.parse("a = 1")
    assert not closed(mod)


# ------------------------------------------------------------- arguments

TYPE_ERRORS = [
    ("get int", lambda d: d.get(5)),
    ("get bytes", lambda d: d.get(b"a")),
    ("get none", lambda d: d.get(None)),
    ("find", lambda d: d.find(1)),
    ("deep_search", lambda d: d.deep_search([])),
    ("reverse_search", lambda d: d.reverse_search(1.0)),
    ("format", lambda d: d.format(b"a = 1")),
    ("format_range content", lambda d: d.format_range(None, 1, 1)),
    ("format_range float line", lambda d: d.format_range("a = 1", 1.0, 2)),
    ("format_range str line", lambda d: d.format_range("a = 1", 1, "2")),
    ("membership int", lambda d: 5 in d),
    ("membership bytes", lambda d: b"a" in d),
    ("subscription int", lambda d: d[5]),
    ("subscription zero", lambda d: d[0]),
    ("list", list),
    ("for loop", lambda d: [k for k in d]),
    ("missing argument", lambda d: d.get()),
    ("surplus argument", lambda d: d.get("a", "b")),
    ("unexpected keyword", lambda d: d.get(name="a")),
    ("keyword with a lone surrogate", lambda d: d.get(**{"\ud800": "a"})),
    ("keyword and position", lambda d: d.find("a", query="a")),
    ("argument to keys", lambda d: d.keys(1)),
    ("argument to close", lambda d: d.close(1)),
    ("argument to is_closed", lambda d: d.is_closed(True)),
]


@pytest.mark.parametrize("state", ["open", "closed"])
@pytest.mark.parametrize("name, call", TYPE_ERRORS, ids=[c[0] for c in TYPE_ERRORS])
def test_argument_errors_come_before_closed_defaults(mod, state, name, call):
    document = mod.QIM.parse("a = 1")
    if state == "closed":
        document.close()
    with pytest.raises(TypeError):
        call(document)
    assert document.is_closed() is (state == "closed")


STATIC_TYPE_ERRORS = [
    ("parse bytes", lambda m: m.QIM.parse(b"a = 1")),
    ("parse nothing", lambda m: m.QIM.parse()),
    ("load bytes", lambda m: m.QIM.load(b"cfg.qiml")),
    ("lsp_assist int", lambda m: m.QIM.lsp_assist(1)),
    ("parse wrong keyword", lambda m: m.QIM.parse(text="a = 1")),
    ("parse keyword with a lone surrogate", lambda m: m.QIM.parse(**{"\udc80": "a = 1"})),
]


@pytest.mark.parametrize("name, call", STATIC_TYPE_ERRORS, ids=[c[0] for c in STATIC_TYPE_ERRORS])
def test_static_method_argument_errors(mod, name, call):
    with pytest.raises(TypeError):
        call(mod)


@pytest.mark.parametrize("line", [-1, 2**64, Index(-5)])
@pytest.mark.parametrize("position", ["start_line", "end_line"])
def test_line_numbers_out_of_range_overflow(mod, line, position):
    arguments = {"content": "a = 1", "start_line": 1, "end_line": 1, position: line}
    with pytest.raises(OverflowError):
        mod.QIM().format_range(**arguments)


def test_line_numbers_take_the_index_protocol(mod):
    text = "a = 1\nb = 2\nc = 3"
    expected = mod.QIM().format_range(text, 2, 2)
    assert mod.QIM().format_range(text, Index(2), True + 1) == expected
    assert mod.QIM().format_range(text, 0, 2**64 - 1) == "a = 1\nb = 2\nc = 3"


def test_lone_surrogates_raise_unicode_encode_error(mod):
    document = mod.QIM.parse("a = 1")
    for call in (
        lambda: document.get("\ud800"),
        lambda: "\udfff" in document,
        lambda: document["\ud800"],
        lambda: mod.QIM.parse("a = \ud800"),
        lambda: mod.QIM.load("\ud800.qiml"),
    ):
        with pytest.raises(UnicodeEncodeError):
            call()


def test_str_subclasses_are_text(mod):
    document = mod.QIM.parse(Text("a = 1\nb = 1"))
    assert document.get(Text("a")) == "1"
    assert Text("b") in document
    assert document[Text("a")] == "1"
    assert document.reverse_search(Text("1")) in (["a", "b"], ["b", "a"])


def test_keyword_arguments(mod):
    document = mod.QIM.parse(content="a = 1\nab = 2")
    assert document.get(key="a") == "1"
    assert document.find(query="a") == {"a": "1"}
    assert document.deep_search(pattern="b") == {"ab": "2"}
    assert document.reverse_search(target_value="2") == ["ab"]
    assert document.format(content="a=1") == "a = 1\n"
    assert document.format_range(end_line=1, start_line=1, content="a=1\nb=2") == "a = 1\n(original line 2)"
    assert mod.QIM.lsp_assist(content="a=1") == ([], "a = 1\n")


# ------------------------------------------------- membership, subscription

def test_membership_and_subscription(mod):
    document = mod.QIM.parse('a = 1\nname = "x"')
    assert "a" in document
    assert "b" not in document
    assert "" not in document
    assert document["a"] == "1"
    assert document["name"] == '"x"'
    assert raised(lambda: document["b"]) == "Key not found: 'b'"


@pytest.mark.parametrize("key", ["it's", "'", "a'b'c", "", "tab\there", "ünï'cödé"])
def test_subscription_error_holds_the_key_unchanged(mod, key):
    assert raised(lambda: mod.QIM()[key]) == "Key not found: '" + key + "'"


def test_values_are_always_str(mod):
    document = mod.QIM.parse("i = 42\nf = 1.5\nb = true\nl = [1, 2]\no = { x = 1 }")
    values = document.to_dict()
    assert all(type(value) is str for value in values.values())
    assert values["i"] == "42"
    assert values["b"] == "true"
