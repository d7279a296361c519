"""QIM.load on file systems whose times, clocks or attributes differ from the
one the tests run on: whole-second times, no extended attributes, read-only
images, a source reached on another file system than its cache's."""
import contextlib
import multiprocessing
import os
import pathlib
import resource
import time

import pytest

from file_systems import (FIXED_TIME, FIXED_TIME_BUILDS, at_the_start_of_a_second, exfat, file_bound_over,
                          fuse_without_xattrs, image_of, loop_device, mergerfs_pool, metadata_of, mounted,
                          one_second_ext4, require, run)
from other_users import NOBODY, copy_module_for_others, load_as, world_readable_folder  # noqa: F401
from qim_helpers import bytes_read_by, write

CONTEXT = multiprocessing.get_context("fork")


def stamp(path):
    info = path.stat()
    return info.st_ino, info.st_mtime_ns


def same_second_edits(mod, source, rounds=2, attempts=20):
    """Writes the source, loads it, rewrites it in place with text of the same
    size within the same second, and loads again: the second load gives the
    new text. Rounds whose second turned between the writes do not count."""
    counted = 0
    for index in range(attempts):
        write(source, f"v = old{index:02d}\n")
        assert mod.QIM.load(str(source)).get("v") == f"old{index:02d}"
        before = os.stat(source).st_mtime_ns
        write(source, f"v = new{index:02d}\n")
        if os.stat(source).st_mtime_ns // 10**9 != before // 10**9:
            continue
        assert mod.QIM.load(str(source)).get("v") == f"new{index:02d}", f"round {index}"
        counted += 1
        if counted == rounds:
            return
    raise AssertionError("no round stayed within one second")


def compiled_once(mod, source, expected):
    cache = source.with_name("cfg.qim.bin")
    assert mod.QIM.load(str(source)).to_dict() == expected
    first = stamp(cache)
    for _ in range(5):
        assert mod.QIM.load(str(source)).to_dict() == expected
    assert stamp(cache) == first


# ---------------------------------------- a source on another file system

@contextlib.contextmanager
def reached_through(kind, real, path):
    if kind == "link":
        path.symlink_to(real)
        yield path
    else:
        with file_bound_over(real, path):
            yield path


FILE_SYSTEMS = ["one_second_ext4", "exfat", "fuse_without_xattrs"]


@pytest.mark.parametrize("kind", ["link", "bind mount"])
@pytest.mark.parametrize("file_system", FILE_SYSTEMS)
def test_same_second_edits_of_a_source_on_another_file_system_are_seen(mod, tmp_path, request, file_system, kind):
    # The cache is made beside the link, on a file system whose clock has
    # nanoseconds and which keeps extended attributes.
    app = tmp_path / "app"
    app.mkdir()
    real = write(request.getfixturevalue(file_system) / "cfg.qiml", "")
    with reached_through(kind, real, app / "cfg.qiml") as source:
        same_second_edits(mod, source)


@pytest.mark.parametrize("file_system", FILE_SYSTEMS)
def test_same_second_edits_of_a_source_beside_its_cache_are_seen(mod, request, file_system):
    same_second_edits(mod, request.getfixturevalue(file_system) / "cfg.qiml")


def test_a_read_only_image_replaced_by_one_with_the_same_times_gives_the_new_values(mod, tmp_path):
    # Reproducible builds fix every time of an image: device, inode, size and
    # both times of the source repeat in the next image.
    images = []
    for index, text in enumerate(("v = old\n", "v = new\n")):
        stage = tmp_path / f"stage{index}"
        stage.mkdir()
        write(stage / "cfg.qiml", text)
        images.append(image_of("erofs", stage, tmp_path / f"image{index}.img", epoch=1_700_000_000))
    app = tmp_path / "app"
    app.mkdir()
    source = app / "cfg.qiml"
    source.symlink_to(tmp_path / "image" / "cfg.qiml")
    seen = []
    with loop_device(images[0]) as device:
        for image, expected in zip(images, ("old", "new")):
            if image is not images[0]:
                run("losetup", "-d", device)
                if run("losetup", device, str(image)).returncode != 0:
                    pytest.skip(f"cannot attach {device} again")
            with mounted(tmp_path / "image", "mount", "-o", "ro", device):
                info = os.stat(source)
                seen.append((info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns, info.st_ctime_ns))
                for _ in range(2):
                    assert mod.QIM.load(str(source)).get("v") == expected
    assert seen[0] == seen[1]


def test_a_source_and_cache_on_one_file_system_are_judged_by_metadata_alone(mod, one_second_ext4):
    # Once the clock has passed the source's change time by two seconds (a
    # whole second may be FAT's two), the record holds, and a load reads no
    # source.
    source = write(one_second_ext4 / "cfg.qiml", "a = 1\n")
    os.utime(source, (1_600_000_000, 1_600_000_000))
    at_the_start_of_a_second()
    at_the_start_of_a_second()
    compiled_once(mod, source, {"a": "1"})
    fields = os.getxattr(one_second_ext4 / "cfg.qim.bin", "user.qiml.source").decode().split()
    assert fields[-1] == "1"


