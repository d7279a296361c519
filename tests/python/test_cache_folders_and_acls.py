"""QIM.load beside other users, where folders and ACLs decide who may read:
a cache holds the values of its source and of every file it imports or
derives from, so no other user may open it, or be served it, unless that user
could read each of those files, the folders on the way to them included.
Root makes the files and loads first; then another user tries. Controls show
that the caches those users may read are still served to them."""
import contextlib
import json
import os
import pathlib
import shutil
import stat
import struct
import subprocess
from typing import NamedTuple

import pytest

from other_users import (NOBODY, ROOT, cache_of, load_as, modules, put, readable_by,  # noqa: F401
                         world_readable_folder)

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="loading as other users takes root")

DAEMON_GROUP = 1  # daemon's group, which nobody is not in
NOGROUP = 65534  # nobody's own group

SECRET_VALUES = {"host": "h", "pw": "hunter2"}


class Setup(NamedTuple):
    source: pathlib.Path  # the path root and the other user load
    cwd: pathlib.Path  # where its imports resolve
    values: dict  # what root's load gives
    secret: str  # text that only a reader of every file may see


def folder_in(parent, name, mode=0o755, group=ROOT):
    path = parent / name
    path.mkdir()
    os.chown(path, ROOT, group)
    path.chmod(mode)  # after mkdir, so that the umask does not narrow it
    return path


def setfacl(*arguments):
    if shutil.which("setfacl") is None:
        pytest.skip("needs setfacl")
    subprocess.run(["setfacl", *map(str, arguments)], check=True)


def app_importing(folder, name):
    return put(folder / "app.qiml", f"@import {name}\nhost = h\n")


# ------------------------------------------------- folders on the way

def import_in_folder(mode, group=ROOT):
    """A public source that imports secrets/db.qiml (0644), where secrets/
    has `mode` and `group`."""
    def make(folder):
        secrets = folder_in(folder, "secrets", mode, group)
        put(secrets / "db.qiml", "pw = hunter2\n")
        return Setup(app_importing(folder, "secrets/db.qiml"), folder, SECRET_VALUES, "hunter2")
    return make


def import_two_folders_down(folder):
    b = folder_in(folder_in(folder, "a", 0o700), "b")
    put(b / "db.qiml", "pw = hunter2\n")
    return Setup(app_importing(folder, "a/b/db.qiml"), folder, SECRET_VALUES, "hunter2")


def private_db(folder):
    private = folder_in(folder, "private", 0o700)
    put(private / "db.qiml", "pw = hunter2\n")
    return private


def import_through_file_link_into_private_folder(folder):
    (folder / "db.qiml").symlink_to(private_db(folder) / "db.qiml")
    return Setup(app_importing(folder, "db.qiml"), folder, SECRET_VALUES, "hunter2")


def import_through_folder_link_into_private_folder(folder):
    (folder / "secrets").symlink_to(private_db(folder))
    return Setup(app_importing(folder, "secrets/db.qiml"), folder, SECRET_VALUES, "hunter2")


def derive_from_private_folder(folder):
    # The derived schema's optional field is in the values: its name is the secret.
    secrets = folder_in(folder, "secrets", 0o700)
    put(secrets / "base.qiml", "@schema S { name: string, vault_key_hunter2*: string }\n")
    source = put(folder / "app.qiml", "@derive secrets/base.qiml::S\nname = web\n")
    return Setup(source, folder, {"name": "web", "vault_key_hunter2": '""'}, "vault_key_hunter2")


def source_through_link_into_private_folder(folder):
    # Loaded as pub/app.qiml, so the cache is pub/app.qim.bin, beside the link.
    private = folder_in(folder, "private", 0o700)
    put(private / "app.qiml", "token = s3cr3t\n")
    public = folder_in(folder, "pub")
    (public / "app.qiml").symlink_to(private / "app.qiml")
    return Setup(public / "app.qiml", public, {"token": "s3cr3t"}, "s3cr3t")


