"""Loads that wait for another process's cook.

A load that finds another process cooking the same source waits for that
cook and maps the cache it installs. The wait ends when the cache is in place,
however long the cooking process keeps its own document; a crowd of waiters
learns of it within milliseconds, none queued behind another; and the wait
costs a waiter few wake-ups, however long the cook takes. A cook that fails
installs nothing: those that waited for it do not then fail one after
another, each as the next cook.
"""
import importlib
import multiprocessing
import os
import resource
import shutil
import signal
import statistics
import tempfile
import time
from pathlib import Path

import pytest

from file_systems import mounted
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


# --------------------------------------------------- a crowd behind one cook

# Pre-fork servers restart their workers together after a config edit: one
# cooks, the others wait for it.
CROWD = 32
CROWD_KEYS = 400_000
CROWD_VALUES = {"count": CROWD_KEYS, "first": "0", "last": str(CROWD_KEYS - 1)}
# How long the cook stays stopped while it holds its temporary file: long
# enough for every waiter to reach the longest pause between its looks.
STOPPED = 1.0
ROUNDS = 3
# How late after the cook's return the waiters may return, in ms, not
# counting the time they were ready to run while the CPUs ran others: the
# median waiter, and the slowest.
MEDIAN_LATE_MS = 30
SLOWEST_LATE_MS = 80


def on_tmpfs(path):
    with open("/proc/self/mounts", encoding="utf-8") as mounts:
        kinds = [fields[2] for fields in map(str.split, mounts) if fields[1] == path]
    return kinds[-1:] == ["tmpfs"]


@pytest.fixture
def tmpfs_folder(tmp_path):
    """A folder on tmpfs, so that no disk comes into the timings: a tmpfs of
    the test's own as root, otherwise /dev/shm."""
    if os.geteuid() == 0 and shutil.which("mount"):
        with mounted(tmp_path / "tmpfs", "mount", "-t", "tmpfs", "tmpfs") as folder:
            yield folder
    elif on_tmpfs("/dev/shm"):
        folder = Path(tempfile.mkdtemp(prefix="qiml-waiters-", dir="/dev/shm"))
        try:
            yield folder
        finally:
            shutil.rmtree(folder)
    else:
        pytest.skip("needs root to mount a tmpfs, or a tmpfs at /dev/shm")


def cpu_wait(pid="self"):
    """How long (ns) the process (its first thread, where a load runs) has
    been ready to run while the CPUs ran others; None once it is gone."""
    try:
        with open(f"/proc/{pid}/schedstat", encoding="utf-8") as stat:
            return int(stat.read().split()[1])
    except FileNotFoundError:
        return None


def load_in_crowd(module_name, source, waiter_pids, reports):
    """Loads `source`; reports when the load returned, how long the process
    had waited for a CPU by then, and the values. The cook, given the process
    ids of the waiters, also reports how long each had waited for a CPU when
    the cook's load returned, and when it looked."""
    module = importlib.import_module(module_name)
    try:
        document = module.QIM.load(str(source))
        returned, waited = time.monotonic_ns(), cpu_wait()
        looks = [(time.monotonic_ns(), cpu_wait(pid)) for pid in waiter_pids or ()]
        values = {"count": len(document), "first": document.get("k0"), "last": document.get(f"k{CROWD_KEYS - 1}")}
        reports.put((os.getpid(), returned, waited, values, looks))
    except BaseException as error:
        reports.put((os.getpid(), "error", repr(error)))


def stop(process):
    """Stops `process`, and returns once it is stopped: a signal reaches a
    process busy on another CPU a moment after it is sent."""
    os.kill(process.pid, signal.SIGSTOP)
    deadline = time.monotonic() + 60
    while True:
        with open(f"/proc/{process.pid}/stat", encoding="utf-8") as stat:
            # The state follows the command's name, which may hold spaces.
            if stat.read().rpartition(")")[2].split()[0] == "T":
                return
        assert time.monotonic() < deadline, "the cook did not stop"
        time.sleep(0.001)


def crowd_round(module_name, folder, text):
    """The reports of the cook and of its waiters, in that order; None when
    the cook installed its cache before it could be stopped."""
    folder.mkdir()
    (folder / "cfg.new").write_text(text, encoding="utf-8")
    os.replace(folder / "cfg.new", folder / "cfg.qiml")
    waiter_pids, reports = CONTEXT.Array("i", CROWD, lock=False), CONTEXT.Queue()

    def loader(pids=None):
        return CONTEXT.Process(target=load_in_crowd, args=(module_name, folder / "cfg.qiml", pids, reports))

    cook, waiters = loader(waiter_pids), [loader() for _ in range(CROWD)]
    started, got = [], {}
    try:
        cook.start()
        started.append(cook)
        deadline = time.monotonic() + 60
        while not (folder / "cfg.qim.qim.bin.tmp").exists():
            assert time.monotonic() < deadline and cook.exitcode is None, "the cook ended or did not begin"
            time.sleep(0.0002)
        stop(cook)
        if (folder / "cfg.qim.bin").exists():
            return None
        for index, waiter in enumerate(waiters):
            waiter.start()
            started.append(waiter)
            waiter_pids[index] = waiter.pid
        time.sleep(STOPPED)
        os.kill(cook.pid, signal.SIGCONT)
        for _ in started:
            pid, *report = reports.get(timeout=120)
            got[pid] = report
    finally:
        # Whatever failed, every process ends: the cook goes on, and those
        # that did not report are killed.
        if started and cook.exitcode is None:
            os.kill(cook.pid, signal.SIGCONT)
        end_all(started, len(got) == len(started))
    assert all(report[0] != "error" for report in got.values()), got
    assert [report[2] for report in got.values()] == [CROWD_VALUES] * len(got)
    return [got[process.pid] for process in started]


