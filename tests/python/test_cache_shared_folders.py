"""QIM.load where a cook's temporary file is within reach of other loads: a
folder that the members of a group share, a bindfs view beside the folder it
shows, and mounts that show every file under one owner. No load fails
because another load removed or took the file its cook writes, or because the
mount does not let the cook finish that file."""
import collections
import contextlib
import json
import os
import pathlib
import subprocess
import sys
import time

import pytest

from file_systems import blank_image, loop_device, make_file_system, mounted, require
from other_users import (DAEMON, NOBODY, cache_of, load_as, modules, temp_of,  # noqa: F401
                         world_readable_folder)
from qim_helpers import child_environment, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="loading as other users takes root")

BIN = 2
# The group the members share (Debian's "users"); each runs with it as its
# only group, so nothing but the group gives them the folder.
TEAM = 100


def started_as(user, code, *, group, cwd, modules=None):
    """`code` started in a new interpreter as `user`, with `group` as its only
    group, in `cwd` under umask 002 (as members of a group folder use)."""
    environment = child_environment()
    if modules is not None:
        environment["PYTHONPATH"] = modules
    return subprocess.Popen([sys.executable, "-c", code], env=environment, cwd=str(cwd), user=user, group=group,
                            extra_groups=[], umask=0o002, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)


def finished(process, timeout=120):
    """What `process` printed, as JSON; fails the test when it failed."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise
    assert process.returncode == 0, err
    return json.loads(out)


def gist(error):
    """The line of a load's error text that says what failed."""
    return next((line.strip(" |") for line in error.splitlines() if line.startswith(" | ")), error)


# ------------------------------------------------------ a group's folder
#
# One member saves a source again and again (by rename, as editors do) in a
# folder of the group (2775); two other members load it, each in two
# processes. Each cook's temporary file is then another user's to the other
# member's loads, which remove it without waiting: between the cook's last
# look and its rename (which then finds nothing there, or the file another
# cook has just begun, and puts that over the cache), or between a load's
# look at its own user's file and its open, which then finds the other
# member's new 0600 file.

# Saves one after another: each makes the next loads cook, so that the cooks
# of the two members overlap thousands of times in a few seconds.
SAVES = 6000
LOADERS_PER_MEMBER = 2

SAVER = f"""
import os
for index in range({SAVES}):
    with open("cfg.new", "w") as new:
        new.write(f"v = {{index}}\\n")
    os.replace("cfg.new", "cfg.qiml")
open("saved", "w").close()
"""

LOADER = """
import json, os, {module} as m
loads, failures = 0, []
while not os.path.exists("saved"):
    try:
        m.QIM.load("cfg.qiml").get("v")
    except RuntimeError as error:
        failures.append(str(error))
    loads += 1
try:
    last = m.QIM.load("cfg.qiml").get("v")
except RuntimeError as error:
    last = str(error)
print(json.dumps({{"loads": loads, "failures": failures, "last": last}}))
"""


@pytest.fixture
def team_folder(world_readable_folder):
    """A folder the group's members may all write, whose new entries are the group's."""
    path = pathlib.Path(world_readable_folder) / "team"
    path.mkdir()
    os.chown(path, 0, TEAM)
    path.chmod(0o2775)
    return path


def test_loads_by_members_of_a_group_never_fail_while_another_member_saves_the_source(
        mod, modules, team_folder):
    source = write(team_folder / "cfg.qiml", "v = start\n")
    os.chown(source, BIN, TEAM)
    source.chmod(0o664)
    loaders = [started_as(member, LOADER.format(module=mod.__name__), group=TEAM, cwd=team_folder, modules=modules)
               for member in (DAEMON, NOBODY) for _ in range(LOADERS_PER_MEMBER)]
    saver = started_as(BIN, SAVER, group=TEAM, cwd=team_folder)
    try:
        saved = saver.communicate(timeout=120)
        assert saver.returncode == 0, saved[1]
        reports = [finished(loader) for loader in loaders]
    finally:
        for process in [saver, *loaders]:
            process.kill()
            process.wait()

    failures = collections.Counter(gist(error) for report in reports for error in report["failures"])
    loads = sum(report["loads"] for report in reports)
    assert not failures, f"{sum(failures.values())} of {loads} loads failed: {dict(failures)}"
    assert [report["last"] for report in reports] == [str(SAVES - 1)] * len(reports)


