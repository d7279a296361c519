"""Memory stays flat over many cycles, and a closed document keeps no mapping.

Resident memory is read from /proc/self/status after a warm-up, so the
interpreter's own caches are already full. Skipped under the sanitizers:
their allocator holds freed memory in quarantine, so RSS says nothing there.
"""
import gc
import json
import os
import subprocess
import sys

import pytest

from qim_helpers import child_environment
from sanitizers import SANITIZED

GROWTH_LIMIT_KB = 5 * 1024
SMALL_DOCUMENT = '@schema S { port: i32 }\nport = 8080\nname = "srv"\nobj = { a = 1, b = [1, 2] }\n'

needs_plain_allocator = pytest.mark.skipif(SANITIZED, reason="RSS is meaningless under the sanitizers")


def resident_kb():
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS line")


def growth_kb(cycle, count, warm_up):
    for _ in range(warm_up):
        cycle()
    gc.collect()
    before = resident_kb()
    for _ in range(count):
        cycle()
    gc.collect()
    return resident_kb() - before


def parse_query_close(mod):
    document = mod.QIM.parse(SMALL_DOCUMENT)
    assert document.get("port") == "8080"
    assert len(document.keys()) == 5  # obj, obj.a and obj.b
    assert "obj.a" in document
    document.to_dict()
    document.find("8080")
    document.deep_search("obj")
    document.schema_names()
    document.close()


def parse_failing(mod):
    try:
        mod.QIM.parse("a b\n@schema S { port: i32 }\nport = x\n")
    except RuntimeError as error:
        assert "raw_string" in str(error)
    else:
        raise AssertionError("parse did not fail")


def format_and_assist(mod):
    mod.QIM().format("a=1\nb={c=2}")
    diagnostics, formatted = mod.QIM.lsp_assist("a b\n= =\n")
    assert len(diagnostics) == 2 and formatted is None


def build_text(mod):
    builder = mod.QIMBuilder()
    builder.schema("S", [mod.SchemaField.required("a", "i32"), mod.SchemaField.optional("b", "string")])
    builder.add_line("a", "1")
    builder.derive("base.qiml", ["S"])
    assert builder.build().startswith("@schema S")


CYCLES = [
    ("parse, query and close", parse_query_close, 100_000),
    ("failing parse", parse_failing, 50_000),
    ("format and editor assistance", format_and_assist, 50_000),
    ("builder", build_text, 50_000),
]


@needs_plain_allocator
@pytest.mark.parametrize("name, cycle, count", CYCLES, ids=[c[0] for c in CYCLES])
def test_cycles_do_not_grow_memory(mod, name, cycle, count):
    assert growth_kb(lambda: cycle(mod), count, warm_up=2000) < GROWTH_LIMIT_KB


def cache_mappings(cache):
    with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
        return [line for line in maps if line.rstrip("\n").endswith(str(cache))]


@needs_plain_allocator
def test_load_get_close_cycles_do_not_grow_memory(mod, tmp_path):
    source = tmp_path / "cfg.qiml"
    source.write_text("".join(f"key{i} = value{i}\n" for i in range(200)), encoding="utf-8")

    def cycle():
        document = mod.QIM.load(str(source))
        assert document.get("key7") == "value7"
        document.close()

    assert growth_kb(cycle, 10_000, warm_up=500) < GROWTH_LIMIT_KB
    assert cache_mappings(tmp_path / "cfg.qim.bin") == []


def test_closed_or_dropped_document_keeps_no_mapping(mod, tmp_path):
    source = tmp_path / "cfg.qiml"
    source.write_text("a = 1\n", encoding="utf-8")
    cache = tmp_path / "cfg.qim.bin"

    closed = mod.QIM.load(str(source))
    assert len(cache_mappings(cache)) == 1
    closed.close()
    assert cache_mappings(cache) == []
    del closed
    assert cache_mappings(cache) == []

    dropped = [mod.QIM.load(str(source)) for _ in range(3)]
    assert len(cache_mappings(cache)) == 3
    del dropped
    gc.collect()
    assert cache_mappings(cache) == []


def test_failed_loads_keep_no_mapping(mod, tmp_path):
    source = tmp_path / "cfg.qiml"
    source.write_text("a = 1\n", encoding="utf-8")
    cache = tmp_path / "cfg.qim.bin"
    mod.QIM.load(str(source)).close()
    cache.write_bytes(cache.read_bytes()[:10])  # truncated: fails validation after mapping
    made_from = source.stat().st_mtime_ns
    os.utime(cache, ns=(made_from, made_from))  # still the source's time: mapped, not rebuilt
    for _ in range(3):
        with pytest.raises(RuntimeError, match="invalid cooked archive"):
            mod.QIM.load(str(source))
    assert cache_mappings(cache) == []


