"""QIM.load while other processes change the source or the cache.

Whatever another process does meanwhile, a load gives the values of one text
the source held, and once the other process stops, the source's own values.
"""
import multiprocessing
import os

import pytest

CONTEXT = multiprocessing.get_context("fork")
# Two texts of one size, so that only the content tells them apart.
TEXTS = ("v = first\nw = 1\n", "v = other\nw = 2\n")
VALUES = ({"v": "first", "w": "1"}, {"v": "other", "w": "2"})


def replace_by_rename(source, text):
    fresh = source.with_name("cfg.new")
    fresh.write_text(text, encoding="utf-8")
    os.replace(fresh, source)


def rewrite_in_place(source, text):
    source.write_text(text, encoding="utf-8")


def change_source(change, source, writes, started):
    started.set()
    for index in range(writes):
        change(source, TEXTS[index % 2])


def load_until_stopped(module_name, source, stop, queue):
    import importlib

    module = importlib.import_module(module_name)
    seen = set()
    try:
        while not stop.is_set():
            values = module.QIM.load(str(source)).to_dict()
            # Rewritten in place, the file is empty for a moment.
            if values not in VALUES and values != {}:
                queue.put(("torn", values))
                return
            seen.add(values.get("v", ""))
        queue.put(("ok", sorted(seen)))
    except BaseException as error:
        queue.put(("error", repr(error)))


@pytest.mark.parametrize("change", [replace_by_rename, rewrite_in_place])
def test_a_source_changed_while_another_process_loads_ends_with_its_own_values(mod, tmp_path, change):
    source = tmp_path / "cfg.qiml"
    for round_index in range(10):
        rewrite_in_place(source, TEXTS[1])
        stop, started, queue = CONTEXT.Event(), CONTEXT.Event(), CONTEXT.Queue()
        loader = CONTEXT.Process(target=load_until_stopped, args=(mod.__name__, source, stop, queue))
        loader.start()
        writes = 200 + round_index  # the last text alternates between rounds
        writer = CONTEXT.Process(target=change_source, args=(change, source, writes, started))
        writer.start()
        writer.join(timeout=60)
        stop.set()
        outcome = queue.get(timeout=60)
        loader.join(timeout=60)
        assert writer.exitcode == 0 and loader.exitcode == 0
        assert outcome[0] == "ok", outcome
        final = VALUES[(writes - 1) % 2]
        for _ in range(3):
            assert mod.QIM.load(str(source)).to_dict() == final, f"round {round_index}"


def remove_cache_until_stopped(cache, stop):
    while not stop.is_set():
        try:
            os.unlink(cache)
        except FileNotFoundError:
            pass


def test_a_cache_removed_while_loads_run_is_compiled_again(mod, tmp_path):
    source = tmp_path / "cfg.qiml"
    source.write_text(TEXTS[0], encoding="utf-8")
    stop = CONTEXT.Event()
    remover = CONTEXT.Process(target=remove_cache_until_stopped, args=(tmp_path / "cfg.qim.bin", stop))
    remover.start()
    failures = []
    try:
        for _ in range(1000):
            try:
                assert mod.QIM.load(str(source)).to_dict() == VALUES[0]
            except RuntimeError as error:
                failures.append(str(error))
    finally:
        stop.set()
        remover.join(timeout=60)
    assert failures == []
    assert sorted(os.listdir(tmp_path)) == ["cfg.qiml"] or sorted(os.listdir(tmp_path)) == ["cfg.qim.bin", "cfg.qiml"]