def round_with_the_cook_stopped(module_name, folder, text):
    # A cook that installs its cache before it is seen to hold its temporary
    # file cannot be stopped in time; then the round starts again.
    folder.mkdir()
    for attempt in range(5):
        reports = crowd_round(module_name, folder / f"attempt-{attempt}", text)
        if reports is not None:
            return reports
    raise AssertionError("the cook could never be stopped before it installed its cache")


def lateness(reports):
    """How late (ms) each waiter returned after the cook, in all and less the
    time it then waited for a CPU, each sorted."""
    (cook_returned, _, _, looks), *waiters = reports
    in_all, own = [], []
    for (returned, waited, _, _), (looked, waited_before) in zip(waiters, looks):
        in_all.append((returned - cook_returned) / 1e6)
        # The time waited for a CPU is known from the cook's look on; a
        # waiter that had returned by then is as late as it was.
        if waited_before is None or returned < looked:
            own.append(in_all[-1])
        else:
            own.append((returned - looked - (waited - waited_before)) / 1e6)
    return {"in all": sorted(in_all), "less waits for a CPU": sorted(own)}


def returned_soon(late):
    own = late["less waits for a CPU"]
    return statistics.median(own) <= MEDIAN_LATE_MS and own[-1] <= SLOWEST_LATE_MS


def summary(late):
    return "; ".join(f"{kind}: median {statistics.median(ms):.0f} ms, slowest {ms[-1]:.0f} ms"
                     for kind, ms in late.items())


def test_a_crowd_of_waiters_returns_soon_after_the_cook(mod, tmpfs_folder):
    # On a busy machine a crowd woken at once takes turns on the CPUs,
    # however soon each waiter learns that the cache is in place. The kernel
    # counts for each process the time it was ready to run while others ran:
    # that much of a waiter's lateness is the machine's, the rest its own. A
    # waiter that pauses long between looks, or queues behind another's
    # check, is asleep meanwhile, which counts as its own.
    if not os.path.exists("/proc/self/schedstat"):
        pytest.skip("the kernel does not count the time a process waits for a CPU")
    text = "".join(f"k{i} = {i}\n" for i in range(CROWD_KEYS))
    rounds = [lateness(round_with_the_cook_stopped(mod.__name__, tmpfs_folder / f"round-{index}", text))
              for index in range(ROUNDS)]
    if not SANITIZED:
        soon = [returned_soon(late) for late in rounds]
        assert soon.count(True) >= 2, "\n".join(map(summary, rounds))


# ------------------------------------------- a crowd behind a failing cook

# A crowd behind one source that does not compile, against the same crowd
# with a copy of the source each: each copy is cooked once, side by side on
# the CPUs. Waiters that take turns at the failing cook, each failing as the
# next one, take as long as all the cooks one after another: several times
# as long on a machine of a few CPUs.
FAILING_CROWD = 64
FAILING_KEYS = 100_000
FAILING_ROUNDS = 3
# A line with no `=`, after many good ones, so that each cook takes a while.
FAILING_TEXT = "".join(f"k{i} = {i}\n" for i in range(FAILING_KEYS)) + "oops\n"
FAILING_ERROR = "error[E002]: parse error"


def load_for_its_error(module_name, source, ready, start, reports):
    """Loads `source` once all are ready; reports the first line of its error
    (or that it loaded) and when the load ended."""
    module = importlib.import_module(module_name)
    ready.release()
    start.wait()
    try:
        module.QIM.load(str(source))
        outcome = "loaded"
    except RuntimeError as error:
        outcome = str(error).partition("\n")[0]
    reports.put((outcome, time.monotonic()))


def crowd_of_failing_loads(module_name, sources):
    """One process per entry of `sources`, all loading at once: how long until
    the last load ended, and what each gave."""
    ready, start, reports = CONTEXT.Semaphore(0), CONTEXT.Event(), CONTEXT.Queue()
    processes = [CONTEXT.Process(target=load_for_its_error, args=(module_name, source, ready, start, reports))
                 for source in sources]
    got = None
    try:
        for process in processes:
            process.start()
        for _ in processes:
            assert ready.acquire(timeout=60), "a loader did not start"
        began = time.monotonic()
        start.set()
        got = [reports.get(timeout=120) for _ in processes]
    finally:
        end_all(processes, got is not None)
    return max(ended for _, ended in got) - began, [outcome for outcome, _ in got]


def test_a_crowd_behind_a_failing_cook_fails_about_as_soon_as_a_crowd_of_separate_copies(mod, tmpfs_folder):
    shared = tmpfs_folder / "cfg.qiml"
    shared.write_text(FAILING_TEXT, encoding="utf-8")
    copies = []
    for index in range(FAILING_CROWD):
        copies.append(tmpfs_folder / f"copy{index}.qiml")
        copies[-1].write_text(FAILING_TEXT, encoding="utf-8")
    crowds = {"one source": [shared] * FAILING_CROWD, "a copy each": copies}
    spans = {kind: [] for kind in crowds}
    # Rounds of the two alternate, so that a busy spell of the machine falls
    # on both alike.
    for _ in range(FAILING_ROUNDS):
        for kind, sources in crowds.items():
            span, outcomes = crowd_of_failing_loads(mod.__name__, sources)
            assert outcomes == [FAILING_ERROR] * FAILING_CROWD, f"{kind}: {sorted(set(outcomes))}"
            spans[kind].append(round(span, 3))
    assert not list(tmpfs_folder.glob("*.qim.bin"))
    one_source, a_copy_each = (statistics.median(spans[kind]) for kind in crowds)
    assert one_source <= 2 * a_copy_each, f"seconds until all {FAILING_CROWD} loads had failed: {spans}"