# Run in a child whose address space is capped a little above what it already
# uses, so the library's own allocations fail part way through each call.
OUT_OF_MEMORY_CHILD = r'''
import resource, sys
import qim_rs as mod
text = "".join(f"k{i} = [{i}, {{ a = {i} }}]\n@schema S{i % 50} {{ a: i32 }}\n" for i in range(100000))
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (size + 64 * 1024 * 1024, hard))
outcomes = []
for call in (lambda: mod.QIM.parse(text), lambda: mod.QIM.lsp_assist(text), lambda: mod.QIM().format(text)):
    try:
        call()
        outcomes.append("returned")
    except MemoryError:
        outcomes.append("MemoryError")
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
assert mod.QIM.parse("a = 1").get("a") == "1"
print(" ".join(outcomes))
'''


@needs_plain_allocator
def test_running_out_of_memory_raises_memory_error_and_the_interpreter_goes_on():
    finished = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY_CHILD], env=child_environment(),
                              capture_output=True, text=True, timeout=120)
    assert finished.returncode == 0, finished.stderr[-3000:]
    assert finished.stdout.split() == ["MemoryError"] * 3


# Sweeps an address-space limit from a third of a call's peak to its peak in
# 2% steps; each attempt runs in a fork of a child that has only imported the
# module, so its thread has never run a library call. The limit is set on the
# thread that makes the call (for "new thread", one started after the import),
# and it is raised by what that thread added to the process (its stack), so
# the steps cut the call at the same places. Prints one JSON line per call:
# how each attempt ended.
MEMORY_LIMIT_SWEEP_CHILD = r'''
import json, os, resource, sys, threading
mod = __import__(sys.argv[1])
on_new_thread = sys.argv[2] == "new thread"
text = "".join(f"k{i} = [x, y, {i}]\n" for i in range(50_000))
CALLS = {
    "parse": lambda: mod.QIM.parse(text),
    "format": lambda: mod.QIM().format(text),
    "lsp_assist": lambda: mod.QIM.lsp_assist(text),
}
RETURNED, MEMORY_ERROR, OTHER_ERROR = 0, 3, 4


def status_bytes(field):
    with open("/proc/self/status", encoding="ascii") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith(field + ":"))


def in_fork(body):
    pid = os.fork()
    if pid == 0:
        code = OTHER_ERROR
        try:
            code = body()
        finally:
            os._exit(code)
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])


def peak_of(call):
    read_end, write_end = os.pipe()

    def measure():
        call()
        os.write(write_end, str(status_bytes("VmPeak")).encode())
        return RETURNED

    in_fork(measure)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        return int(reader.read())


def attempt(call, limit, size_before):
    outcome = [OTHER_ERROR]

    def run():
        added_by_thread = status_bytes("VmSize") - size_before
        resource.setrlimit(resource.RLIMIT_AS, (limit + added_by_thread, resource.RLIM_INFINITY))
        try:
            call()
            outcome[0] = RETURNED
        except MemoryError:
            outcome[0] = MEMORY_ERROR
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        if mod.QIM.parse("a = 1").get("a") != "1":
            outcome[0] = OTHER_ERROR

    def body():
        if on_new_thread:
            thread = threading.Thread(target=run)
            thread.start()
            thread.join()
        else:
            run()
        return outcome[0]

    return in_fork(body)


size_before = status_bytes("VmSize")
for name, call in CALLS.items():
    peak = peak_of(call)
    ends = {}
    for step in range(34):
        fraction = round(1 / 3 + 0.02 * step, 4)
        ends[fraction] = attempt(call, int(peak * fraction), size_before)
    print(json.dumps({"call": name, "ends": ends}), flush=True)
'''


@needs_plain_allocator
@pytest.mark.parametrize("where", ["main thread", "new thread"])
def test_a_memory_limit_anywhere_below_a_calls_peak_raises_memory_error(mod, where):
    # One heap for all threads: a new thread's own arena keeps room reserved
    # beyond any limit, which would spare its small allocations.
    environment = dict(child_environment(), MALLOC_ARENA_MAX="1")
    finished = subprocess.run([sys.executable, "-c", MEMORY_LIMIT_SWEEP_CHILD, mod.__name__, where],
                              env=environment, capture_output=True, text=True, timeout=300)
    assert finished.returncode == 0, finished.stderr[-3000:]
    reports = [json.loads(line) for line in finished.stdout.splitlines()]
    assert [report["call"] for report in reports] == ["parse", "format", "lsp_assist"]
    # Exit status by limit (a fraction of the peak) for every attempt that
    # neither returned nor raised MemoryError and went on.
    ended_otherwise = {report["call"]: {fraction: code for fraction, code in report["ends"].items()
                                        if code not in (0, 3)} for report in reports}
    assert ended_otherwise == {"parse": {}, "format": {}, "lsp_assist": {}}, finished.stderr[-2000:]
    for report in reports:
        assert 3 in report["ends"].values(), report  # the limits did cut the call
