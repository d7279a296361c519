"""Loads that wait for another process's cook.

A load that finds another process cooking the same source waits for that
cook and maps the cache it installs. The wait ends when the cache is in place,
however long the cooking process keeps its own document, and it costs the
waiter little CPU, however long the cook takes.
"""
import multiprocessing
import os
import resource
import time

import pytest

from sanitizers import SANITIZED

CONTEXT = multiprocessing.get_context("fork")
BIG_KEYS = 200_000
# How long each process keeps its document once loaded: well past the bounds
# below, so that a wait that lasts as long as a document cannot pass them.
KEEP = 3.0
# A cook this long (its source imports a FIFO whose writer comes late), and
# the CPU a waiter may spend behind it: 0.02 s for every 10 s of waiting.
COOK = 4.0
CPU_PER_SECOND = 0.002
WAITERS = 4


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def load_and_keep(module_name, folder, source, start, delay, keep, queue):
    """Loads `source` in `folder` `delay` seconds after `start`, keeps the
    document `keep` seconds, and reports when the load ended, the CPU it took,
    the values and when the document was let go."""
    import importlib

    module = importlib.import_module(module_name)
    os.chdir(folder)
    start.wait()
    time.sleep(delay)
    try:
        spent = cpu_seconds()
        document = module.QIM.load(source)
        ended, spent = time.monotonic(), cpu_seconds() - spent
        values = {"count": len(document), "k0": document.get("k0"), "last": document.get(f"k{BIG_KEYS - 1}"),
                  "a": document.get("a"), "x": document.get("x")}
        time.sleep(keep)
        queue.put(("ok", ended, spent, values, time.monotonic()))
        document.close()
    except BaseException as error:
        queue.put(("error", repr(error)))


def end_all(processes, reported):
    """Waits for processes that have reported, and ends the others at once."""
    for process in processes:
        process.join(timeout=60 if reported else 0)
        if process.exitcode is None:
            process.kill()
            process.join()


def run_loads(mod, folder, source, delays, keep):
    """One process per delay, each loading `source` that long after they all
    start together; what each reports, in the order they report it."""
    start, queue = CONTEXT.Event(), CONTEXT.Queue()
    processes = [CONTEXT.Process(target=load_and_keep, args=(mod.__name__, folder, source, start, delay, keep, queue))
                 for delay in delays]
    for process in processes:
        process.start()
    start.set()
    reports = None
    try:
        reports = [queue.get(timeout=120) for _ in processes]
    finally:
        end_all(processes, reports is not None)
    assert [report[0] for report in reports] == ["ok"] * len(processes), reports
    return reports


def big_source(folder):
    lines = [f"k{i} = {i}\n" for i in range(BIG_KEYS)]
    (folder / "big.qiml").write_text("@schema S { p: i32 }\n" + "".join(lines), encoding="utf-8")
    return "big.qiml"


BIG_VALUES = {"count": BIG_KEYS, "k0": "0", "last": str(BIG_KEYS - 1), "a": None, "x": None}

STARTS = [
    # The second process starts while the first one cooks.
    pytest.param([0.0, 0.05], 1.5, id="one 50 ms after another"),
    pytest.param([0.0] * 8, 2.0, id="eight together"),
]


@pytest.mark.parametrize("delays, bound", STARTS)
def test_loads_that_wait_for_a_cook_end_once_its_cache_is_in_place(mod, tmp_path, delays, bound):
    source = big_source(tmp_path)
    reports = run_loads(mod, tmp_path, source, delays, KEEP)
    assert [report[3] for report in reports] == [BIG_VALUES] * len(delays)
    ends = sorted(report[1] for report in reports)
    first_let_go = min(report[4] for report in reports)
    # Whatever the machine's speed, no load waits for a document to go.
    assert ends[-1] < first_let_go, f"loads ended {[end - ends[0] for end in ends]} s after the first"
    if not SANITIZED:
        assert ends[-1] - ends[0] < bound, f"loads ended {[end - ends[0] for end in ends]} s after the first"


def test_waiting_behind_a_long_cook_costs_little_cpu(mod, tmp_path):
    os.mkfifo(tmp_path / "feed")
    (tmp_path / "cfg.qiml").write_text("@import feed\nx = 1\n", encoding="utf-8")
    start, cooked, waited = CONTEXT.Event(), CONTEXT.Queue(), CONTEXT.Queue()
    cook = CONTEXT.Process(target=load_and_keep, args=(mod.__name__, tmp_path, "cfg.qiml", start, 0, 0, cooked))
    cook.start()
    start.set()
    waiters, reports = [], None
    try:
        # The cook holds its temporary file from before it reads the source.
        deadline = time.monotonic() + 60
        while not (tmp_path / "cfg.qim.qim.bin.tmp").exists():
            assert time.monotonic() < deadline, "the cook did not begin"
            time.sleep(0.01)
        waiters = [CONTEXT.Process(target=load_and_keep,
                                   args=(mod.__name__, tmp_path, "cfg.qiml", start, 0, 0, waited))
                   for _ in range(WAITERS)]
        for waiter in waiters:
            waiter.start()
        time.sleep(COOK)
        # Its open waits for the cook, the one reader.
        with open(tmp_path / "feed", "w", encoding="utf-8") as feed:
            feed.write("a = 1\n")
        reports = [cooked.get(timeout=120)] + [waited.get(timeout=120) for _ in waiters]
    finally:
        end_all([cook, *waiters], reports is not None)
    assert [report[0] for report in reports] == ["ok"] * (1 + WAITERS), reports
    expected = {"count": 2, "k0": None, "last": None, "a": "1", "x": "1"}
    assert [report[3] for report in reports] == [expected] * (1 + WAITERS)
    spent = [report[2] for report in reports[1:]]
    if not SANITIZED:
        assert max(spent) < CPU_PER_SECOND * COOK, f"CPU seconds of the waiters: {spent}"
