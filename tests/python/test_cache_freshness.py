"""QIM.load serves a cache only when it was made from the source as it is now."""
import os
import pathlib
import subprocess

import pytest

from file_systems import SHIPPING
from other_users import NOBODY, copy_module_for_others, load_as, world_readable_folder  # noqa: F401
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


# ------------------------------------------------ sources that share one time
#
# A file nobody has looked at since it was written carries the clock's tick as
# its time, so files written together share one time to the nanosecond. The
# cache must still tell them apart.

ONE_TIME_NS = 1_650_000_000 * 10**9 + 4_000_000


def give_one_time(*paths):
    for path in paths:
        os.utime(path, ns=(ONE_TIME_NS, ONE_TIME_NS))


def assert_loads_as_parsed(mod, source):
    """The loaded values are the file's own, as parse reads the same text."""
    expected = mod.QIM.parse(source.read_text(encoding="utf-8")).to_dict()
    assert mod.QIM.load(str(source)).to_dict() == expected


SHARED_CACHE_PATHS = [
    ("app.prod", "app.dev", "db = prod-db\n", "db = dev-db\n"),
    ("cfg", "cfg.qiml", "v = one\n", "v = two\n"),
    ("same.size.a", "same.size.b", "v = aaaa\nw = 1\n", "v = bbbb\nw = 2\n"),
]


@pytest.mark.parametrize("first, second, first_text, second_text", SHARED_CACHE_PATHS,
                         ids=[case[0] + "/" + case[1] for case in SHARED_CACHE_PATHS])
def test_sources_of_one_time_sharing_a_cache_path_each_get_their_own_values(
        mod, tmp_path, first, second, first_text, second_text):
    sources = [write(tmp_path / first, first_text), write(tmp_path / second, second_text)]
    give_one_time(*sources)
    for source in (*sources, *sources, sources[1], sources[0], sources[0]):
        assert_loads_as_parsed(mod, source)


def test_sources_written_together_each_get_their_own_values(mod, tmp_path):
    # As `printf ... > app.prod; printf ... > app.dev`, a git clone or a tar x leave them.
    for round_index in range(20):
        prod = write(tmp_path / "app.prod", f"db = prod{round_index}\n")
        dev = write(tmp_path / "app.dev", f"db = dev{round_index}\n")
        assert mod.QIM.load(str(prod)).get("db") == f"prod{round_index}"
        assert mod.QIM.load(str(dev)).get("db") == f"dev{round_index}"
        assert mod.QIM.load(str(prod)).get("db") == f"prod{round_index}"


def test_a_source_replaced_by_a_file_of_the_same_time_and_size_is_compiled_again(mod, tmp_path):
    # Written beside it and renamed over it in the clock tick of the old one.
    source = write(tmp_path / "cfg.qiml", "v = old\n")
    give_one_time(source)
    assert mod.QIM.load(str(source)).get("v") == "old"
    replacement = write(tmp_path / "cfg.new", "v = new\n")
    give_one_time(replacement)
    os.replace(replacement, source)
    for _ in range(2):
        assert mod.QIM.load(str(source)).get("v") == "new"


