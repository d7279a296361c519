"""A read that waits on a silent stream (a FIFO whose writer says nothing or
has not come yet, a terminal), or a load that waits for another process's
cook, runs the interpreter's signal handlers when a signal interrupts it, and
the pending ones before it begins: Ctrl-C ends the call with
KeyboardInterrupt, and a handler that does not raise lets the read go on."""
import fcntl
import os
import pty
import selectors
import signal
import subprocess
import sys
import time

import pytest

from qim_helpers import child_environment, in_thread

# Generous bounds for a loaded machine; in practice each step takes far less.
PATIENCE = 10

CHILD = r"""
import itertools, os, signal, sys
module, call, argument, nested, pending = sys.argv[1:]
m = __import__(module)

def time_out(number, frame):
    raise TimeoutError

def call_with_signal_pending(function):
    # The signal comes as the call begins, and its handler has not run when
    # the call waits: it is raised and the call made from C, with no Python
    # code between to run the handler.
    import ctypes
    send = getattr(ctypes.CDLL(None), "raise")
    steps = itertools.chain(itertools.starmap(send, [(int(pending),)]), itertools.starmap(function, [(argument,)]))
    return list(steps)[-1]

def record(number, frame):
    if nested == "yes":
        # Another document, parsed while the first one waits on its stream.
        m.QIM.parse("other = 1\nother = 2")
    os.write(1, b"handled\n")

signal.signal(signal.SIGUSR1, record)
signal.signal(signal.SIGALRM, time_out)
print("ready", flush=True)
try:
    if int(pending):
        document = call_with_signal_pending(getattr(m.QIM, call))
    else:
        document = getattr(m.QIM, call)(argument)
except BaseException as error:
    print(type(error).__name__, "chained" if error.__context__ else "alone", flush=True)
    print(error, flush=True)
else:
    print("values", sorted(document.to_dict().items()), flush=True)
    print("schemas", document.schema_names(), flush=True)
"""


