"""Thread binding, release on a foreign thread and re-entrant calls of QIM."""
import gc
import sys

import pytest

from qim_helpers import assert_thread_failure, in_thread, raised

INSTANCE_CALLS = [
    ("format", lambda d: d.format("a = 1")),
    ("format_range", lambda d: d.format_range("a = 1", 1, 1)),
    ("get", lambda d: d.get("a")),
    ("get with a bad argument", lambda d: d.get(5)),
    ("keys", lambda d: d.keys()),
    ("to_dict", lambda d: d.to_dict()),
    ("find", lambda d: d.find("1")),
    ("deep_search", lambda d: d.deep_search("a")),
    ("reverse_search", lambda d: d.reverse_search("1")),
    ("schema_names", lambda d: d.schema_names()),
    ("type_names", lambda d: d.type_names()),
    ("close", lambda d: d.close()),
    ("is_closed", lambda d: d.is_closed()),
    ("repr", repr),
    ("len", len),
    ("bool", bool),
    ("membership", lambda d: "a" in d),
    ("subscription", lambda d: d["a"]),
]


@pytest.mark.parametrize("name, call", INSTANCE_CALLS, ids=[c[0] for c in INSTANCE_CALLS])
def test_use_on_a_foreign_thread_fails_and_leaves_the_instance(mod, name, call):
    document = mod.QIM.parse("a = 1")
    assert_thread_failure(in_thread(lambda: call(document)))
    assert document.is_closed() is False
    assert document.get("a") == "1"
    assert len(document) == 1


def test_static_methods_run_on_any_thread_and_bind_there(mod, monkeypatch):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    made = in_thread(lambda: (mod.QIM.parse("a = 1"), mod.QIM.lsp_assist("a=1")))
    document, assist = made["value"]
    assert assist == ([], "a = 1\n")
    with pytest.raises(BaseException) as info:
        document.get("a")
    assert not isinstance(info.value, Exception)
    # Released here, off its creating thread: reported, not freed.
    del document, made
    gc.collect()
    assert [type(report.exc_value) for report in reports] == [RuntimeError]


def test_release_on_a_foreign_thread_reports_unraisable(mod, monkeypatch, tmp_path):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    source = tmp_path / "cfg.qiml"
    source.write_text("a = 1\n")
    holder = [mod.QIM.parse("a = 1"), mod.QIM.load(str(source))]
    outcome = in_thread(lambda: holder.clear())
    gc.collect()
    assert "error" not in outcome
    assert len(reports) == 2
    for report in reports:
        assert type(report.exc_value) is RuntimeError
        assert "QIM" in str(report.exc_value)


def test_release_on_its_own_thread_reports_nothing(mod, monkeypatch):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    for document in (mod.QIM.parse("a = 1"), mod.QIM()):
        del document
    closed = mod.QIM()
    closed.close()
    holder = [closed]
    del closed
    in_thread(lambda: holder.clear())  # a closed instance holds nothing to leak
    gc.collect()
    assert reports == []


def test_reentrant_close_during_argument_conversion_fails(mod):
    document = mod.QIM.parse("a = 1")

    class Closing:
        def __index__(self):
            document.close()
            return 1

    for arguments in (("a = 1", Closing(), 1), ("a = 1", 1, Closing())):
        message = raised(lambda: document.format_range(*arguments))
        assert message != "QIM instance is closed"
        assert document.is_closed() is False
    assert document.get("a") == "1"


def test_handled_reentrant_close_lets_the_outer_call_finish(mod):
    document = mod.QIM.parse("a = 1")
    errors = []

    class Closing:
        def __index__(self):
            try:
                document.close()
            except RuntimeError as error:
                errors.append(error)
            return 1

    assert document.format_range("a=1", Closing(), 1) == "a = 1"
    assert [type(error) for error in errors] == [RuntimeError]
    assert document.is_closed() is False
    document.close()
    assert document.is_closed() is True


def test_reentrant_reads_during_conversion_are_allowed(mod):
    document = mod.QIM.parse("a = 1")
    seen = []

    class Reading:
        def __index__(self):
            seen.append((document.get("a"), len(document), "a" in document))
            return 1

    assert document.format_range("a=1", Reading(), Reading()) == "a = 1"
    assert seen == [("1", 1, True)] * 2
