"""QIM.load never writes through what stands at the cache's temporary path."""
import os
import pathlib
import shutil
import stat
import subprocess

import pytest

from other_users import DAEMON, NOBODY, copy_module_for_others, load_as, world_readable_folder  # noqa: F401
from qim_helpers import write

OTHER_USER = NOBODY


def link_to_victim(temp, victim):
    temp.symlink_to(victim)


def link_to_no_file(temp, victim):
    temp.symlink_to(victim.parent / "absent")


def second_name_of_victim(temp, victim):
    os.link(victim, temp)


def fifo(temp, victim):
    os.mkfifo(temp)


def file_of_another_user(temp, victim):
    if os.geteuid() != 0:
        pytest.skip("giving a file to another user takes root")
    write(temp, "left behind")
    os.chown(temp, OTHER_USER, OTHER_USER)


@pytest.mark.parametrize("plant", [link_to_victim, link_to_no_file, second_name_of_victim, fifo, file_of_another_user])
def test_a_foreign_entry_at_the_temporary_path_is_replaced(mod, tmp_path, plant):
    source = write(tmp_path / "c.qiml", "a = 1\nb = two\n")
    victim = write(tmp_path / "victim", "precious")
    temp = tmp_path / "c.qim.qim.bin.tmp"
    plant(temp, victim)

    document = mod.QIM.load(str(source))
    assert document.to_dict() == {"a": "1", "b": "two"}
    assert victim.read_text() == "precious"
    assert victim.stat().st_nlink == 1
    assert not (tmp_path / "absent").exists() and not (tmp_path / "absent").is_symlink()
    assert not temp.exists() and not temp.is_symlink()
    cache = (tmp_path / "c.qim.bin").lstat()
    assert stat.S_ISREG(cache.st_mode)
    assert cache.st_nlink == 1
    assert cache.st_uid == os.geteuid()


@pytest.fixture
def folder_shown_under_another_owner(tmp_path):
    """A writable folder whose mount shows every file under one fixed owner,
    as bindfs --force-user, NFS with root squashing, or CIFS, FAT, exFAT and
    sshfs mounted with uid= do."""
    if os.geteuid() != 0:
        pytest.skip("mounting takes root")
    if not os.path.exists("/dev/fuse") or shutil.which("bindfs") is None:
        pytest.skip("needs FUSE and bindfs")
    backing, mounted = tmp_path / "backing", tmp_path / "mounted"
    backing.mkdir()
    mounted.mkdir()
    mounting = subprocess.run(["bindfs", f"--force-user={OTHER_USER}", f"--force-group={OTHER_USER}",
                               str(backing), str(mounted)], capture_output=True, text=True, timeout=60)
    if mounting.returncode != 0:
        pytest.skip(f"this machine cannot mount with bindfs: {mounting.stderr.strip()}")
    try:
        yield mounted
    finally:
        subprocess.run(["umount", str(mounted)], check=True, timeout=60)


def test_the_cook_works_where_the_mount_shows_new_files_under_another_owner(mod, folder_shown_under_another_owner):
    folder = folder_shown_under_another_owner
    source = write(folder / "cfg.qiml", "a = 1\nb = two\n")
    assert source.stat().st_uid == OTHER_USER
    for _ in range(2):
        assert mod.QIM.load(str(source)).to_dict() == {"a": "1", "b": "two"}
    assert sorted(os.listdir(folder)) == ["cfg.qim.bin", "cfg.qiml"]


@pytest.mark.skipif(os.geteuid() != 0, reason="loading as other users takes root")
def test_another_users_failed_cook_leaves_the_owner_able_to_load(mod, world_readable_folder):
    # In a sticky folder nobody may replace daemon's cache, and daemon could
    # not remove a temporary file nobody left there.
    shared = os.path.join(world_readable_folder, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    modules = copy_module_for_others(mod, world_readable_folder)
    source = write(pathlib.Path(shared) / "cfg.qiml", "v = old\n")
    os.chown(source, DAEMON, DAEMON)
    assert load_as(DAEMON, mod, modules, source) == {"v": "old"}

    write(source, "v = new\n")
    os.utime(source, ns=(source.stat().st_atime_ns, source.stat().st_mtime_ns + 10**9))
    outcome = load_as(NOBODY, mod, modules, source)
    assert outcome == {"v": "new"} or "failed to rename cooked cache: Operation not permitted" in outcome
    assert sorted(os.listdir(shared)) == ["cfg.qim.bin", "cfg.qiml"]
    assert load_as(DAEMON, mod, modules, source) == {"v": "new"}
