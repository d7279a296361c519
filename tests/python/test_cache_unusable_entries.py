"""QIM.load by a user who may read a source and its imports, in a folder that
user may not write, where the entry at the cache's path (or at its temporary
path) cannot serve them: the load compiles the source for itself, gives the
values and writes nothing. Where no cache stands, or a cache they may read
is stale, such a load still fails as before."""
import contextlib
import json
import os
import pathlib
import random
import stat
import subprocess

import pytest

from file_systems import require
from other_users import (DAEMON, NOBODY, cache_of, copy_module_for_others, load_as, put,  # noqa: F401
                         running_as, temp_of, world_readable_folder)

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="loading as other users takes root")

SERVICE = NOBODY  # reads the sources below, writes none of their folders
VALUES = {"a": "1", "b": "two"}
TEXT = "a = 1\nb = two\n"
NO_TEMP_FILE = "failed to create temp file: Permission denied"


@pytest.fixture
def base(world_readable_folder):
    return pathlib.Path(world_readable_folder)


@pytest.fixture
def modules(mod, base):
    return copy_module_for_others(mod, base)


def subfolder(base, name, mode=0o755):
    path = base / name
    path.mkdir()
    path.chmod(mode)
    return path


def load_as_root(mod, source):
    """Root's own load, imports resolved in the source's folder; the document
    is let go at once, so that no mapping of the cache outlives the call."""
    with contextlib.chdir(source.parent):
        try:
            return mod.QIM.load(str(source)).to_dict()
        except RuntimeError as error:
            return str(error)


def tree_state(base):
    """Every entry under `base` but the module copy, as lstat sees it: what a
    load that writes nothing leaves as it was (a folder's times move with
    any entry made or removed in it, even for a moment)."""
    state = {}
    for folder, names, files in os.walk(base):
        names[:] = [name for name in names if name != "modules"]
        for name in [".", *names, *files]:
            path = os.path.normpath(os.path.join(folder, name))
            info = os.lstat(path)
            state[os.path.relpath(path, base)] = (info.st_ino, info.st_mode, info.st_uid, info.st_gid,
                                                  info.st_size, info.st_mtime_ns, info.st_ctime_ns)
    return state


# ----------------------------------------------- entries that cannot serve
#
# Each makes, under `base`, a source the service may read, beside an entry at
# the cache's path (or the temporary path) that cannot serve the service, in
# a folder the service may not write (or may not clear); gives the source and
# its values.

def cache_left_private_by_a_later_chmod(mod, base):
    folder = subfolder(base, "configs")
    source = put(folder / "w.qiml", TEXT, 0o600)
    assert load_as_root(mod, source) == VALUES
    assert stat.S_IMODE(cache_of(source).stat().st_mode) == 0o600
    source.chmod(0o644)
    return source, VALUES


def cache_left_private_by_a_later_chmod_and_touch(mod, base):
    source, values = cache_left_private_by_a_later_chmod(mod, base)
    os.utime(source)
    return source, values


def import_of_the_service_group(folder):
    put(folder / "secret.qiml", "pw = hunter2\n", 0o640, group=NOBODY)
    return put(folder / "cfg.qiml", "@import secret.qiml\nhost = h\n", 0o644)


def cache_private_for_an_import_of_another_group(mod, base):
    source = import_of_the_service_group(subfolder(base, "configs"))
    values = {"host": "h", "pw": "hunter2"}
    assert load_as_root(mod, source) == values
    assert stat.S_IMODE(cache_of(source).stat().st_mode) & 0o077 == 0
    return source, values


def source_granted_by_an_acl(mod, base):
    require("setfacl")
    source = put(subfolder(base, "configs") / "w.qiml", TEXT, 0o600)
    granting = subprocess.run(["setfacl", "-m", f"u:{SERVICE}:r", str(source)], capture_output=True, text=True)
    if granting.returncode != 0:
        pytest.skip(f"no ACLs here: {granting.stderr.strip()}")
    assert load_as_root(mod, source) == VALUES
    return source, VALUES