# ------------------------------------------------------ ACLs on files

def import_with_acl(*entry):
    """A public source that imports secret.qiml, 0644 but for `entry`."""
    def make(folder):
        secret = put(folder / "secret.qiml", "pw = hunter2\n")
        setfacl("-m", *entry, secret)
        assert stat.S_IMODE(secret.stat().st_mode) == 0o644
        return Setup(app_importing(folder, "secret.qiml"), folder, SECRET_VALUES, "hunter2")
    return make


def source_hidden_from_nobody_by_acl(folder):
    source = put(folder / "app.qiml", "token = s3cr3t\n")
    setfacl("-m", "u:nobody:---", source)
    return Setup(source, folder, {"token": "s3cr3t"}, "s3cr3t")


def import_granted_to_daemon_alone(folder):
    # The mask shows in the group bits: the import looks readable by its
    # group, nobody's, as the source is, though only daemon may read it.
    secret = put(folder / "secret.qiml", "pw = hunter2\n", 0o600, group=NOGROUP)
    setfacl("-m", "u:daemon:r", secret)
    assert stat.S_IMODE(secret.stat().st_mode) == 0o640
    source = put(folder / "app.qiml", "@import secret.qiml\nhost = h\n", 0o640, group=NOGROUP)
    return Setup(source, folder, SECRET_VALUES, "hunter2")


def folder_default_acl_for_nobody(folder):
    # Only the folder's default ACL could give nobody the new cache: the
    # files' own inherited entries are removed. Both files readable by root's
    # group make a cache the group may read, so its mask would let nobody's
    # inherited entry through.
    shared = folder_in(folder, "defaults")
    setfacl("-d", "-m", "u:nobody:rx", shared)
    secret = put(shared / "secret.qiml", "pw = hunter2\n", 0o640)
    source = put(shared / "app.qiml", "@import secret.qiml\nhost = h\n", 0o640)
    setfacl("-b", secret, source)
    return Setup(source, shared, SECRET_VALUES, "hunter2")


# ------------------------------------------------------------ controls

def public_files_in_public_folders(folder):
    common = folder_in(folder, "common")
    put(common / "db.qiml", "pw = public\n")
    put(folder / "base.qiml", "level = info\n")
    source = put(folder / "app.qiml", "@import base.qiml\n@import common/db.qiml\nhost = h\n")
    return Setup(source, folder, {"host": "h", "level": "info", "pw": "public"}, "")


def public_files_in_private_folder(folder):
    private = folder_in(folder, "private", 0o700)
    put(private / "base.qiml", "pw = hunter2\n")
    return Setup(app_importing(private, "base.qiml"), private, SECRET_VALUES, "hunter2")


def group_files_in_group_folder(folder):
    team = folder_in(folder, "team", 0o750, group=NOGROUP)
    put(team / "base.qiml", "pw = team\n", 0o640, group=NOGROUP)
    source = put(team / "app.qiml", "@import base.qiml\nhost = h\n", 0o640, group=NOGROUP)
    return Setup(source, team, {"host": "h", "pw": "team"}, "")


HIDDEN, SERVED = "hidden", "served"

