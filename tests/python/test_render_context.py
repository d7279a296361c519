"""What a document's reports cost: failing derives, and idle threads.

Every @derive gives the thread the derived file's name and text while the file
is read, then the document's back. A failing derive must cost about what any
other failing statement costs, however large the document: each shape below is
timed against a control whose directive fails the same way without deriving,
in the same run, so the machine's load cancels out. And when a call ends, the
thread keeps no index of its text (line starts, sorted suffixes of long lines).

Skipped under the sanitizers: their slowdown and quarantined memory say
nothing about the library's costs.
"""
import subprocess
import sys
import time

import pytest

from qim_helpers import bytes_read_by, child_environment
from sanitizers import SANITIZED

needs_plain_build = pytest.mark.skipif(SANITIZED, reason="timings and RSS are meaningless under the sanitizers")

TEXT_BYTES = 1 << 20
# A derive costs a file read more than its control, about two to three times
# the control in all; costs that grow with the document's size for each
# derive give ratios of twenty to a few hundred here.
RATIO_LIMIT = 5.0
ATTEMPTS = 3

# (name, repeated unit, its control): the control names no file to derive.
SHAPES = [
    ("derives", "@derive bad.qiml\n", "@dxxxxx bad.qiml\n"),
    ("derives between failing lines", "@derive bad.qiml\n@n\n", "@dxxxxx bad.qiml\n@n\n"),
    ("derives on one line", "@n a=b @derive bad.qiml ", "@n a=b @dxxxxx bad.qiml "),
]


def seconds(call):
    start = time.perf_counter()
    with pytest.raises(RuntimeError):
        call()
    return time.perf_counter() - start


def parse_call(mod, folder, text):
    return lambda: mod.QIM.parse(text)


def load_call(mod, folder, text):
    source = folder / "doc.qiml"
    source.write_text(text, encoding="utf-8")
    return lambda: mod.QIM.load(str(source))


@needs_plain_build
@pytest.mark.parametrize("call", [parse_call, load_call], ids=["parse", "load"])
@pytest.mark.parametrize("name, unit, control", SHAPES, ids=[s[0] for s in SHAPES])
def test_failing_derives_cost_what_other_failing_statements_cost(mod, tmp_path, monkeypatch, call, name, unit,
                                                                  control):
    monkeypatch.chdir(tmp_path)  # derive paths are relative to the working directory
    (tmp_path / "bad.qiml").write_text("@x", encoding="utf-8")
    repeats = TEXT_BYTES // len(unit)
    deriving = control_seconds = float("inf")
    # The least of a few runs, taken only while the bound is missed, so a
    # moment of load on a busy machine does not fail the test.
    for _ in range(ATTEMPTS):
        control_seconds = min(control_seconds, seconds(call(mod, tmp_path, control * repeats)))
        deriving = min(deriving, seconds(call(mod, tmp_path, unit * repeats)))
        if deriving <= RATIO_LIMIT * control_seconds:
            break
    assert deriving <= RATIO_LIMIT * control_seconds, (deriving, control_seconds)


@pytest.mark.parametrize("call", [parse_call, load_call], ids=["parse", "load"])
def test_a_file_derived_again_and_again_is_read_once_per_evaluation(mod, tmp_path, monkeypatch, call):
    monkeypatch.chdir(tmp_path)
    bad = tmp_path / "bad.qiml"
    bad.write_text("@x\n" + "# padding\n" * 2000, encoding="utf-8")
    evaluate = call(mod, tmp_path, "@derive bad.qiml\n" * 500)
    read = bytes_read_by(lambda: pytest.raises(RuntimeError, evaluate))
    assert read < 4 * bad.stat().st_size + (1 << 16), read


# Each thread gives editor assistance for a line of its own with a few hundred
# errors, enough that the report of each searches the line through its sorted
# suffixes, then waits while the parent reads the resident memory.
IDLE_THREADS_CHILD = r'''
import sys, threading
mod = __import__(sys.argv[1])
THREADS, LINE_BYTES = 8, 4 << 20

def resident_bytes():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmRSS:"))

def line(seed):
    errors = "".join(f"a b{seed}x{i} }} " for i in range(300))
    return "k = " + "v" * (LINE_BYTES - len(errors) - 7) + " } " + errors

texts = [line(seed) for seed in range(THREADS)]
mod.QIM.lsp_assist(texts[0][-2000:])
before = resident_bytes()
assisted = threading.Barrier(THREADS + 1)
leave = threading.Event()
counts = []

def assist(text):
    diagnostics, formatted = mod.QIM.lsp_assist(text)
    counts.append(len(diagnostics))
    del diagnostics
    assisted.wait()
    leave.wait()

threads = [threading.Thread(target=assist, args=(text,)) for text in texts]
for thread in threads:
    thread.start()
assisted.wait()
growth = resident_bytes() - before
leave.set()
for thread in threads:
    thread.join()
print(growth, THREADS * LINE_BYTES, min(counts))
'''


@needs_plain_build
def test_idle_threads_keep_no_index_of_their_last_text(mod):
    finished = subprocess.run([sys.executable, "-c", IDLE_THREADS_CHILD, mod.__name__], env=child_environment(),
                              capture_output=True, text=True, timeout=300)
    assert finished.returncode == 0, finished.stderr[-3000:]
    growth, text_bytes, diagnostics = (int(field) for field in finished.stdout.split())
    assert diagnostics >= 300
    assert growth < 3 * text_bytes, (growth, text_bytes)
