"""No text crashes or hangs the interpreter.

Every generated hostile text goes through QIM.parse, QIM.format,
QIM.format_range and QIM.lsp_assist in a child interpreter: each call must
return or raise RuntimeError within a bound proportional to the text's size,
and the child must end cleanly (a crash kills the child, not the test run).
Run this file directly to replay one seed: python3 test_hostile_input.py SEED
"""
import json
import os
import subprocess
import sys
import time

from hostile_inputs import cases
from qim_helpers import child_environment
from sanitizers import SANITIZED

SEED = 20261212
# Generous bounds. Measured in the normal build: megabyte texts take about
# 0.1 microsecond per byte, texts dense with errors up to 1.5 (one rendered
# failure every few bytes); under the sanitizers up to 20 times as long.
SLOWDOWN = 20 if SANITIZED else 1
SECONDS_PER_BYTE = 10e-6 * SLOWDOWN
SECONDS_CONSTANT = 1.0 * SLOWDOWN
WHOLE_RUN_LIMIT = 900 if SANITIZED else 300
# A call that overruns its bound is timed this many times more, and the least
# time kept: a stall on a busy machine passes, a cost out of proportion to the
# text is there every time.
RETIMINGS = 2


def bound(size):
    return SECONDS_CONSTANT + SECONDS_PER_BYTE * size


def timed(call):
    """What `call` gave, how it ended, and the seconds it took."""
    start = time.perf_counter()
    try:
        result = call()
        outcome = "returned"
    except RuntimeError as error:
        result = None
        outcome = "RuntimeError" if type(error) is RuntimeError else f"subclass {type(error).__name__}"
    except BaseException as error:  # reported, not swallowed: the parent fails the case
        result = None
        outcome = f"{type(error).__name__}: {str(error)[:200]}"
    return result, outcome, time.perf_counter() - start


def run_case(module, document, name, text, progress):
    calls = (
        ("parse", lambda: module.QIM.parse(text)),
        ("format", lambda: document.format(text)),
        ("format_range", lambda: document.format_range(text, 2, 3)),
        ("lsp_assist", lambda: module.QIM.lsp_assist(text)),
    )
    size = len(text.encode("utf-8"))
    for function, call in calls:
        progress(f"{name} / {function}")
        result, outcome, elapsed = timed(call)
        for _ in range(RETIMINGS):
            if outcome not in ("returned", "RuntimeError") or elapsed <= bound(size):
                break
            elapsed = min(elapsed, timed(call)[2])
        if outcome == "returned" and function == "lsp_assist":
            diagnostics, formatted = result
            if not (isinstance(diagnostics, list) and all(isinstance(d, str) for d in diagnostics)
                    and (formatted is None or isinstance(formatted, str))):
                outcome = f"bad lsp_assist result {type(diagnostics)} {type(formatted)}"
        del result
        yield {"case": name, "function": function, "bytes": size, "seconds": elapsed, "outcome": outcome}


def child(seed, progress_path):
    import qim_py
    import qim_rs

    modules = (qim_rs, qim_py)
    documents = [m.QIM() for m in modules]
    progress_file = open(progress_path, "w", encoding="utf-8") if progress_path else None

    def progress(text):
        # The call about to run, kept where a crash cannot lose it.
        if progress_file is None:
            print(text, file=sys.stderr, flush=True)
            return
        progress_file.seek(0)
        progress_file.write(text + "\n")
        progress_file.truncate()
        progress_file.flush()

    for index, (name, text) in enumerate(cases(seed)):
        which = index % 2  # both modules share the implementation; alternate them
        for record in run_case(modules[which], documents[which], name, text, progress):
            print(json.dumps(record))
    print(json.dumps({"done": True}))


def test_hostile_texts_return_or_raise_in_bounded_time(tmp_path):
    progress = tmp_path / "progress.txt"
    command = [sys.executable, os.path.abspath(__file__), str(SEED), str(progress)]
    # The child works in a scratch folder (texts may name files to import).
    environment = child_environment()
    start = time.perf_counter()
    try:
        finished = subprocess.run(command, cwd=tmp_path, env=environment, capture_output=True, text=True,
                                  timeout=WHOLE_RUN_LIMIT, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"hung in: {progress.read_text()}") from None
    total = time.perf_counter() - start
    last = progress.read_text() if progress.exists() else "(before the first case)"
    assert finished.returncode == 0, (
        f"child ended with {finished.returncode} in: {last}\n{finished.stderr[-3000:]}")
    assert finished.stderr == "", finished.stderr[-3000:]  # the library logs nothing
    records = [json.loads(line) for line in finished.stdout.splitlines()]
    assert records and records[-1] == {"done": True}, f"child stopped early in: {last}"
    records.pop()

    failures = [r for r in records if r["outcome"] not in ("returned", "RuntimeError")]
    slow = [r for r in records if r["seconds"] > bound(r["bytes"])]
    assert not failures, failures[:10]
    assert not slow, slow[:10]
    assert len(records) > 4 * 5000
    # Everything a call can reach must have been reached at least once.
    assert {r["outcome"] for r in records} == {"returned", "RuntimeError"}
    print(f"{len(records)} calls in {total:.1f}s; slowest per byte: "
          + str(max(records, key=lambda r: r["seconds"] / (r["bytes"] + 1000))))


if __name__ == "__main__":
    # Without a progress file, each call is named on standard error first.
    child(int(sys.argv[1]), sys.argv[2] if len(sys.argv) > 2 else None)
