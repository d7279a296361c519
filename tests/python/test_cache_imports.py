"""A source that imports or derives from other files takes values and checks
from them, which the cache's record of the source does not describe: once the
source's modification time moves (a touch after one of them changed), the next
load compiles it again. A source that names no other file is still served
when only its times moved, and so are shipped copies and images."""
import contextlib
import os
import pathlib
import stat
import subprocess

import pytest

from file_systems import (FIXED_TIME, FIXED_TIME_BUILDS, SHIPPING, at_the_start_of_a_second, metadata_of, mounted,
                          require)
from other_users import NOBODY, copy_module_for_others, load_as, world_readable_folder  # noqa: F401
from qim_helpers import raised, write

INFO = {"port": "1", "level": "info"}
DEBUG = {"port": "1", "level": "debug"}


def made_with_an_import(folder):
    """app.qiml, which imports base.qiml, in `folder`; loads of it give INFO."""
    write(folder / "base.qiml", "level = info\n")
    return write(folder / "app.qiml", "@import base.qiml\nport = 1\n")


def after_the_second(touch):
    """`touch` run once the second of the cook is over, as a user would."""
    def run(path):
        at_the_start_of_a_second()
        touch(path)
    return run


def two_seconds_on(path):
    info = os.stat(path)
    os.utime(path, ns=(info.st_atime_ns, info.st_mtime_ns + 2 * 10**9))


TOUCHES = {
    "touch": after_the_second(lambda path: subprocess.run(["touch", str(path)], check=True)),
    "touch -m": after_the_second(lambda path: subprocess.run(["touch", "-m", str(path)], check=True)),
    "os.utime now": after_the_second(os.utime),
    "os.utime two seconds on": two_seconds_on,
}


@pytest.fixture(params=["tests' folder", "tmpfs"])
def work_folder(request, tmp_path):
    """The working directory of the loads: the test's own folder, or a tmpfs
    mounted for the test."""
    if request.param == "tmpfs":
        require("mount")
        with mounted(tmp_path / "tmpfs", "mount", "-t", "tmpfs", "tmpfs") as folder, contextlib.chdir(folder):
            yield folder
    else:
        with contextlib.chdir(tmp_path):
            yield tmp_path


# ------------------------------------------------ a touch after a change

@pytest.mark.parametrize("touch", list(TOUCHES.values()), ids=list(TOUCHES))
def test_a_source_touched_after_its_import_changed_gives_the_new_values(mod, work_folder, touch):
    app = made_with_an_import(work_folder)
    assert mod.QIM.load("app.qiml").to_dict() == INFO
    write(work_folder / "base.qiml", "level = debug\n")
    touch(app)
    for _ in range(3):
        assert mod.QIM.load("app.qiml").to_dict() == DEBUG


def test_a_source_touched_after_a_file_its_import_imports_changed_gives_the_new_values(mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "common.qiml", "level = info\n")
    write(tmp_path / "base.qiml", "@import common.qiml\nbase = 1\n")
    app = write(tmp_path / "app.qiml", "@import base.qiml\nport = 1\n")
    assert mod.QIM.load("app.qiml").get("level") == "info"
    write(tmp_path / "common.qiml", "level = debug\n")
    two_seconds_on(app)
    for _ in range(3):
        assert mod.QIM.load("app.qiml").get("level") == "debug"


def test_a_source_touched_after_the_schema_it_derives_gained_a_required_field_fails_its_check(
        mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path / "base.qiml", "@schema S { name: string }\n")
    app = write(tmp_path / "app.qiml", "@derive base.qiml::S\nname = web\n")
    assert mod.QIM.load("app.qiml").get("name") == "web"
    write(tmp_path / "base.qiml", "@schema S { name: string, host: string }\n")
    two_seconds_on(app)
    for _ in range(2):
        assert "Missing required field 'host' from derived schema 'S'" in raised(lambda: mod.QIM.load("app.qiml"))


# A cache made before sources that name other files were told apart, with its
# record as that version wrote it: layout, device, inode, size, modification
# and change times, the digest of app.qiml's bytes as made_with_an_import
# writes them, confirmed.
EARLIER_DIGEST_OF_APP = "3a87152880a62406"


