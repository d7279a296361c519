"""QIM.load serves a cache only when it was made from the source as it is now."""
import os

import pytest

from qim_helpers import write

DAY_NS = 86_400 * 10**9


def stamp(path):
    info = path.stat()
    return info.st_ino, info.st_mtime_ns, info.st_ctime_ns


def test_the_cache_carries_the_sources_time_and_an_unchanged_source_is_compiled_once(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", "a = 1\n")
    cache = tmp_path / "cfg.qim.bin"
    assert mod.QIM.load(str(source)).get("a") == "1"
    assert cache.stat().st_mtime_ns == source.stat().st_mtime_ns
    before = stamp(cache)
    for _ in range(3):
        assert mod.QIM.load(str(source)).get("a") == "1"
    assert stamp(cache) == before


def replace_by_an_older_file(source):
    release = write(source.parent / "release.qiml", "v = new\n")
    past = source.stat().st_mtime_ns - DAY_NS
    os.utime(release, ns=(past, past))
    os.replace(release, source)


def write_during_the_cook(source):
    # After the cook read the source and before the cache was written: older
    # than the cache file, newer than what the cook read.
    read_at = source.stat().st_mtime_ns
    write(source, "v = new\n")
    os.utime(source, ns=(read_at + 1, read_at + 1))


def edit_and_set_the_time_back(source):
    read_at = source.stat().st_mtime_ns
    write(source, "v = new\n")
    os.utime(source, ns=(read_at - 1, read_at - 1))


@pytest.mark.parametrize("change", [replace_by_an_older_file, write_during_the_cook, edit_and_set_the_time_back])
def test_a_source_changed_behind_the_caches_back_is_compiled_again(mod, tmp_path, change):
    source = write(tmp_path / "cfg.qiml", "v = old\n")
    past = 1_500_000_000 * 10**9
    os.utime(source, ns=(past, past))
    assert mod.QIM.load(str(source)).get("v") == "old"
    change(source)
    assert mod.QIM.load(str(source)).get("v") == "new"
    assert mod.QIM.load(str(source)).get("v") == "new"


@pytest.mark.parametrize("names", [("app.prod", "app.dev"), ("cfg", "cfg.qiml")], ids=["app.prod/app.dev", "cfg/cfg.qiml"])
def test_sources_sharing_a_cache_path_each_get_their_own_values(mod, tmp_path, names):
    sources = [write(tmp_path / name, f"v = {name}\n") for name in names]
    for offset, source in enumerate(sources):
        os.utime(source, ns=(1_600_000_000 * 10**9 + offset,) * 2)
    for name in (*names, *names, names[1], names[0]):
        assert mod.QIM.load(str(tmp_path / name)).get("v") == name


def test_a_link_switched_to_an_older_release_is_compiled_again(mod, tmp_path):
    for release, when in (("v1", 1_700_000_000), ("v2", 1_600_000_000)):
        (tmp_path / release).mkdir()
        os.utime(write(tmp_path / release / "cfg.qiml", f"v = {release}\n"), (when, when))
    source = tmp_path / "cfg.qiml"
    source.symlink_to("v1/cfg.qiml")
    assert mod.QIM.load(str(source)).get("v") == "v1"
    source.unlink()
    source.symlink_to("v2/cfg.qiml")
    assert mod.QIM.load(str(source)).get("v") == "v2"
