"""A process that loaded a document whose cache another user owns keeps its
values whatever that user then does to the cache file in place: truncates it,
or copies other bytes over it as `cp` does over a file that exists. A service
run as root loads a config from a user's folder; the user must not be able to
kill it, or change what it already read, by rewriting their own cache."""
import json
import os
import pathlib
import signal
import subprocess
import sys

import pytest

from other_users import DAEMON, cache_of, load_as, modules, world_readable_folder  # noqa: F401
from qim_helpers import child_environment, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="loading as another user takes root")

# A cache of many pages, so that one cut short leaves some of its mapping
# past the end of the file.
KEYS = 2000
VALUES = {f"k{i}": f"v{i}" for i in range(KEYS)}

# Loads the source, tells whether its cache is mapped, waits for a line, then
# looks its values up again.
ROOT_SIDE = """
import json, sys, {module} as module
document = module.QIM.load({source!r})
with open("/proc/self/maps") as maps:
    mapped = any(line.split()[-1] == {cache!r} for line in maps if len(line.split()) > 5)
print(json.dumps(mapped), flush=True)
sys.stdin.readline()
print(json.dumps({{"first": document.get("k0"), "last": document.get({last!r}), "all": document.to_dict()}}))
"""

LOOKED_UP = {"first": "v0", "last": f"v{KEYS - 1}", "all": VALUES}


def text_of(values):
    return "".join(f"{key} = {value}\n" for key, value in values.items())


def looked_up_after(mod, source, change):
    """Root loads `source` in a process of its own and keeps the document;
    then `change` runs, and the process looks the values up again. Gives
    whether the process had the cache mapped, how it ended, the values and
    its error output."""
    code = ROOT_SIDE.format(module=mod.__name__, source=str(source), cache=str(cache_of(source)),
                            last=f"k{KEYS - 1}")
    process = subprocess.Popen([sys.executable, "-c", code], env=child_environment(), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        loaded = process.stdout.readline()
        assert loaded, process.communicate(timeout=60)[1]
        change()
        out, err = process.communicate("look again\n", timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return json.loads(loaded), process.returncode, json.loads(out) if out else None, err


def ended(returncode):
    if returncode < 0:
        return f"killed by {signal.Signals(-returncode).name}"
    return f"exit status {returncode}"


@pytest.fixture
def daemons_folder(world_readable_folder):
    """A folder of daemon's own, which root's loads may read."""
    folder = pathlib.Path(world_readable_folder) / "daemon"
    folder.mkdir()
    os.chown(folder, DAEMON, DAEMON)
    folder.chmod(0o755)
    return folder


def as_daemon(*command):
    done = subprocess.run(command, user=DAEMON, group=DAEMON, extra_groups=[], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr


def cooked_by_daemon(mod, modules, folder, name, values):
    """A source of daemon's holding `values`, whose cache daemon's load made."""
    source = write(folder / name, text_of(values))
    os.chown(source, DAEMON, DAEMON)
    assert load_as(DAEMON, mod, modules, source) == values
    assert cache_of(source).stat().st_uid == DAEMON
    return source


# How many keys the document has whose cache daemon copies over; None: daemon
# truncates the cache instead.
REWRITES = [
    pytest.param(None, id="truncated"),
    pytest.param(3 * KEYS, id="a longer cache copied over it"),
    pytest.param(1, id="a shorter cache copied over it"),
]


@pytest.mark.parametrize("other_keys", REWRITES)
def test_a_root_process_keeps_its_values_when_the_caches_owner_rewrites_it_in_place(
        mod, modules, daemons_folder, other_keys):
    cache = cache_of(cooked_by_daemon(mod, modules, daemons_folder, "cfg.qiml", VALUES))
    if other_keys is None:
        command = [sys.executable, "-c", f"open({str(cache)!r}, 'r+b').truncate(0)"]
    else:
        other = cooked_by_daemon(mod, modules, daemons_folder, "other.qiml",
                                 {f"k{i}": f"other{i}" for i in range(other_keys)})
        command = ["cp", str(cache_of(other)), str(cache)]
    served = cache.stat().st_ino
    _, returncode, looked_up, err = looked_up_after(mod, daemons_folder / "cfg.qiml", lambda: as_daemon(*command))
    assert cache.stat().st_ino == served, "the cache was replaced, not rewritten in place"
    assert returncode == 0, f"root's process: {ended(returncode)}: {err}"
    assert looked_up == LOOKED_UP, (
        f"root's lookups gave {looked_up['first']!r} for k0, {looked_up['last']!r} for k{KEYS - 1}")


def test_root_loading_its_own_cache_still_maps_it(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", text_of(VALUES))
    assert mod.QIM.load(str(source)).to_dict() == VALUES
    mapped, returncode, looked_up, err = looked_up_after(mod, source, lambda: None)
    assert returncode == 0, f"root's process: {ended(returncode)}: {err}"
    assert looked_up == LOOKED_UP
    assert mapped, "root's own cache was not mapped"
