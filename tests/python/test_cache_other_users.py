"""QIM.load beside other users: a cache shows no one what its source and its
imports hide, and nothing another user puts at the cache's paths decides,
blocks or fails a load."""
import concurrent.futures
import contextlib
import ctypes
import errno
import os
import pathlib
import stat
import struct
import subprocess
import time

import pytest

from other_users import (DAEMON, NOBODY, ROOT, cache_of, load_as, modules, put, readable_by,  # noqa: F401
                         run_python_as, running_as, temp_of, world_readable_folder)
from qim_helpers import write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="loading as other users takes root")

RECORD = "user.qiml.source"


@contextlib.contextmanager
def umask(mask):
    previous = os.umask(mask)
    try:
        yield
    finally:
        os.umask(previous)


def load(mod, source, mask=0o022):
    """The values root's own load gives under `mask`, or the text of its
    RuntimeError. The document is let go at once, so that no mapping of the
    cache outlives the call."""
    with umask(mask):
        try:
            return mod.QIM.load(str(source)).to_dict()
        except RuntimeError as error:
            return str(error)


def as_user(user, code, cwd="/"):
    """Runs `code` as `user`; fails the test when it fails."""
    done = run_python_as(user, code, cwd=cwd)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.fixture
def folder(world_readable_folder):
    """Root's folder, which others may enter but not write."""
    path = pathlib.Path(world_readable_folder) / "configs"
    path.mkdir()
    path.chmod(0o755)
    return path


@pytest.fixture
def sticky_folder(world_readable_folder):
    """A folder everyone may write, where only an entry's owner (or root)
    may remove or replace it, as /tmp."""
    path = pathlib.Path(world_readable_folder) / "shared"
    path.mkdir()
    path.chmod(0o1777)
    return path


# ------------------------------------------------------------- who may read
#
# Root loads a source in its folder; then nobody (of group nogroup) loads it
# by its absolute path from the same working directory.

def private_import(folder):
    put(folder / "secret.qiml", "pw = hunter2\n", 0o600)
    return put(folder / "app.qiml", "@import secret.qiml\nhost = h\n", 0o644)


def private_source(folder):
    return put(folder / "private.qiml", "token = s3cr3t\n", 0o600)


def public_source_and_import(folder):
    put(folder / "base.qiml", "pw = public\n", 0o644)
    return put(folder / "app.qiml", "@import base.qiml\nhost = h\n", 0o644)


def source_and_import_of_nobodys_group(folder):
    put(folder / "base.qiml", "pw = team\n", 0o640, group=NOBODY)
    return put(folder / "app.qiml", "@import base.qiml\nhost = h\n", 0o640, group=NOBODY)


READ_CASES = [
    # A public source whose cache holds the values of a private import.
    pytest.param(private_import, None, {"host": "h", "pw": "hunter2"}, False, id="private import"),
    pytest.param(private_source, None, {"token": "s3cr3t"}, False, id="private source"),
    # A cache readable by all beside a private source, as earlier versions
    # made them.
    pytest.param(private_source, 0o644, {"token": "s3cr3t"}, False, id="private source, cache made 0644"),
    # Controls: those who may read the source and its import are served the
    # cache (nobody cannot write the folder, so a value means it was served).
    pytest.param(public_source_and_import, None, {"host": "h", "pw": "public"}, True, id="all may read"),
    pytest.param(source_and_import_of_nobodys_group, None, {"host": "h", "pw": "team"}, True, id="group may read"),
]


@pytest.mark.parametrize("make_source, cache_mode, values, nobody_may_read", READ_CASES)
def test_a_cache_is_read_only_by_those_who_may_read_its_source_and_imports(
        mod, modules, folder, monkeypatch, make_source, cache_mode, values, nobody_may_read):
    monkeypatch.chdir(folder)  # imports resolve against the working directory
    source = make_source(folder)
    assert load(mod, source) == values
    cache = cache_of(source)
    if cache_mode is not None:
        cache.chmod(cache_mode)
    served = cache.stat().st_ino

    outcome = load_as(NOBODY, mod, modules, source, cwd=folder)
    if nobody_may_read:
        assert outcome == values
        assert cache.stat().st_ino == served
    else:
        assert isinstance(outcome, str), f"nobody was given {outcome}"
        if cache_mode is None:
            assert not readable_by(NOBODY, cache), oct(cache.stat().st_mode)