def cache_made_0644_beside_a_group_source(mod, base):
    # As earlier versions made caches: readable by all.
    source = put(subfolder(base, "configs") / "w.qiml", TEXT, 0o640, group=NOBODY)
    assert load_as_root(mod, source) == VALUES
    cache_of(source).chmod(0o644)
    return source, VALUES


def link_farm(mod, base):
    """A shipped tree with its cache, and root's links to both in a farm, as
    GNU stow makes them."""
    tree = subfolder(base, "tree")
    shipped = put(tree / "cfg.qiml", TEXT, 0o644)
    assert load_as_root(mod, shipped) == VALUES
    assert stat.S_ISREG(cache_of(shipped).lstat().st_mode)
    farm = subfolder(base, "farm")
    source = farm / "cfg.qiml"
    source.symlink_to("../tree/cfg.qiml")
    cache_of(source).symlink_to("../tree/cfg.qim.bin")
    return source, VALUES


def owners_leftover_temporary_file_in_a_sticky_folder(mod, base):
    # As a cook killed after it gave its file its final mode leaves it:
    # nobody holds its lock, and only its owner (or root) may remove it.
    shared = subfolder(base, "shared", 0o1777)
    source = put(shared / "cfg.qiml", TEXT, 0o644, owner=DAEMON)
    put(temp_of(source), "partial", 0o644, owner=DAEMON)
    return source, VALUES


UNUSABLE_ENTRIES = [
    pytest.param(cache_left_private_by_a_later_chmod, id="cache 0600, source chmod 644 after"),
    pytest.param(cache_left_private_by_a_later_chmod_and_touch, id="cache 0600, source chmod 644 and touched"),
    pytest.param(cache_private_for_an_import_of_another_group, id="cache 0600, import of the service's group"),
    pytest.param(source_granted_by_an_acl, id="source 0600 with an ACL grant"),
    pytest.param(cache_made_0644_beside_a_group_source, id="cache chmod 644, source 0640 of the service's group"),
    pytest.param(link_farm, id="cache path a link into a shipped tree"),
    pytest.param(owners_leftover_temporary_file_in_a_sticky_folder, id="owner's leftover temporary file, sticky"),
]


@pytest.mark.parametrize("make", UNUSABLE_ENTRIES)
def test_a_reader_gets_the_values_where_the_cache_cannot_serve_them(mod, modules, base, make):
    source, values = make(mod, base)
    before = tree_state(base)
    for _ in range(3):
        assert load_as(SERVICE, mod, modules, source, cwd=source.parent) == values
    assert tree_state(base) == before


def test_a_cache_of_private_values_still_gives_them_to_no_other_user(mod, modules, base):
    # Daemon may read the source but not its import, of nobody's group.
    source, _ = cache_private_for_an_import_of_another_group(mod, base)
    before = tree_state(base)
    for _ in range(2):
        outcome = load_as(DAEMON, mod, modules, source, cwd=source.parent)
        assert isinstance(outcome, str) and "hunter2" not in outcome, outcome
    assert tree_state(base) == before


def test_roots_load_through_a_link_farm_serves_the_shipped_cache(mod, base):
    source, values = link_farm(mod, base)
    before = tree_state(base)
    for _ in range(2):
        assert load_as_root(mod, source) == values
    assert cache_of(source).is_symlink()
    assert tree_state(base) == before


# ------------------------------------------------------------ controls
#
# Where nothing stands at the cache's path, or a cache the service may read
# is of an older version, the service's load has nothing to fall back on in
# a folder it may not write, and fails as it always has.

def no_cache(mod, base):
    return put(subfolder(base, "configs") / "w.qiml", TEXT, 0o644)


def stale_readable_cache(mod, base):
    source = put(subfolder(base, "configs") / "w.qiml", TEXT, 0o644)
    assert load_as_root(mod, source) == VALUES
    assert stat.S_IMODE(cache_of(source).stat().st_mode) == 0o644
    put(source, TEXT + "c = three\n", 0o644)
    return source


