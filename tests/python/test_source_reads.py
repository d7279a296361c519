"""Files read by load, @import and @derive: streams are read to their end,
and one byte-order mark at the very start is skipped."""
import os
import subprocess

import pytest

from qim_helpers import raised

BOM = b"\xef\xbb\xbf"


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    """@import and @derive paths resolve against the working directory."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_load_import_and_derive_skip_one_leading_mark(mod, in_tmp):
    (in_tmp / "cfg.qiml").write_bytes(BOM + b"a = 1\n")
    (in_tmp / "base.qiml").write_bytes(BOM + b"@schema S { a: i32 }\n")
    assert mod.QIM.load("cfg.qiml").keys() == ["a"]
    assert mod.QIM.parse("@import cfg.qiml").to_dict() == {"a": "1"}
    assert mod.QIM.parse("@derive base.qiml::S\na = 1").schema_names() == ["S"]


def test_a_second_mark_stays_part_of_the_text(mod, in_tmp):
    (in_tmp / "cfg.qiml").write_bytes(BOM + BOM + b"a = 1\n")
    assert mod.QIM.load("cfg.qiml").keys() == ["\ufeffa"]
    message = raised(lambda: mod.QIM.parse("@import cfg.qiml"))
    assert message.startswith("error[E014]: lexical analysis failed\n")


def test_parsed_text_keeps_its_mark(mod):
    message = raised(lambda: mod.QIM.parse("\ufeffa = 1"))
    assert message.startswith("error[E014]: lexical analysis failed\n")


def paused_stream(path, head, tail):
    """A FIFO at `path` whose writer, a child process, writes `head`, pauses,
    writes `tail` and exits. The writer is attached before the caller reads.
    Returns the child and a reader descriptor to close once the read is done."""
    os.mkfifo(path)
    # A reader of our own lets the writer open without blocking; it never reads.
    holder = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    writer = os.open(path, os.O_WRONLY)
    child = subprocess.Popen(["/bin/sh", "-c", 'printf %s "$1"; sleep 0.3; printf %s "$2"', "sh", head, tail],
                             stdout=writer, stdin=subprocess.DEVNULL)
    os.close(writer)
    return child, holder


@pytest.mark.parametrize("name, head, tail, text, check", [
    pytest.param("lib.qiml", "a = 1\nb = 2", "3\nc = 4\n", "@import lib.qiml",
                 lambda document: document.to_dict() == {"a": "1", "b": "23", "c": "4"}, id="import"),
    pytest.param("base.qiml", "@type t = i32\n@ty", "pe u = f64\n", "@derive base.qiml",
                 lambda document: {"t", "u"} <= set(document.type_names()), id="derive"),
])
def test_a_stream_whose_writer_pauses_arrives_whole(mod, in_tmp, name, head, tail, text, check):
    child, holder = paused_stream(name, head, tail)
    try:
        document = mod.QIM.parse(text)
    finally:
        child.wait(timeout=10)
        os.close(holder)
    assert check(document)