def reader_waits(fifo):
    """Whether a process has the FIFO open for reading: then it opens for
    writing at once (and the descriptor is given)."""
    try:
        return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as error:
        if error.errno != errno.ENXIO:
            raise
        return None


def test_the_temporary_file_is_private_while_the_cook_reads_a_private_import(mod, modules, folder):
    # The cook holds its temporary file while it reads the imports, here a
    # FIFO of root's that it waits on: a file another user could open then
    # would hand them the bytes written next, or let them write the cache.
    fifo = folder / "secret.fifo"
    os.mkfifo(fifo, 0o600)
    source = put(folder / "app.qiml", "@import secret.fifo\nhost = h\n", 0o644)
    temp = temp_of(source)
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        loading = pool.submit(load_as, ROOT, mod, modules, source, cwd=folder, umask=0o002)
        deadline = time.monotonic() + 30
        while (writer := reader_waits(fifo)) is None:
            assert time.monotonic() < deadline and not loading.done(), "the load never read the FIFO"
            time.sleep(0.01)
        try:
            mode_while_read = stat.S_IMODE(temp.stat().st_mode) if temp.exists() else None
            nobody_could_open = readable_by(NOBODY, temp) if temp.exists() else False
            os.write(writer, b"pw = hunter2\n")
        finally:
            os.close(writer)
        assert loading.result(timeout=60) == {"host": "h", "pw": "hunter2"}
    assert mode_while_read is None or mode_while_read & 0o077 == 0, oct(mode_while_read)
    assert not nobody_could_open
    assert stat.S_IMODE(cache_of(source).stat().st_mode) & 0o077 == 0


# ------------------------------------------------------------ who may write

@pytest.mark.parametrize("mask, source_mode", [(0o002, 0o644), (0o002, 0o664), (0o000, 0o666)],
                         ids=["umask 002, source 0644", "umask 002, source 0664", "umask 000, source 0666"])
def test_no_cache_is_writable_by_anyone_but_its_owner(mod, tmp_path, mask, source_mode):
    source = put(tmp_path / "cfg.qiml", "a = 1\n", source_mode)
    assert load(mod, source, mask) == {"a": "1"}
    mode = stat.S_IMODE(cache_of(source).stat().st_mode)
    assert mode & 0o022 == 0, oct(mode)
    assert mode & ~(source_mode | 0o600) == 0, oct(mode)


def test_a_cache_others_could_write_is_not_served(mod, folder, tmp_path):
    source = put(folder / "cfg.qiml", "role = user\n", 0o644)
    assert load(mod, source, 0o002) == {"role": "user"}
    # A cache as umask 002 left them, of nobody's group: nobody may read the
    # folder and the source, and write the cache, in place.
    cache = cache_of(source)
    os.chown(cache, ROOT, NOBODY)
    cache.chmod(0o664)
    other = write(tmp_path / "other.qiml", "role = admin\n")
    assert load(mod, other) == {"role": "admin"}
    other_bytes = cache_of(other).read_bytes()
    as_user(NOBODY, f"with open({str(cache)!r}, 'r+b') as cache:\n"
                    f"    cache.truncate(0)\n"
                    f"    cache.write({other_bytes!r})\n")
    assert load(mod, source) == {"role": "user"}


# ------------------------------------------------------- caches put in place
#
# In a folder all may write, nobody puts a cache of its own at the victim's
# cache path before the victim's first load: the compiled bytes of nobody's
# own document, given the source's time, and perhaps a record that describes
# the source (all of it visible to stat), with any digest, confirmed.

PLANT = """
import os, shutil
source = os.stat("victim.qiml")
shutil.copy("evil.qim.bin", "victim.qim.bin")
os.utime("victim.qim.bin", ns=(source.st_atime_ns, source.st_mtime_ns))
if {forge}:
    record = (f"1 {{source.st_dev}} {{source.st_ino}} {{source.st_size}} "
              f"{{source.st_mtime_ns // 10**9}} {{source.st_mtime_ns % 10**9}} "
              f"{{source.st_ctime_ns // 10**9}} {{source.st_ctime_ns % 10**9}} 0123456789abcdef 1")
    os.setxattr("victim.qim.bin", {record_name!r}, record.encode())
"""

