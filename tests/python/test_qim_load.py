"""QIM.load: documents read through the compiled cache beside their file."""
import os
import pathlib

import pytest

from qim_helpers import raised, write


def test_first_load_compiles_the_cache_and_the_next_reuses_it(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", "host = localhost\nport = 8080\n")
    cache = tmp_path / "cfg.qim.bin"
    first = mod.QIM.load(str(source))
    assert cache.exists()
    assert not (tmp_path / "cfg.qim.qim.bin.tmp").exists()
    written = cache.stat().st_mtime_ns
    second = mod.QIM.load(str(source))
    assert cache.stat().st_mtime_ns == written
    for document in (first, second):
        assert document.get("host") == "localhost"
        assert document["port"] == "8080"
        assert repr(document) == "QIM(2 keys)"


def test_a_key_stored_twice(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", "a = 1\nb = 2\na = 3\n")
    document = mod.QIM.load(str(source))
    assert len(document) == 3
    assert repr(document) == "QIM(3 keys)"
    assert document.keys() == ["a", "b", "a"]
    assert document.to_dict() == {"a": "3", "b": "2"}
    assert document.get("a") == "1"
    assert document["a"] == "1"
    assert document.find("a") == {"a": "1"}
    assert document.deep_search("a") == {"a": "3"}  # later pairs win in a dict
    assert document.reverse_search("1") == ["a"]


def test_loaded_values_follow_the_line_rules(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", "q = \"quoted\"\ns = 'single'\nl = [1, 2]\nc = 1 # note\n")
    document = mod.QIM.load(str(source))
    assert document.to_dict() == {"q": "quoted", "s": "single", "l": "[1, 2]", "c": "1"}


def test_a_loaded_document_has_no_registries(mod, tmp_path):
    write(tmp_path / "base.qiml", "x = 1\n")
    source = write(tmp_path / "cfg.qiml", "@schema Server { host: string }\n@type Port = i32\nhost = h\n")
    document = mod.QIM.load(str(source))
    assert document.get("host") == "h"
    assert document.schema_names() == []
    assert document.type_names() == []


@pytest.mark.parametrize(
    "path",
    [pathlib.Path("cfg.qiml"), b"cfg.qiml", None, 1],
    ids=["path-like", "bytes", "none", "int"],
)
def test_load_takes_only_str(mod, tmp_path, monkeypatch, path):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "cfg.qiml", "a = 1\n")
    with pytest.raises(TypeError):
        mod.QIM.load(path)
    assert not (tmp_path / "cfg.qim.bin").exists()


def test_errors_are_reported_under_the_loaded_file(mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "cfg.qiml", "a = 1\nb = 2\nbroken line\n")
    # The document in hand has a third line of its own, which must not show.
    assert mod.QIM.lsp_assist("x = 1\ny = 2\nz = 3\n") == ([], "x = 1\ny = 2\nz = 3\n")
    message = raised(lambda: mod.QIM.load("cfg.qiml"))
    assert message.startswith("error[E002]: parse error\n")
    assert " --> cfg.qiml:3:1\n" in message
    assert " 3 | broken line\n" in message
    assert "<lsp>" not in message and "z = 3" not in message
    # The load left the thread's document alone: its errors still render under "<lsp>".
    diagnostics, _ = mod.QIM.lsp_assist("= 1")
    assert " --> <lsp>:1:1" in diagnostics[0]


def test_reports_made_while_the_file_is_evaluated_quote_the_file(mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "cfg.qiml", "@schema S { a: i32 }\n@frob\n")
    mod.QIM.lsp_assist("x = 1\ny = 2\nz = 3\n")
    message = raised(lambda: mod.QIM.load("cfg.qiml"))
    assert message.count(" --> cfg.qiml:2:1\n") == 2  # the report and the one nested in it
    assert "<lsp>" not in message and "y = 2" not in message
    diagnostics, _ = mod.QIM.lsp_assist("= 1")
    assert " --> <lsp>:1:1" in diagnostics[0]


@pytest.mark.parametrize(
    "name, setup, expected",
    [
        ("missing source", lambda d: None, "failed to read source asset 'cfg.qiml': No such file or directory (os error 2)"),
        ("source is a directory", lambda d: (d / "cfg.qiml").mkdir(), "failed to read source asset 'cfg.qiml'"),
        ("source not UTF-8", lambda d: (d / "cfg.qiml").write_bytes(b"a = \xff\n"), "stream did not contain valid UTF-8"),
        ("reference to no key", lambda d: write(d / "cfg.qiml", "a = $nowhere\n"), "nowhere"),
    ],
    ids=["missing source", "directory", "not UTF-8", "reference to no key"],
)
def test_load_failures_name_the_file(mod, tmp_path, monkeypatch, name, setup, expected):
    monkeypatch.chdir(tmp_path)
    setup(tmp_path)
    message = raised(lambda: mod.QIM.load("cfg.qiml"))
    assert " --> cfg.qiml:" in message
    assert expected in message


def test_only_the_first_error_is_raised(mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "cfg.qiml", "first bad\nsecond bad\n")
    message = raised(lambda: mod.QIM.load("cfg.qiml"))
    assert " --> cfg.qiml:1:1" in message
    assert "second bad" not in message


def test_a_stale_cache_is_rebuilt(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", "a = 1\n")
    assert mod.QIM.load(str(source)).get("a") == "1"
    cache = tmp_path / "cfg.qim.bin"
    os.utime(cache, ns=(1_000_000_000, 1_000_000_000))
    write(source, "a = 2\n")
    assert mod.QIM.load(str(source)).get("a") == "2"


def test_an_error_of_an_imported_file_keeps_that_files_name(mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "other.qiml", "x = 1\nbroken\n")
    write(tmp_path / "cfg.qiml", "@import other.qiml\na = 1\n")
    for call in (lambda: mod.QIM.load("cfg.qiml"), lambda: mod.QIM.parse("@import other.qiml\na = 1\n")):
        message = raised(call)
        assert " --> other.qiml:2:1\n" in message
        assert " 2 | broken\n" in message


def test_a_failed_derive_is_reported_at_the_loaded_files_line(mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "base.qiml", "@schema B { z: i32 }\n@frob\n")
    write(tmp_path / "cfg.qiml", "z = 1\n@derive base.qiml::B\n")
    message = raised(lambda: mod.QIM.load("cfg.qiml"))
    assert message.startswith("error[E002]: parse error\n --> cfg.qiml:2:1\n")
    assert " 2 | @derive base.qiml::B\n" in message
    assert " --> base.qiml:2:1\n" in message  # the nested report names the derived file


def test_a_directive_file_loads_its_evaluated_values(mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "other.qiml", "imported = yes\nname = theirs\n")
    write(tmp_path / "cfg.qiml", '@import other.qiml\nname = "mine"\nlist = [1,2]\n')
    document = mod.QIM.load("cfg.qiml")
    assert document.to_dict() == {"imported": "yes", "name": '"mine"', "list": "[1, 2]"}
    assert document.schema_names() == []