# ------------------------------------------- images that keep whole seconds

def shipped_image(mod, tmp_path, edit=None):
    """A folder with a source (time with nanoseconds) and its cache, packed
    into a squashfs image with their extended attributes."""
    stage = tmp_path / "stage"
    stage.mkdir()
    source = write(stage / "cfg.qiml", "host = example.org\n")
    os.utime(source, ns=(1_700_000_059_531_930_684,) * 2)
    mod.QIM.load(str(source))
    if edit:
        write(source, edit)
        os.utime(source, ns=(1_700_000_059_531_930_684,) * 2)
    return image_of("squashfs", stage, tmp_path / "image.img")


def test_a_shipped_cache_in_an_image_that_keeps_whole_seconds_is_served(mod, tmp_path):
    image = shipped_image(mod, tmp_path)
    with mounted(tmp_path / "image", "mount", "-o", "loop,ro", str(image)) as folder:
        assert os.stat(folder / "cfg.qiml").st_mtime_ns % 10**9 == 0
        for _ in range(2):
            assert mod.QIM.load(str(folder / "cfg.qiml")).to_dict() == {"host": "example.org"}
        assert sorted(os.listdir(folder)) == ["cfg.qim.bin", "cfg.qiml"]


def test_a_shipped_cache_in_an_image_never_serves_a_source_changed_since(mod, tmp_path):
    image = shipped_image(mod, tmp_path, edit="host = example.net\n")
    with mounted(tmp_path / "image", "mount", "-o", "loop,ro", str(image)) as folder:
        with pytest.raises(RuntimeError, match="Read-only file system"):
            mod.QIM.load(str(folder / "cfg.qiml"))


# -------------------------------------------- builds that fix every time
#
# Reproducible builds give every file of an image or archive one fixed time:
# the cache keeps its record, whose times are those of the cook, not the
# image's. The content then decides.

@pytest.mark.parametrize("build", list(FIXED_TIME_BUILDS.values()), ids=list(FIXED_TIME_BUILDS))
def test_a_shipped_cache_whose_builder_fixed_every_time_is_served(mod, world_readable_folder, build):
    stage = pathlib.Path(world_readable_folder) / "stage"
    stage.mkdir()
    source = write(stage / "cfg.qiml", "v = shipped\n")
    assert mod.QIM.load(str(source)).get("v") == "shipped"
    modules = copy_module_for_others(mod, world_readable_folder)
    with build(stage, pathlib.Path(world_readable_folder) / "shipped") as folder:
        assert os.stat(folder / "cfg.qiml").st_mtime == FIXED_TIME
        before = metadata_of(folder)
        for _ in range(3):
            assert load_as(NOBODY, mod, modules, folder / "cfg.qiml") == {"v": "shipped"}
        assert metadata_of(folder) == before


@pytest.mark.parametrize("build", list(FIXED_TIME_BUILDS.values()), ids=list(FIXED_TIME_BUILDS))
def test_a_shipped_cache_whose_builder_fixed_every_time_never_serves_a_source_changed_since(
        mod, world_readable_folder, build):
    stage = pathlib.Path(world_readable_folder) / "stage"
    stage.mkdir()
    source = write(stage / "cfg.qiml", "v = shipped\n")
    mod.QIM.load(str(source))
    write(source, "v = changed\n")
    modules = copy_module_for_others(mod, world_readable_folder)
    with build(stage, pathlib.Path(world_readable_folder) / "shipped") as folder:
        for _ in range(2):
            outcome = load_as(NOBODY, mod, modules, folder / "cfg.qiml")
            assert outcome == {"v": "changed"} or "failed to create temp file" in outcome, outcome


# ---------------------------------------- no extended attributes (time rule)

def test_an_unchanged_source_on_a_file_system_without_attributes_is_compiled_once(mod, fuse_without_xattrs):
    compiled_once(mod, write(fuse_without_xattrs / "cfg.qiml", "a = 1\n"), {"a": "1"})


def save_by_rename(source, text):
    fresh = source.with_name("cfg.new")
    write(fresh, text)
    os.replace(fresh, source)


def save_in_place(source, text):
    write(source, text)


def load_until_stopped(module_name, source, stop, failures):
    import importlib

    module = importlib.import_module(module_name)
    while not stop.is_set():
        try:
            module.QIM.load(str(source))
        except RuntimeError as error:
            # A file rewritten in place may be read half written; the cache's
            # own steps must not fail.
            if "cooked" in str(error) or "temp file" in str(error):
                failures.put(str(error))
                return