PLANT_CASES = [
    pytest.param(ROOT, 0o644, False, id="root, by time"),
    pytest.param(ROOT, 0o644, True, id="root, forged record"),
    pytest.param(ROOT, 0o600, True, id="root, forged record, source nobody cannot read"),
    pytest.param(DAEMON, 0o644, False, id="daemon, by time"),
    pytest.param(DAEMON, 0o600, True, id="daemon, forged record, source nobody cannot read"),
]


@pytest.mark.parametrize("victim, source_mode, forge", PLANT_CASES)
def test_a_cache_another_user_put_in_place_is_never_served(mod, modules, sticky_folder, victim, source_mode, forge):
    source = put(sticky_folder / "victim.qiml", "role = user\n", source_mode, owner=victim)
    evil = put(sticky_folder / "evil.qiml", "role = admin\n", 0o644, owner=NOBODY)
    assert load_as(NOBODY, mod, modules, evil) == {"role": "admin"}
    as_user(NOBODY, PLANT.format(forge=forge, record_name=RECORD), cwd=sticky_folder)
    assert cache_of(source).stat().st_uid == NOBODY

    for _ in range(2):
        if victim == ROOT:
            assert load(mod, source) == {"role": "user"}
        else:
            assert load_as(victim, mod, modules, source) == {"role": "user"}


# --------------------------------------------------- entries in the way
#
# Another user's entry at the temporary path, or another user's cache, stands
# where the owner's load would put its cache: the load then compiles the
# source for itself.

HOLD_LOCKED = """
import fcntl, os, time
fd = os.open("c.qim.qim.bin.tmp", os.O_CREAT | os.O_RDWR, 0o644)
fcntl.flock(fd, fcntl.LOCK_EX)
print("ready", flush=True)
time.sleep(600)
"""


def test_a_temporary_file_another_user_keeps_locked_does_not_hold_up_a_load(mod, modules, sticky_folder):
    source = put(sticky_folder / "c.qiml", "a = 1\nb = two\n")
    with running_as(NOBODY, HOLD_LOCKED, sticky_folder):
        assert temp_of(source).stat().st_uid == NOBODY
        try:
            # Far above a load's own time: a load that waits on the lock
            # waits as long as nobody holds it.
            outcome = load_as(ROOT, mod, modules, source, umask=0o022, timeout=30)
        except subprocess.TimeoutExpired:
            pytest.fail("root's load was still waiting for nobody's lock after 30 s")
    assert outcome == {"a": "1", "b": "two"}


FOREIGN_ENTRIES = {
    "regular file": "open('cfg.qim.qim.bin.tmp', 'w').close()",
    "dangling link": "os.symlink('absent', 'cfg.qim.qim.bin.tmp')",
    "FIFO": "os.mkfifo('cfg.qim.qim.bin.tmp')",
    "folder": "os.mkdir('cfg.qim.qim.bin.tmp')",
}


@pytest.mark.parametrize("plant", list(FOREIGN_ENTRIES.values()), ids=list(FOREIGN_ENTRIES))
def test_another_users_entry_at_the_temporary_path_fails_no_load(mod, modules, sticky_folder, plant):
    source = put(sticky_folder / "cfg.qiml", "a = 1\nb = two\n", owner=DAEMON)
    as_user(NOBODY, f"import os\n{plant}\n", cwd=sticky_folder)
    for _ in range(2):
        assert load_as(DAEMON, mod, modules, source) == {"a": "1", "b": "two"}
    # Nobody's entry stays (daemon may not remove it), and no file of daemon's is left behind.
    assert set(os.listdir(sticky_folder)) <= {"cfg.qiml", "cfg.qim.bin", "cfg.qim.qim.bin.tmp"}
    assert temp_of(source).lstat().st_uid == NOBODY


RECREATE_LINK = """
import os
print("ready", flush=True)
while True:
    try:
        os.symlink("absent", "c.qim.qim.bin.tmp")
    except FileExistsError:
        pass
"""


