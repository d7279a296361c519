"""Many threads and many processes at once.

Threads: each parses its own documents and gets its own results, and its
errors render under its own render context. Processes: several loading one
stale source at the same moment all succeed, read the same values, and leave
a valid cache behind.
"""
import multiprocessing
import os
import threading

import pytest

THREADS = 10
ROUNDS = 200
WORKERS = 8
KEYS = 5000  # enough that the workers' cooks overlap


def thread_round(mod, number, round_index):
    """One round of thread `number`: its own values, its own failing text."""
    marker = f"t{number}r{round_index}"
    document = mod.QIM.parse(f'owner = "{marker}"\nn = {number}\nobj = {{ t = {marker} }}\n')
    assert document.get("owner") == f'"{marker}"'
    assert document.get("n") == str(number)
    assert document.get("obj.t") == marker
    assert sorted(document.keys()) == ["n", "obj", "obj.t", "owner"]
    document.close()

    bad_line = f"broken_{marker} here"
    try:
        mod.QIM.parse(f"ok = 1\n{bad_line}\n")
    except RuntimeError as error:
        text = str(error)
    else:
        raise AssertionError("parse did not fail")
    # Rendered under this thread's context: its name and its own text.
    assert " --> raw_string:2:1\n" in text, text
    assert f" 2 | {bad_line}\n" in text, text

    diagnostics, formatted = mod.QIM.lsp_assist(f"{bad_line}\n")
    assert formatted is None
    assert [d.split("\n")[1] for d in diagnostics] == [" --> <lsp>:1:1"]
    assert f" 1 | {bad_line}\n" in diagnostics[0]

    assert mod.QIM().format(f"k{number} = {{a={number}}}") == f"k{number} = {{ a = {number} }}\n"


def test_threads_parse_independently_at_once(mod):
    barrier = threading.Barrier(THREADS)
    failures = []

    def work(number):
        try:
            barrier.wait()
            for round_index in range(ROUNDS):
                thread_round(mod, number, round_index)
        except BaseException as error:  # collected for the main thread
            failures.append((number, repr(error)))

    threads = [threading.Thread(target=work, args=(n,)) for n in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_schema_field_made_on_one_thread_serves_builders_on_others(mod):
    field = mod.SchemaField.required("port", "i32")
    texts, failures = [], []

    def work():
        try:
            builder = mod.QIMBuilder()
            builder.schema("S", [field, field])
            texts.append((builder.build(), repr(field)))
        except BaseException as error:
            failures.append(repr(error))

    threads = [threading.Thread(target=work) for _ in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert texts == [("@schema S { port: i32, port: i32 }", "SchemaField(port: i32)")] * THREADS


# ---------------------------------------------------------------- processes

def mapped_inodes(cache):
    """The inodes of the files this process has mapped at the cache's path."""
    with open("/proc/self/maps", encoding="utf-8") as maps:
        return {int(line.split()[4]) for line in maps if line.rstrip("\n").endswith(" " + cache)}


def load_at_once(module_name, source, start, queue):
    import importlib

    module = importlib.import_module(module_name)
    start.wait()
    try:
        document = module.QIM.load(source)
        cache = os.path.join(os.path.dirname(source), "cfg.qim.bin")
        queue.put(("ok", document.to_dict(), len(document), mapped_inodes(cache)))
    except BaseException as error:
        queue.put(("error", repr(error), 0, set()))


def stale_source(tmp_path, generation):
    source = tmp_path / "cfg.qiml"
    source.write_text("".join(f"key{i} = {generation}-{i}\n" for i in range(KEYS)), encoding="utf-8")
    # Age any cache already there, whatever the clock's resolution.
    cache = tmp_path / "cfg.qim.bin"
    if cache.exists():
        past = source.stat().st_mtime_ns - 10**10
        os.utime(cache, ns=(past, past))
    return source


def test_processes_loading_one_stale_source_at_once(mod, tmp_path):
    context = multiprocessing.get_context("fork")
    cache = tmp_path / "cfg.qim.bin"
    for generation in range(3):  # missing cache first, then stale ones
        source = stale_source(tmp_path, generation)
        expected = {f"key{i}": f"{generation}-{i}" for i in range(KEYS)}
        start = context.Event()
        queue = context.Queue()
        workers = [context.Process(target=load_at_once, args=(mod.__name__, str(source), start, queue))
                   for _ in range(WORKERS)]
        for worker in workers:
            worker.start()
        start.set()
        results = [queue.get(timeout=60) for _ in workers]
        for worker in workers:
            worker.join(timeout=60)
            assert worker.exitcode == 0
        assert [result[:3] for result in results] == [("ok", expected, KEYS)] * WORKERS
        # One cook installed the cache, and every other load mapped that file
        # rather than cooking it again after waiting for it.
        assert [result[3] for result in results] == [{cache.stat().st_ino}] * WORKERS

        # The cache left behind is valid and fresh: it loads without a rebuild.
        assert not (tmp_path / "cfg.qim.qim.bin.tmp").exists()
        stamp = cache.stat().st_mtime_ns, cache.stat().st_ino
        document = mod.QIM.load(str(source))
        assert document.to_dict() == expected
        assert (cache.stat().st_mtime_ns, cache.stat().st_ino) == stamp