def test_a_cache_made_by_an_earlier_version_is_compiled_again_once_its_source_is_touched(mod, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    app = made_with_an_import(tmp_path)
    mod.QIM.load("app.qiml")
    info = app.stat()
    record = (f"1 {info.st_dev} {info.st_ino} {info.st_size} {info.st_mtime_ns // 10**9} {info.st_mtime_ns % 10**9}"
              f" {info.st_ctime_ns // 10**9} {info.st_ctime_ns % 10**9} {EARLIER_DIGEST_OF_APP} 1")
    os.setxattr(tmp_path / "app.qim.bin", "user.qiml.source", record.encode())
    write(tmp_path / "base.qiml", "level = debug\n")
    two_seconds_on(app)
    for _ in range(3):
        assert mod.QIM.load("app.qiml").to_dict() == DEBUG


# -------------------------------------------------- served without compiling

def move_change_time(path):
    # A chmod to the mode it has moves the change time alone. (A narrower
    # mode would compile again: the cache may not be wider than its source.)
    os.chmod(path, stat.S_IMODE(path.stat().st_mode))


SERVED = {
    "no import, touched": ({"app.qiml": "port = 1\n"}, two_seconds_on, {"port": "1"}),
    "import, untouched": ({"base.qiml": "level = info\n", "app.qiml": "@import base.qiml\nport = 1\n"},
                          None, INFO),
    "import, change time moved": ({"base.qiml": "level = info\n", "app.qiml": "@import base.qiml\nport = 1\n"},
                                  move_change_time, INFO),
    "derive, untouched": ({"base.qiml": "@schema S { name: string }\n",
                           "app.qiml": "@derive base.qiml::S\nname = web\n"}, None, {"name": "web"}),
}


@pytest.mark.parametrize("files, change, expected", list(SERVED.values()), ids=list(SERVED))
def test_a_cache_is_served_without_compiling_while_its_sources_time_stays_or_it_names_no_other_file(
        mod, tmp_path, monkeypatch, files, change, expected):
    monkeypatch.chdir(tmp_path)
    for name, text in files.items():
        write(tmp_path / name, text)
    assert mod.QIM.load("app.qiml").to_dict() == expected
    cache = tmp_path / "app.qim.bin"
    before = cache.stat().st_ino
    if change:
        change(tmp_path / "app.qiml")
    for _ in range(3):
        assert mod.QIM.load("app.qiml").to_dict() == expected
    assert cache.stat().st_ino == before


# ------------------------------------------------------- shipped copies

@pytest.mark.parametrize("build", list(FIXED_TIME_BUILDS.values()), ids=list(FIXED_TIME_BUILDS))
def test_a_shipped_cache_of_a_source_with_an_import_is_served_from_a_fixed_time_image(
        mod, world_readable_folder, build):
    # The image's times are not the cook's, yet nobody touched the source.
    stage = pathlib.Path(world_readable_folder) / "stage"
    stage.mkdir()
    made_with_an_import(stage)
    with contextlib.chdir(stage):
        assert mod.QIM.load("app.qiml").to_dict() == INFO
    modules = copy_module_for_others(mod, world_readable_folder)
    with build(stage, pathlib.Path(world_readable_folder) / "shipped") as folder:
        assert os.stat(folder / "app.qiml").st_mtime == FIXED_TIME
        before = metadata_of(folder)
        for _ in range(3):
            assert load_as(NOBODY, mod, modules, folder / "app.qiml", cwd=folder) == INFO
        assert metadata_of(folder) == before


COPIES = {name: SHIPPING[name] for name in ("cp -a", "tar --xattrs")}


def copy_with_an_import(mod, tmp_path, ship):
    """A copy, made by `ship`, of a folder holding app.qiml, its import and
    its cache."""
    made, copied = tmp_path / "made", tmp_path / "copied"
    made.mkdir()
    copied.mkdir()
    made_with_an_import(made)
    with contextlib.chdir(made):
        mod.QIM.load("app.qiml")
    ship([str(made / name) for name in ("app.qiml", "base.qiml", "app.qim.bin")], str(copied))
    return copied


@pytest.mark.parametrize("ship", list(COPIES.values()), ids=list(COPIES))
def test_a_copy_of_a_source_with_an_import_is_served_from_its_cache(mod, tmp_path, monkeypatch, ship):
    copied = copy_with_an_import(mod, tmp_path, ship)
    monkeypatch.chdir(copied)
    before = (copied / "app.qim.bin").stat().st_ino
    for _ in range(3):
        assert mod.QIM.load("app.qiml").to_dict() == INFO
    assert (copied / "app.qim.bin").stat().st_ino == before


@pytest.mark.parametrize("ship", list(COPIES.values()), ids=list(COPIES))
def test_a_copy_touched_after_its_import_changed_gives_the_new_values(mod, tmp_path, monkeypatch, ship):
    # The first load in the copy records the copy as the cache's source.
    copied = copy_with_an_import(mod, tmp_path, ship)
    monkeypatch.chdir(copied)
    assert mod.QIM.load("app.qiml").to_dict() == INFO
    write(copied / "base.qiml", "level = debug\n")
    two_seconds_on(copied / "app.qiml")
    for _ in range(3):
        assert mod.QIM.load("app.qiml").to_dict() == DEBUG