def test_a_link_another_user_keeps_putting_at_the_temporary_path_fails_no_load(mod, sticky_folder):
    source = put(sticky_folder / "c.qiml", "a = 1\nb = two\n")
    cache = cache_of(source)
    failures = []
    with running_as(NOBODY, RECREATE_LINK, sticky_folder):
        for _ in range(100):
            # Each load cooks, so each one meets the link.
            if cache.exists():
                cache.unlink()
            outcome = load(mod, source)
            if outcome != {"a": "1", "b": "two"}:
                failures.append(outcome)
    assert not failures, f"{len(failures)} of 100 loads failed, the first with {failures[0]!r}"


def test_another_users_cache_of_an_older_version_does_not_lock_the_owner_out(mod, modules, sticky_folder):
    source = put(sticky_folder / "cfg.qiml", "v = one\n", owner=DAEMON)
    assert load_as(NOBODY, mod, modules, source) == {"v": "one"}
    assert cache_of(source).stat().st_uid == NOBODY
    write(source, "v = two\n")  # daemon's edit: the file stays daemon's
    for _ in range(3):
        assert load_as(DAEMON, mod, modules, source) == {"v": "two"}


# --------------------------------------------------- links at the cache path

IN_OPEN = 0x20
EVENT_HEADER = struct.Struct("iIII")  # wd, mask, cookie, length of the name that follows


@contextlib.contextmanager
def opens_of(path):
    """Counts the opens of the file `path` names (through inotify): gives a
    function that tells how many were seen so far."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        raise OSError(ctypes.get_errno(), "inotify_init1")
    seen = 0

    def count():
        nonlocal seen
        while True:
            try:
                events = os.read(fd, 4096)
            except BlockingIOError:
                return seen
            offset = 0
            while offset < len(events):
                _, mask, _, name_length = EVENT_HEADER.unpack_from(events, offset)
                seen += bool(mask & IN_OPEN)
                offset += EVENT_HEADER.size + name_length

    try:
        if libc.inotify_add_watch(fd, os.fsencode(path), IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), f"inotify_add_watch {path}")
        yield count
    finally:
        os.close(fd)


def device_node(folder):
    # /dev/null's numbers, made here: reading it gives nothing.
    null = os.stat("/dev/null").st_rdev
    path = folder / "null"
    os.mknod(path, 0o666 | stat.S_IFCHR, null)
    return path


def regular_file(folder):
    return write(folder / "elsewhere.bin", "not a cache")


LINK_CASES = [
    # Only a regular file is ever opened, whoever made the link.
    pytest.param(device_node, ROOT, False, id="device, root's link"),
    # Another user's link is never followed: it could lead anywhere.
    pytest.param(regular_file, NOBODY, False, id="file, nobody's link"),
    # The source owner's link may lead to a cache (a link farm), so what it
    # names is opened, and judged stale, never written.
    pytest.param(regular_file, ROOT, True, id="file, root's link"),
]


@pytest.mark.parametrize("make_target, link_owner, may_open", LINK_CASES)
def test_no_load_opens_what_a_link_at_the_cache_path_names(mod, tmp_path, make_target, link_owner, may_open):
    source = write(tmp_path / "cfg.qiml", "a = 1\n")
    target = make_target(tmp_path)
    # A day older than the source, so that it is never fresh by its time.
    day_before = source.stat().st_mtime_ns - 86_400 * 10**9
    os.utime(target, ns=(day_before, day_before))
    cache = cache_of(source)
    cache.symlink_to(target)
    os.lchown(cache, link_owner, link_owner)
    with opens_of(target) as opens:
        assert load(mod, source) == {"a": "1"}
        opened_by_load = opens()
        with open(target, "rb"):  # the watch sees an open
            pass
        assert opens() == opened_by_load + 1
    assert may_open or opened_by_load == 0
    assert stat.S_ISREG(cache.lstat().st_mode)
    if make_target is regular_file:
        assert target.read_text() == "not a cache"


def test_a_link_at_the_cache_path_to_the_source_itself_is_not_served(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", "a = 1\nb = two\n")
    cache = cache_of(source)
    cache.symlink_to(source.name)  # the source's own time: fresh by time
    for _ in range(2):
        assert load(mod, source) == {"a": "1", "b": "two"}
    assert source.read_text() == "a = 1\nb = two\n"
    assert os.listxattr(source) == []
    assert stat.S_ISREG(cache.lstat().st_mode)
