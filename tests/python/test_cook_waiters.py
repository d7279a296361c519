"""Loads that wait for another process's cook.

A load that finds another process cooking the same source waits for that
cook and maps the cache it installs. The wait ends when the cache is in place,
however long the cooking process keeps its own document, and it costs the
waiter few wake-ups, however long the cook takes.
"""
import importlib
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
# A cook this long (its source imports a FIFO whose writer comes late).
COOK = 4.0
WAITERS = 4
# How often a waiter may wake while the cook works: one that pauses up to
# 100 ms between looks wakes about 10 times a second, one that polls every
# 10 ms 100 times, every 1 ms 1000 times. Counted, not timed: a busy machine
# makes each wake-up dearer, not more frequent.
WAKE_UPS_PER_SECOND = 25
# The share of the wait a waiter may spend on a CPU. One that spins without
# sleeping (so without wake-ups to count) takes many times this even on a
# busy machine; one that sleeps between looks takes well under 1 %.
CPU_SHARE = 0.05


def cpu_and_wake_ups():
    """CPU seconds so far, and how often the process slept and woke again."""
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime, usage.ru_nvcsw


def load_and_keep(module_name, folder, source, start, delay, keep, queue):
    """Loads `source` in `folder` `delay` seconds after `start`, keeps the
    document `keep` seconds, and reports when the load ended, the CPU it took,
    the values, when the document was let go, and how often the load woke."""
    module = importlib.import_module(module_name)
    os.chdir(folder)
    start.wait()
    time.sleep(delay)
    try:
        cpu_before, wake_ups_before = cpu_and_wake_ups()
        document = module.QIM.load(source)
        ended = time.monotonic()
        cpu_after, wake_ups_after = cpu_and_wake_ups()
        values = {"count": len(document), "k0": document.get("k0"), "last": document.get(f"k{BIG_KEYS - 1}"),
                  "a": document.get("a"), "x": document.get("x")}
        time.sleep(keep)
        queue.put(("ok", ended, cpu_after - cpu_before, values, time.monotonic(), wake_ups_after - wake_ups_before))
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
    wake_ups = [report[5] for report in reports[1:]]
    spent = [round(report[2], 4) for report in reports[1:]]
    assert max(wake_ups) < WAKE_UPS_PER_SECOND * COOK, f"the waiters woke {wake_ups} times in {COOK} s"
    if not SANITIZED:
        assert max(spent) < CPU_SHARE * COOK, f"CPU seconds of the waiters in {COOK} s: {spent}"