def test_a_source_edited_in_place_within_its_time_and_size_is_compiled_again(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", "v = old\n")
    give_one_time(source)
    assert mod.QIM.load(str(source)).get("v") == "old"
    write(source, "v = new\n")
    give_one_time(source)
    assert mod.QIM.load(str(source)).get("v") == "new"


def test_a_cache_without_a_record_of_its_source_is_judged_by_time(mod, tmp_path):
    # As an earlier version of the library, or another program, leaves it:
    # served while its time equals the source's, and never rewritten then.
    source = write(tmp_path / "cfg.qiml", "a = 1\n")
    cache = tmp_path / "cfg.qim.bin"
    assert mod.QIM.load(str(source)).get("a") == "1"
    for name in os.listxattr(cache):
        os.removexattr(cache, name)
    before = stamp(cache)
    for _ in range(3):
        assert mod.QIM.load(str(source)).get("a") == "1"
    assert stamp(cache) == before
    os.utime(cache, ns=(ONE_TIME_NS, ONE_TIME_NS))
    assert mod.QIM.load(str(source)).get("a") == "1"
    assert stamp(cache)[0] != before[0]  # another time: compiled again


def test_the_cache_file_itself_is_unchanged_by_the_record(mod, tmp_path):
    # The record lies beside the bytes, which stay those of the plain format.
    source = write(tmp_path / "cfg.qiml", "")
    mod.QIM.load(str(source))
    assert (tmp_path / "cfg.qim.bin").stat().st_size == 332


# ------------------------------------------------------------ shipped caches
#
# A source and its cache copied together with their times into a folder the
# loader cannot write: the copy is served from the cache.

@pytest.mark.skipif(os.geteuid() != 0, reason="loading as another user takes root")
@pytest.mark.parametrize("ship", list(SHIPPING.values()), ids=list(SHIPPING))
def test_a_shipped_cache_is_served_from_a_folder_the_loader_cannot_write(mod, world_readable_folder, ship):
    made = os.path.join(world_readable_folder, "made")
    shipped = os.path.join(world_readable_folder, "shipped")
    os.mkdir(made)
    os.mkdir(shipped)
    source = write(pathlib.Path(made) / "cfg.qiml", "host = example.org\nport = 8080\n")
    mod.QIM.load(str(source))
    ship([str(source), os.path.join(made, "cfg.qim.bin")], shipped)
    modules = copy_module_for_others(mod, world_readable_folder)
    os.chmod(shipped, 0o555)

    copy = os.path.join(shipped, "cfg.qiml")
    assert load_as(NOBODY, mod, modules, copy) == {"host": "example.org", "port": "8080"}
    assert sorted(os.listdir(shipped)) == ["cfg.qim.bin", "cfg.qiml"]

    # The same copy whose source was then edited within its size and time is
    # not served from the cache made of the other text.
    if ship is SHIPPING["cp -a"]:
        os.chmod(shipped, 0o755)
        kept = os.stat(copy)
        write(pathlib.Path(copy), "host = example.net\nport = 8080\n")
        os.utime(copy, ns=(kept.st_atime_ns, kept.st_mtime_ns))
        os.chmod(shipped, 0o555)
        outcome = load_as(NOBODY, mod, modules, copy)
        assert "failed to create temp file: Permission denied" in outcome


# ------------------------------------------------------ the record of the source

RECORD = "user.qiml.source"


def recorded(cache):
    """The fields of the cache's record: layout, device, inode, size, two
    times as seconds and nanoseconds, digest, confirmed."""
    return os.getxattr(cache, RECORD).decode().split()


def test_a_source_written_just_before_its_cook_is_confirmed_by_it(mod, tmp_path):
    # The cook waits, within a clock tick, until a later change would show.
    source = write(tmp_path / "cfg.qiml", "a = 1\n")
    mod.QIM.load(str(source))
    fields = recorded(tmp_path / "cfg.qim.bin")
    assert fields[1:4] == [str(os.stat(source).st_dev), str(os.stat(source).st_ino), "6"]
    assert fields[-1] == "1"


def test_a_copy_in_a_writable_folder_records_its_own_source_once_its_content_matched(mod, tmp_path):
    made, copied = tmp_path / "made", tmp_path / "copied"
    made.mkdir()
    source = write(made / "cfg.qiml", "a = 1\n")
    mod.QIM.load(str(source))
    subprocess.run(["cp", "-a", str(made), str(copied)], check=True)
    cache = copied / "cfg.qim.bin"
    before = cache.stat().st_ino
    # The first loads read the source to compare it, and record the copy.
    for _ in range(2):
        assert mod.QIM.load(str(copied / "cfg.qiml")).get("a") == "1"
    assert recorded(cache)[2] == str((copied / "cfg.qiml").stat().st_ino)
    assert recorded(cache)[-1] == "1"
    settled = stamp(cache)
    assert settled[0] == before  # served, never compiled again
    for _ in range(3):
        assert mod.QIM.load(str(copied / "cfg.qiml")).get("a") == "1"
    assert stamp(cache) == settled


@pytest.mark.parametrize("record", [b"", b"garbage", b"1 2 3", b"2 0 0 0 0 0 0 0 0 1", b"1 0 0 6 0 0 0 0 zz 1"])
def test_a_record_that_cannot_be_read_makes_the_cache_compile_again(mod, tmp_path, record):
    source = write(tmp_path / "cfg.qiml", "a = 1\n")
    cache = tmp_path / "cfg.qim.bin"
    mod.QIM.load(str(source))
    os.setxattr(cache, RECORD, record)
    before = cache.stat().st_ino
    assert mod.QIM.load(str(source)).get("a") == "1"
    assert cache.stat().st_ino != before
    assert recorded(cache)[0] == "1"


def test_a_record_the_cook_could_not_confirm_is_checked_against_the_content(mod, tmp_path):
    # As a cook leaves it when the source changed within the clock tick of its
    # read: the file and times match, the content may not.
    source = write(tmp_path / "cfg.qiml", "a = 1\n")
    cache = tmp_path / "cfg.qim.bin"
    mod.QIM.load(str(source))
    fields = recorded(cache)
    os.setxattr(cache, RECORD, " ".join(fields[:-1] + ["0"]).encode())
    before = cache.stat().st_ino
    assert mod.QIM.load(str(source)).get("a") == "1"
    assert cache.stat().st_ino == before  # the content matched: served
    os.setxattr(cache, RECORD, " ".join(fields[:-2] + ["0123456789abcdef", "0"]).encode())
    assert mod.QIM.load(str(source)).get("a") == "1"
    assert cache.stat().st_ino != before  # another content: compiled again