class Child:
    """A child interpreter that calls QIM.<call>(argument) in `folder`, whose
    output the test reads line by line, each line within a generous while.
    With `pending`, that signal comes as the call begins (a SIGALRM's handler
    raises TimeoutError)."""

    def __init__(self, mod, folder, call, argument, nested="no", stdin=subprocess.DEVNULL, pending=0):
        self.process = subprocess.Popen(
            [sys.executable, "-c", CHILD, mod.__name__, call, argument, nested, str(int(pending))], cwd=folder,
            env=child_environment(), stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pending = b""

    def line(self):
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + PATIENCE
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not selector.select(left):
                raise AssertionError(f"no line from the child; so far {self.pending!r}")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError(f"the child ended: {self.pending!r} {self.process.stderr.read()!r}")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def wait_until_blocked(self):
        """Until the child sleeps in its read: a child that runs names no wait
        channel, and between "ready" and the read it has no other to sleep in."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            with open(f"/proc/{self.process.pid}/stat") as stat:
                state = stat.read().rsplit(")", 1)[1].split()[0]
            if state == "Z":
                return  # it did not wait at all
            with open(f"/proc/{self.process.pid}/wchan") as wchan:
                channel = wchan.read().strip()
            if state == "S" and channel not in ("", "0"):
                return
            time.sleep(0.01)

    def rest(self):
        """What the child writes until it ends, which it must do in time."""
        try:
            out, err = self.process.communicate(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            raise AssertionError(f"the child did not end: {out!r} {err!r}")
        return (self.pending + out).decode(), err.decode()

    def interrupted(self):
        """Sends Ctrl-C once the child waits in its call, and gives what it
        writes until it ends."""
        try:
            assert self.line() == "ready"
            self.wait_until_blocked()
            self.process.send_signal(signal.SIGINT)
            return self.rest()
        finally:
            self.kill()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


@pytest.fixture
def silent_writers(tmp_path):
    """Makes FIFOs in tmp_path, each with a writer that stays attached and
    silent until the test writes to it; every writer is closed at the end."""
    writers = {}

    def make(*names):
        for name in names:
            os.mkfifo(tmp_path / name)
            # Open for reading too, so that opening does not wait for a reader.
            writers[name] = os.open(tmp_path / name, os.O_RDWR)
        return writers

    yield make
    for fd in writers.values():
        os.close(fd)


INTERRUPTED = [
    pytest.param(["feed"], [], {}, "parse", "@import feed", id="import"),
    pytest.param(["feed"], [], {}, "parse", "@derive feed", id="derive"),
    # The parse stage goes on after a failed derive: the second stream must
    # fail at once instead of waiting again.
    pytest.param(["one", "two"], [], {}, "parse", "@derive one\n@derive two", id="two derives"),
    pytest.param(["feed"], [], {"cfg.qiml": "@import feed\n"}, "load", "cfg.qiml", id="load importing a stream"),
    # A FIFO that no writer has opened yet is waited on for one, as `cat` does.
    pytest.param([], ["feed"], {}, "parse", "@import feed", id="import of a FIFO without writer"),
    pytest.param([], ["feed"], {}, "parse", "@derive feed", id="derive of a FIFO without writer"),
]


@pytest.mark.parametrize("streams, writerless, files, call, argument", INTERRUPTED)
def test_ctrl_c_stops_a_read_that_waits_on_a_stream(mod, tmp_path, silent_writers, streams, writerless, files,
                                                     call, argument):
    silent_writers(*streams)
    for name in writerless:
        os.mkfifo(tmp_path / name)
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    before = sorted(os.listdir(tmp_path))
    out, err = Child(mod, tmp_path, call, argument).interrupted()
    # That very exception, not a RuntimeError over it, and nothing written.
    assert out.splitlines()[0] == "KeyboardInterrupt alone", out + err
    assert sorted(os.listdir(tmp_path)) == before


def load_interrupted_while_another_cook_holds_the_lock(mod, folder):
    """A load of cfg.qiml in `folder`, interrupted while another process's
    cook holds the temporary file, locked, as it does for as long as it
    compiles: the child's output."""
    cooking = os.open(folder / "cfg.qim.qim.bin.tmp", os.O_RDWR | os.O_CREAT, 0o644)
    try:
        fcntl.flock(cooking, fcntl.LOCK_EX)
        return Child(mod, folder, "load", "cfg.qiml").interrupted()
    finally:
        os.close(cooking)


def test_ctrl_c_stops_a_load_that_waits_for_another_cook(mod, tmp_path):
    (tmp_path / "cfg.qiml").write_text("a = 1\n")
    out, err = load_interrupted_while_another_cook_holds_the_lock(mod, tmp_path)
    assert out.splitlines()[0] == "KeyboardInterrupt alone", out + err
    assert sorted(os.listdir(tmp_path)) == ["cfg.qim.qim.bin.tmp", "cfg.qiml"]


def access_times_kept(folder):
    """Whether reading a file in `folder` moves its access time."""
    probe = folder / "probe"
    probe.write_text("probe")
    os.utime(probe, ns=(0, probe.stat().st_mtime_ns))
    probe.read_text()
    kept = probe.stat().st_atime_ns != 0
    probe.unlink()
    return kept


def test_ctrl_c_ends_a_load_that_waits_for_another_cook_before_it_compiles(mod, tmp_path):
    if not access_times_kept(tmp_path):
        pytest.skip("this file system does not record reads")
    source = tmp_path / "cfg.qiml"
    source.write_text("a = 1\n")
    # An access time far back shows whether the load read the source, which
    # it does first thing when it compiles.
    os.utime(source, ns=(0, source.stat().st_mtime_ns))
    out, err = load_interrupted_while_another_cook_holds_the_lock(mod, tmp_path)
    assert out.splitlines()[0] == "KeyboardInterrupt alone", out + err
    assert source.stat().st_atime_ns == 0


def test_ctrl_c_stops_a_read_of_a_terminal(mod, tmp_path):
    master, terminal = pty.openpty()
    try:
        out, err = Child(mod, tmp_path, "parse", "@import /dev/stdin", stdin=terminal).interrupted()
    finally:
        os.close(terminal)
        os.close(master)
    assert out.splitlines()[0] == "KeyboardInterrupt alone", out + err


GOES_ON = [
    pytest.param({}, "parse", "@import feed", "no", "a = 1\n", ["values [('a', '1')]"], id="import"),
    pytest.param({"cfg.qiml": "@import feed\n"}, "load", "cfg.qiml", "no", "a = 1\n", ["values [('a', '1')]"],
                 id="load importing a stream"),
    # The handler's own call leaves its document in hand; the waiting call
    # still reports its errors against its own text.
    pytest.param({}, "parse", "@derive feed\nx = {", "yes", "@type u = i32\n", ["RuntimeError alone", "2 | x = {"],
                 id="handler that parses another document"),
]


@pytest.mark.parametrize("files, call, argument, nested, text, expected", GOES_ON)
def test_a_handler_that_does_not_raise_lets_the_read_go_on(mod, tmp_path, silent_writers, files, call, argument,
                                                           nested, text, expected):
    writers = silent_writers("feed")
    for name, content in files.items():
        (tmp_path / name).write_text(content)
    child = Child(mod, tmp_path, call, argument, nested)
    try:
        assert child.line() == "ready"
        child.wait_until_blocked()
        child.process.send_signal(signal.SIGUSR1)
        assert child.line() == "handled"
        child.wait_until_blocked()
        os.write(writers["feed"], text.encode())
        os.close(writers.pop("feed"))
        out, err = child.rest()
    finally:
        child.kill()
    lines = out.splitlines()
    assert lines[0] == expected[0], out + err
    for part in expected[1:]:
        assert part in out, out + err


PENDING = [
    pytest.param("@import feed", signal.SIGINT, "KeyboardInterrupt alone", id="Ctrl-C, a stream read"),
    pytest.param("@import feed", signal.SIGALRM, "TimeoutError alone", id="an alarm whose handler raises"),
    pytest.param("@derive lonely", signal.SIGINT, "KeyboardInterrupt alone", id="Ctrl-C, the wait for a writer"),
    pytest.param("cfg.qiml", signal.SIGINT, "KeyboardInterrupt alone", id="Ctrl-C, the wait for another cook"),
]


@pytest.mark.parametrize("argument, number, expected", PENDING)
def test_a_signal_that_came_before_the_wait_stops_it(mod, tmp_path, silent_writers, argument, number, expected):
    pytest.importorskip("ctypes")
    silent_writers("feed")
    os.mkfifo(tmp_path / "lonely")
    (tmp_path / "cfg.qiml").write_text("a = 1\n")
    call = "load" if argument == "cfg.qiml" else "parse"
    cooking = os.open(tmp_path / "cfg.qim.qim.bin.tmp", os.O_RDWR | os.O_CREAT, 0o644)
    try:
        fcntl.flock(cooking, fcntl.LOCK_EX)
        child = Child(mod, tmp_path, call, argument, pending=number)
        try:
            assert child.line() == "ready"
            out, err = child.rest()
        finally:
            child.kill()
    finally:
        os.close(cooking)
    assert out.splitlines()[0] == expected, out + err


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    """@import and @derive paths resolve against the working directory."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


LATE_WRITERS = [
    pytest.param("a = 1\n", "@import feed.qiml\nx = 1\n", ({"a": "1", "x": "1"}, []), id="import"),
    pytest.param("@schema S { a: i32 }\n", "@derive feed.qiml::S\na = 1\n", ({"a": "1"}, ["S"]), id="derive"),
]


@pytest.mark.parametrize("on_main_thread", [True, False], ids=["main thread", "another thread"])
@pytest.mark.parametrize("text, argument, expected", LATE_WRITERS)
def test_a_fifo_is_read_once_its_late_writer_comes(mod, in_tmp, text, argument, expected, on_main_thread):
    os.mkfifo("feed.qiml")
    # Its open waits for a reader: it stays blocked if the read ended early.
    writer = subprocess.Popen(["/bin/sh", "-c", 'sleep 0.5; printf %s "$1" > feed.qiml', "sh", text],
                              stdin=subprocess.DEVNULL)

    def read():
        document = mod.QIM.parse(argument)
        return document.to_dict(), document.schema_names()

    try:
        outcome = {"value": read()} if on_main_thread else in_thread(read)
    finally:
        writer.kill()
        writer.wait()
    assert outcome.get("value") == expected, outcome


@pytest.mark.parametrize("text", ["a = 1\n", ""], ids=["some text", "nothing"])
def test_a_pipe_on_standard_input_is_read_until_its_writer_closes(mod, tmp_path, text):
    read_end, write_end = os.pipe()
    os.write(write_end, text.encode())
    os.close(write_end)
    try:
        child = Child(mod, tmp_path, "parse", "@import /dev/stdin", stdin=read_end)
    finally:
        os.close(read_end)
    try:
        assert child.line() == "ready"
        out, err = child.rest()
    finally:
        child.kill()
    expected = [("a", "1")] if text else []
    assert out.splitlines()[0] == f"values {expected}", out + err