@pytest.mark.parametrize("make", [no_cache, stale_readable_cache], ids=["no cache", "stale cache readable by all"])
def test_a_reader_with_no_cache_to_use_still_fails_where_it_may_not_write(mod, modules, base, make):
    source = make(mod, base)
    before = tree_state(base)
    outcome = load_as(SERVICE, mod, modules, source, cwd=source.parent)
    assert isinstance(outcome, str) and NO_TEMP_FILE in outcome, outcome
    assert tree_state(base) == before


# ------------------------------------------- the owner's cooks killed
#
# The owner's loads of a big source in a sticky folder, each killed at a
# random moment of its cook, leave any of: nothing, their temporary file
# still private, that file with its final mode, or the cache. The service's
# load after each gets the values.

BIG_TEXT = "".join(f"key{i} = value {i}\n" for i in range(20_000))
BIG_SAMPLE = {"key0": "value 0", "key19999": "value 19999"}

# Forks a load for each moment it is given, kills it that many seconds after
# the fork unless it is done, and prints how long it ran. A fork of a process
# that has imported the module starts a cook within a millisecond, and the
# killed child's pid cannot be reused before its parent waits for it.
COOKS_KILLED = """
import os, select, signal, sys, time, {module} as m
print("ready", flush=True)
for line in sys.stdin:
    moment = float(line)
    start = time.monotonic()
    child = os.fork()
    if child == 0:
        try:
            m.QIM.load({source!r})
        finally:
            os._exit(0)
    ended = os.pidfd_open(child)
    if not select.select([ended], [], [], moment)[0]:
        os.kill(child, signal.SIGKILL)
    os.close(ended)
    os.waitpid(child, 0)
    print(time.monotonic() - start, flush=True)
"""

# Loads the source for each line it is given; prints the sample or the error.
LOADS = """
import json, sys, {module} as m
print("ready", flush=True)
for line in sys.stdin:
    try:
        document = m.QIM.load({source!r}).to_dict()
        print(json.dumps({{key: document.get(key) for key in {keys!r}}}), flush=True)
    except RuntimeError as error:
        print(json.dumps(str(error)), flush=True)
"""


@contextlib.contextmanager
def serving(user, code, modules, cwd):
    """`code` running as `user`, once it has printed "ready"; gives a call
    that writes it a line and reads the line it answers."""
    with running_as(user, code, cwd, modules=modules) as process:
        def ask(line):
            process.stdin.write(f"{line}\n")
            process.stdin.flush()
            answer = process.stdout.readline()
            assert answer, process.stderr.read()
            return json.loads(answer)

        yield ask


KILLS = 48


def test_the_service_gets_the_values_after_each_of_the_owners_cooks_is_killed(mod, modules, base):
    shared = subfolder(base, "shared", 0o1777)
    source = put(shared / "big.qiml", BIG_TEXT, 0o644, owner=DAEMON)
    cache = cache_of(source)
    cooks = COOKS_KILLED.format(module=mod.__name__, source=str(source))
    loads = LOADS.format(module=mod.__name__, source=str(source), keys=list(BIG_SAMPLE))
    with serving(DAEMON, cooks, modules, shared) as cook, serving(SERVICE, loads, modules, shared) as load:
        cook(60)  # a whole cook, which warms the page cache
        cache.unlink()
        span = cook(60)
        # One random moment in each of KILLS equal slices of a little more
        # than a whole cook, so that every part of it gets its kills, the
        # short one between the file's final mode and its rename among them.
        moments = [(slice + random.random()) * 1.25 * span / KILLS for slice in range(KILLS)]
        random.shuffle(moments)
        for moment in moments:
            cache.unlink(missing_ok=True)
            cook(moment)
            assert load("go") == BIG_SAMPLE, f"killed {moment * 1000:.1f} ms into a cook of {span * 1000:.1f} ms"