# ------------------------------------------- a bindfs view beside its folder
#
# A lock taken through the view does not reach the file beneath it: a load of
# the folder itself finds the view's cook's file unlocked, takes it for
# abandoned and removes it while that cook still writes it.

BIG_KEYS = 200_000  # a cook of a few hundred milliseconds
# How long after the view's cook created its file the folder's load starts:
# at once, while the cook still compiles; and later, once it may have written.
START_DELAYS = (0.0, 0.01, 0.02, 0.03)
EXPECTED = [BIG_KEYS, "0", str(BIG_KEYS - 1)]

SUMMARY = """
import json, sys, {module} as m
try:
    document = m.QIM.load(sys.argv[1])
    print(json.dumps([len(document), document.get("k0"), document.get("k{last}")]))
except RuntimeError as error:
    print(json.dumps(str(error)))
"""


def summary(mod, source):
    """The count and first and last values root's load gives, or its error."""
    try:
        document = mod.QIM.load(str(source))
        return [len(document), document.get("k0"), document.get(f"k{BIG_KEYS - 1}")]
    except RuntimeError as error:
        return str(error)


@pytest.fixture
def folder_and_view(tmp_path):
    require("bindfs", fuse=True)
    folder = tmp_path / "folder"
    folder.mkdir()
    with mounted(tmp_path / "view", "bindfs", str(folder)) as view:
        yield folder, view


def test_a_load_of_the_folder_during_a_cook_through_its_bindfs_view_fails_neither(mod, folder_and_view):
    folder, view = folder_and_view
    source = write(folder / "cfg.qiml", "".join(f"k{index} = {index}\n" for index in range(BIG_KEYS)))
    code = SUMMARY.format(module=mod.__name__, last=BIG_KEYS - 1)
    for delay in START_DELAYS:
        cache_of(source).unlink(missing_ok=True)
        through_view = subprocess.Popen([sys.executable, "-c", code, str(view / "cfg.qiml")],
                                        env=child_environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        try:
            while not temp_of(source).exists():
                assert through_view.poll() is None, "the load through the view ended before its cook's file was seen"
                time.sleep(0.001)
            time.sleep(delay)
            direct = summary(mod, source)
            viewed = finished(through_view, timeout=60)
        finally:
            through_view.kill()
            through_view.wait()
        assert {"through the view": viewed, "directly": direct} == {
            "through the view": EXPECTED, "directly": EXPECTED}, f"the folder's load {delay * 1000:.0f} ms later"


# ----------------------------------------- every file shown under one owner
#
# The mount shows root's files as nobody's, in a folder everyone may write: a
# third user's cook may create and write its file there, but not set the
# times of a file the mount shows as another's.

def bindfs_as_nobody(backing_mode, *options):
    """A bindfs view, with `options`, that shows every file of a folder of
    `backing_mode` as nobody's."""
    @contextlib.contextmanager
    def mount(folder):
        require("bindfs", fuse=True)
        backing = folder / "backing"
        backing.mkdir()
        backing.chmod(backing_mode)
        with mounted(folder / "view", "bindfs", "-u", str(NOBODY), *options, str(backing)) as view:
            yield view
    return mount


@contextlib.contextmanager
def exfat_as_nobody(folder):
    require("mkfs.exfat", "mount.exfat-fuse", fuse=True)
    image = blank_image(folder / "exfat.img")
    make_file_system("mkfs.exfat", str(image))
    with loop_device(image) as device, mounted(folder / "exfat", "mount.exfat-fuse", "-o",
                                               f"uid={NOBODY},gid={NOBODY},umask=0", device) as view:
        yield view


ONE_OWNER_MOUNTS = {
    "bindfs -u nobody -p 0777": bindfs_as_nobody(0o755, "-p", "0777"),
    "bindfs -u nobody over a 1777 folder": bindfs_as_nobody(0o1777),
    "exFAT uid=nobody umask=0": exfat_as_nobody,
}


@pytest.mark.parametrize("mount", list(ONE_OWNER_MOUNTS.values()), ids=list(ONE_OWNER_MOUNTS))
def test_a_third_users_load_on_a_mount_that_shows_one_owner_gives_the_values(
        mod, modules, world_readable_folder, mount):
    with mount(pathlib.Path(world_readable_folder)) as view:
        source = write(view / "cfg.qiml", "a = 1\nb = two\n")
        assert source.stat().st_uid == NOBODY
        for _ in range(2):
            assert load_as(DAEMON, mod, modules, source) == {"a": "1", "b": "two"}
