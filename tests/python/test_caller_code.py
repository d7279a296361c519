"""Python code of the caller that a call runs: an __index__ method, a custom
sequence. Its exceptions reach the caller unchanged, and a thread that the
interpreter ends while such code runs inside a call leaves quietly."""
import operator
import subprocess
import sys
import textwrap
import traceback

import pytest

from qim_helpers import child_environment
from sanitizers import SANITIZED

# ------------------------------------------- exceptions of the caller's __index__


class CallerBug(Exception):
    pass


def add_text_to_number():
    return 1 + "1"  # the caller's own bug: a TypeError raised in its code


def raise_value_error():
    raise ValueError("no such line")


def raise_caller_bug():
    raise CallerBug("line table not loaded")


class Failing:
    """An index whose __index__ runs `fault`; keeps what it raised."""

    def __init__(self, fault):
        self.fault = fault
        self.raised = None

    def __index__(self):
        try:
            return self.fault()
        except BaseException as error:
            self.raised = error
            raise


FAULTS = [add_text_to_number, raise_value_error, raise_caller_bug]

INDEX_CALLS = [
    ("format_range_start", lambda mod, line: mod.QIM().format_range("a = 1", line, 1)),
    ("format_range_end", lambda mod, line: mod.QIM().format_range("a = 1", 1, line)),
    ("with_capacity", lambda mod, line: mod.QIMBuilder.with_capacity(line)),
]
INDEX_CALL_IDS = [name for name, _ in INDEX_CALLS]


@pytest.mark.parametrize("call", [call for _, call in INDEX_CALLS], ids=INDEX_CALL_IDS)
@pytest.mark.parametrize("fault", FAULTS, ids=[fault.__name__ for fault in FAULTS])
def test_exception_of_index_reaches_the_caller_unchanged(mod, call, fault):
    line = Failing(fault)
    with pytest.raises(BaseException) as caught:
        call(mod, line)
    assert line.raised is not None
    assert caught.value is line.raised
    frames = [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]
    assert frames[-2:] == ["__index__", fault.__name__]


class NotAnInt:
    def __index__(self):
        return "1"


@pytest.mark.parametrize("call", [call for _, call in INDEX_CALLS], ids=INDEX_CALL_IDS)
def test_index_returning_no_int_fails_as_operator_index_does(mod, call):
    with pytest.raises(TypeError) as expected:
        operator.index(NotAnInt())
    with pytest.raises(TypeError) as caught:
        call(mod, NotAnInt())
    assert str(caught.value) == str(expected.value)


# (value, exception, text) for the line argument; the parameter's name
# replaces {} in the text.
UNINDEXABLE = [
    (1.0, TypeError, "argument '{}' must be an integer, not float"),
    ("1", TypeError, "argument '{}' must be an integer, not str"),
    (None, TypeError, "argument '{}' must be an integer, not NoneType"),
    (object(), TypeError, "argument '{}' must be an integer, not object"),
    (-1, OverflowError, "argument '{}' must be an integer from 0 to 2**64 - 1"),
    (2**64, OverflowError, "argument '{}' must be an integer from 0 to 2**64 - 1"),
]
PARAMETER_OF_CALL = {"format_range_start": "start_line", "format_range_end": "end_line",
                     "with_capacity": "capacity"}


@pytest.mark.parametrize("name, call", INDEX_CALLS, ids=INDEX_CALL_IDS)
@pytest.mark.parametrize("value, error, text", UNINDEXABLE,
                         ids=["float", "str", "none", "object", "negative", "too_large"])
def test_values_without_index_keep_the_layers_own_errors(mod, name, call, value, error, text):
    with pytest.raises(error) as caught:
        call(mod, value)
    assert type(caught.value) is error
    assert str(caught.value) == text.format(PARAMETER_OF_CALL[name])


# ------------------------------ a daemon thread inside a call at interpreter exit

# The daemon thread waits inside the call in short sleeps; each one gives up
# the interpreter lock and takes it again. The main thread ends as soon as the
# thread is inside, and a value torn down late in the shutdown holds the
# interpreter there a while with the lock released, so the thread wakes
# while the interpreter finalizes and is ended by it on the spot.
CHILD_PROLOGUE = textwrap.dedent("""\
    import sys
    import threading
    import time
    import types
    import {module} as mod

    inside = threading.Event()

    def wait_inside():
        inside.set()
        while True:
            time.sleep(0.001)

    class Index:
        def __index__(self):
            wait_inside()

    class WaitingItems:
        def __len__(self):
            return 2
        def __getitem__(self, index):
            if index == 0:
                return mod.SchemaField.required("x", "i32")
            wait_inside()

    class WaitingNames(WaitingItems):
        def __getitem__(self, index):
            if index == 0:
                return "A"
            wait_inside()

    class WaitingRelease(str):
        def __del__(self):
            wait_inside()

    class NamesWaitingOnRelease(WaitingItems):
        def __getitem__(self, index):
            if index == 0:
                return WaitingRelease("A")
            raise IndexError(index)

    class WaitingIterator(WaitingItems):
        def __iter__(self):
            wait_inside()

    class LateTeardown:
        def __del__(self):
            time.sleep(0.3)

    # Held by a module of its own: the thread's frames keep this script's
    # globals alive past the shutdown, but not the table of modules.
    late = types.ModuleType("late_teardown")
    late.value = LateTeardown()
    sys.modules[late.__name__] = late
    del late
    """)

INSIDE_CALLS = [
    ("format_range", "mod.QIM().format_range('a = 1', Index(), 1)"),
    ("with_capacity", "mod.QIMBuilder.with_capacity(Index())"),
    ("schema", "mod.QIMBuilder().schema('S', WaitingItems())"),
    ("schema_multiline", "mod.QIMBuilder().schema_multiline('S', WaitingIterator())"),
    ("derive", "mod.QIMBuilder().derive('base.qim', WaitingNames())"),
    ("derive_releasing_an_item", "mod.QIMBuilder().derive('base.qim', NamesWaitingOnRelease())"),
]

CHILD_MAIN = textwrap.dedent("""\
    threading.Thread(target=lambda: {call}, daemon=True).start()
    if not inside.wait(120):
        sys.exit("the thread never got inside the call")
    """)


def shutdown_child_environment(folder):
    environment = child_environment()
    if SANITIZED:
        # The address sanitizer does not see a forced unwind that starts in
        # the uninstrumented interpreter, so the frames it leaves keep their
        # poisoned guard zones; the sanitizer's own handling of the next
        # no-return call then reads the signal stack (sigaltstack) into a
        # variable placed there and reports that as an overflow of ours.
        suppressions = folder / "asan.supp"
        suppressions.write_text("interceptor_name:sigaltstack\n", encoding="utf-8")
        options = [environment.get("ASAN_OPTIONS", ""), "suppressions=" + str(suppressions)]
        environment["ASAN_OPTIONS"] = ":".join(option for option in options if option)
    return environment


@pytest.mark.parametrize("call", [call for _, call in INSIDE_CALLS], ids=[name for name, _ in INSIDE_CALLS])
def test_daemon_thread_inside_a_call_at_exit_leaves_quietly(mod, call, tmp_path):
    script = CHILD_PROLOGUE.format(module=mod.__name__) + CHILD_MAIN.format(call=call)
    finished = subprocess.run([sys.executable, "-c", script], cwd=tmp_path,
                              env=shutdown_child_environment(tmp_path), capture_output=True, text=True,
                              timeout=300, stdin=subprocess.DEVNULL)
    assert (finished.returncode, finished.stdout, finished.stderr) == (0, "", "")