CASES = [
    pytest.param(import_in_folder(0o700), HIDDEN, None, id="import in a 0700 folder"),
    pytest.param(import_in_folder(0o710), HIDDEN, None, id="import in a 0710 folder"),
    pytest.param(import_in_folder(0o750, DAEMON_GROUP), HIDDEN, None, id="import in a 0750 folder of another group"),
    pytest.param(import_two_folders_down, HIDDEN, None, id="import under a 0700 folder two down"),
    pytest.param(import_through_file_link_into_private_folder, HIDDEN, None, id="import linked into a 0700 folder"),
    pytest.param(import_through_folder_link_into_private_folder, HIDDEN, None, id="import through a folder link"),
    pytest.param(derive_from_private_folder, HIDDEN, None, id="derive from a 0700 folder"),
    pytest.param(source_through_link_into_private_folder, HIDDEN, None, id="source linked into a 0700 folder"),
    pytest.param(import_with_acl("u:nobody:---"), HIDDEN, None, id="import ACL denies nobody"),
    pytest.param(source_hidden_from_nobody_by_acl, HIDDEN, None, id="source ACL denies nobody"),
    pytest.param(import_with_acl("g:nogroup:---"), HIDDEN, None, id="import ACL denies nogroup"),
    pytest.param(import_granted_to_daemon_alone, HIDDEN, None, id="import ACL grants daemon alone"),
    pytest.param(folder_default_acl_for_nobody, HIDDEN, None, id="folder default ACL names nobody"),
    # Controls, which hold today as well.
    pytest.param(public_files_in_public_folders, SERVED, 0o644, id="all public"),
    # The folders the cache's own path passes through guard it as they
    # guard the files: they do not narrow it.
    pytest.param(public_files_in_private_folder, HIDDEN, 0o644, id="all in one 0700 folder"),
    pytest.param(group_files_in_group_folder, SERVED, 0o640, id="group folder, group files"),
]


# Tags and layout of system.posix_acl_access (linux/posix_acl_xattr.h).
ACL_HEADER = struct.Struct("<I")
ACL_ENTRY = struct.Struct("<HHI")
ACL_USER, ACL_GROUP, ACL_MASK = 0x02, 0x08, 0x10


def named_acl_grants(path):
    """The named user and group entries of `path`'s access ACL that grant
    anything once the mask applies, as (tag, id, permissions)."""
    try:
        acl = os.getxattr(path, "system.posix_acl_access")
    except OSError:
        return []
    entries = [ACL_ENTRY.unpack_from(acl, offset) for offset in range(ACL_HEADER.size, len(acl), ACL_ENTRY.size)]
    mask = next((perm for tag, perm, _ in entries if tag == ACL_MASK), 0o7)
    return [(tag, ident, perm & mask) for tag, perm, ident in entries
            if tag in (ACL_USER, ACL_GROUP) and perm & mask]


def load(mod, setup):
    """Root's values; the document is let go at once, so that no mapping of
    the cache outlives the call."""
    with contextlib.chdir(setup.cwd):
        previous = os.umask(0o022)
        try:
            return mod.QIM.load(str(setup.source)).to_dict()
        finally:
            os.umask(previous)


def identity(path):
    info = path.stat()
    return info.st_ino, info.st_mtime_ns


@pytest.fixture
def folder(world_readable_folder):
    """Root's folder, which others may enter but not write."""
    return folder_in(pathlib.Path(world_readable_folder), "configs")


@pytest.mark.parametrize("make, nobody_gets, cache_mode", CASES)
def test_a_cache_is_read_only_by_those_who_may_read_every_file_and_folder_behind_it(
        mod, modules, folder, make, nobody_gets, cache_mode):
    setup = make(folder)
    assert load(mod, setup) == setup.values
    cache = cache_of(setup.source)
    made = identity(cache)
    if cache_mode is not None:
        assert stat.S_IMODE(cache.stat().st_mode) == cache_mode

    outcome = load_as(NOBODY, mod, modules, setup.source, cwd=setup.cwd)
    if nobody_gets == SERVED:
        assert outcome == setup.values
        assert identity(cache) == made  # nobody cannot write here: served, not compiled
    else:
        assert not readable_by(NOBODY, cache), f"nobody may open the cache (mode {oct(cache.stat().st_mode)})"
        assert isinstance(outcome, str) or setup.secret not in json.dumps(outcome), f"nobody was given {outcome}"
    assert named_acl_grants(cache) == [], "the cache's ACL gives more than its mode"

    # Root's own later load is still served from the cache it made.
    assert load(mod, setup) == setup.values
    assert identity(cache) == made