@pytest.mark.parametrize("save", [save_by_rename, save_in_place])
def test_a_burst_of_saves_on_a_file_system_without_attributes_ends_with_the_last_text(
        mod, fuse_without_xattrs, save):
    source = write(fuse_without_xattrs / "cfg.qiml", "v = start\n")
    # Each round catches a cache judged fresh for a version it was not made
    # from only now and then: several rounds catch it almost always.
    for round_index in range(15):
        stop, failures = CONTEXT.Event(), CONTEXT.Queue()
        loaders = [CONTEXT.Process(target=load_until_stopped, args=(mod.__name__, source, stop, failures))
                   for _ in range(4)]
        for loader in loaders:
            loader.start()
        try:
            for index in range(40):
                save(source, f"v = {round_index}-{index:02d}\n")
        finally:
            stop.set()
            for loader in loaders:
                loader.join(timeout=60)
        assert failures.empty(), failures.get()
        for _ in range(3):
            assert mod.QIM.load(str(source)).get("v") == f"{round_index}-39"


def test_an_unchanged_source_on_exfat_whose_second_is_over_is_compiled_once(mod, exfat):
    source = write(exfat / "cfg.qiml", "a = 1\n")
    os.utime(source, (1_600_000_000, 1_600_000_000))
    compiled_once(mod, source, {"a": "1"})


# ------------------------------------------------ clocks of whole seconds

def voluntary_waits(call):
    before = resource.getrusage(resource.RUSAGE_THREAD).ru_nvcsw
    call()
    return resource.getrusage(resource.RUSAGE_THREAD).ru_nvcsw - before


def test_a_source_written_just_before_its_load_on_a_whole_second_clock_is_not_waited_for(mod, one_second_ext4):
    # Such a clock cannot pass the source's second within any short wait: a
    # cook that sleeps for it only costs the load.
    source = one_second_ext4 / "cfg.qiml"
    waits = []
    for index in range(5):
        write(source, f"v = {index}\n")
        waits.append(voluntary_waits(lambda: mod.QIM.load(str(source))))
        assert mod.QIM.load(str(source)).get("v") == str(index)
    assert sorted(waits)[2] < 20, waits


def confirmed_within_two_loads(mod, source):
    at_the_start_of_a_second()
    write(source, "".join(f"k{index:05d} = {index:010d}\n" for index in range(5000)))
    mod.QIM.load(str(source))
    time.sleep(2)
    reads = []
    for _ in range(5):
        reads.append(bytes_read_by(lambda: mod.QIM.load(str(source))))
        time.sleep(0.5)
    assert sum(read >= source.stat().st_size for read in reads) <= 2, reads


@contextlib.contextmanager
def seen_through_bindfs(folder, tmp_path):
    require("bindfs", fuse=True)
    with mounted(tmp_path / "bindfs", "bindfs", str(folder)) as view:
        yield view


@pytest.mark.parametrize("through_bindfs", [False, True], ids=["directly", "through bindfs"])
def test_a_source_loaded_within_its_second_on_a_whole_second_clock_is_confirmed_later(
        mod, one_second_ext4, tmp_path, through_bindfs):
    # Setting the record again to what it holds moves no change time on ext4
    # or bindfs, so a load that learns the clock has passed must move it
    # another way.
    with (seen_through_bindfs(one_second_ext4, tmp_path) if through_bindfs
          else contextlib.nullcontext(one_second_ext4)) as folder:
        confirmed_within_two_loads(mod, folder / "cfg.qiml")


@pytest.mark.parametrize("kind", ["link", "bind mount"])
def test_a_cache_whose_source_is_on_another_file_system_is_not_rewritten_by_loads(mod, tmp_path, kind):
    # tmpfs moves a file's change time whenever an attribute is set, even to
    # the value it holds: a load that learns nothing must write nothing.
    require("mount")
    real = write(tmp_path / "cfg.qiml", "a = 1\n")
    with mounted(tmp_path / "tmpfs", "mount", "-t", "tmpfs", "tmpfs") as folder, \
            reached_through(kind, real, folder / "cfg.qiml") as source:
        mod.QIM.load(str(source))
        cache = folder / "cfg.qim.bin"
        before = cache.stat().st_ctime_ns
        for _ in range(3):
            time.sleep(0.02)
            assert mod.QIM.load(str(source)).get("a") == "1"
        assert cache.stat().st_ctime_ns == before


# --------------------------------------------- pools of several file systems

@pytest.mark.parametrize("coarse", ["one_second_ext4", "exfat"])
def test_a_pool_whose_new_files_land_on_a_finer_clock_sees_same_second_edits(mod, tmp_path, request, coarse):
    # The pool shows one device for both branches: the cache's nanosecond
    # clock must not vouch for the source's coarser one.
    branch = request.getfixturevalue(coarse)
    write(branch / "cfg.qiml", "v = one\n")
    with mergerfs_pool(branch, tmp_path) as pool:
        source = pool / "cfg.qiml"
        for _ in range(5):
            at_the_start_of_a_second()
            write(source, "v = one\n")
            assert mod.QIM.load(str(source)).get("v") == "one"
            assert not (branch / "cfg.qim.bin").exists()
            second = source.stat().st_mtime_ns // 10**9
            write(source, "v = two\n")
            if source.stat().st_mtime_ns // 10**9 != second:
                continue
            time.sleep(2)
            assert mod.QIM.load(str(source)).get("v") == "two"
            return
    raise AssertionError("no save stayed within one second")
