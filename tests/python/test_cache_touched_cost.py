"""What a load of a touched source costs (its times moved, its content did
not) where the cache's record of the source cannot be brought up to date:
loads by a user who may not write the cache, and loads of a source behind a
link to another file system. Each such load reads and digests the source, as
any load does whose record cannot vouch for the source by its metadata; a
source that names no other file needs nothing more to be served, however
large.

Each test times loads of the touched source against loads, in the same run
and interleaved with them, of a source of the same size on the same setup
that is read and digested on every load as well, but was never touched.
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest

from file_systems import mounted
from other_users import NOBODY, copy_module_for_others, run_python_as, world_readable_folder  # noqa: F401
from qim_helpers import child_environment, write

KEYS = 100_000
LAST = (f"k{KEYS - 1}", str(KEYS - 1))
# Plain assignments, and a text with a directive that names no other file,
# which the pipeline compiler takes.
TEXTS = {
    "assignments only": "".join(f"k{i} = {i}\n" for i in range(KEYS)),
    "with a schema": "@schema S { p: i32 }\n" + "".join(f"k{i} = {i}\n" for i in range(KEYS)),
}
REPEATS = 30
# How much dearer the touched source's load may be than the control's.
RATIO = 1.5

# Times the loads of each path, REPEATS times and interleaved, so that a busy
# spell of the machine falls on all alike; prints the median time of each
# (ns) and the bytes its last load read (files, pipes, ...).
TIMED_LOADS = """
import json, statistics, time, {module} as module

def bytes_read():
    with open("/proc/self/io") as counters:
        return next(int(line.split()[1]) for line in counters if line.startswith("rchar:"))

paths = {paths!r}
times, read = {{path: [] for path in paths}}, {{}}
for _ in range({repeats}):
    for path in paths:
        before, started = bytes_read(), time.perf_counter_ns()
        document = module.QIM.load(path)
        times[path].append(time.perf_counter_ns() - started)
        read[path] = bytes_read() - before
        assert document.get({key!r}) == {value!r}, path
        document.close()
print(json.dumps({{path: [statistics.median(times[path]), read[path]] for path in paths}}))
"""


def timed_loads(mod, paths, user=None, modules=None):
    """{path: (median ns of a load, bytes a load read)}, measured in a new
    interpreter, as `user` when given."""
    code = TIMED_LOADS.format(module=mod.__name__, paths=[str(path) for path in paths], repeats=REPEATS,
                              key=LAST[0], value=LAST[1])
    if user is None:
        child = subprocess.run([sys.executable, "-c", code], env=child_environment(), capture_output=True,
                               text=True, timeout=120)
    else:
        child = run_python_as(user, code, modules=modules, timeout=120)
    assert child.returncode == 0, child.stderr
    return {pathlib.Path(path): tuple(measured) for path, measured in json.loads(child.stdout).items()}


def touch(path):
    """Moves the modification time of `path` five seconds on; its bytes stay."""
    info = os.stat(path)
    os.utime(path, ns=(info.st_atime_ns, info.st_mtime_ns + 5 * 10**9))


def compare(measured, touched, control):
    median_touched, _ = measured[touched]
    median_control, control_read = measured[control]
    # The control is worth comparing with only while its loads read the source.
    assert control_read >= control.stat().st_size, f"the control's load read {control_read} bytes"
    assert median_touched <= RATIO * median_control, (
        f"a load of the touched source took {median_touched / 1e6:.2f} ms, of the control "
        f"{median_control / 1e6:.2f} ms (medians of {REPEATS})")


# ------------------------------------------------ loads by another user

@pytest.mark.skipif(os.geteuid() != 0, reason="loading as another user takes root")
@pytest.mark.parametrize("text", list(TEXTS.values()), ids=list(TEXTS))
def test_another_users_load_of_a_touched_source_costs_no_more_than_its_digest(mod, world_readable_folder, text):
    # Root's folder and caches, which nobody may read but not write: nobody's
    # loads can keep nothing of what they learn.
    folder = pathlib.Path(world_readable_folder) / "configs"
    folder.mkdir()
    folder.chmod(0o755)
    touched, control = write(folder / "touched.qiml", text), write(folder / "control.qiml", text)
    for source in (touched, control):
        mod.QIM.load(str(source)).close()
    touch(touched)
    # Its mode set again moves only its change time: the record no longer
    # names the file, so each load reads and digests it, while its
    # modification time is still the one it was compiled at.
    control.chmod(control.stat().st_mode)
    modules = copy_module_for_others(mod, world_readable_folder)
    compare(timed_loads(mod, [touched, control], NOBODY, modules), touched, control)


# ------------------------------------- a source on another file system

@pytest.fixture
def other_file_system(tmp_path):
    """A folder on a tmpfs, another file system than the test's folder: one
    mounted for the test as root, otherwise /dev/shm."""
    if os.geteuid() == 0 and shutil.which("mount"):
        with mounted(tmp_path / "tmpfs", "mount", "-t", "tmpfs", "tmpfs") as folder:
            yield folder
    elif os.path.isdir("/dev/shm") and os.stat("/dev/shm").st_dev != tmp_path.stat().st_dev:
        folder = pathlib.Path(tempfile.mkdtemp(prefix="qiml-touched-", dir="/dev/shm"))
        try:
            yield folder
        finally:
            shutil.rmtree(folder)
    else:
        pytest.skip("needs root to mount a tmpfs, or /dev/shm on another file system than the tests'")


@pytest.mark.parametrize("text", list(TEXTS.values()), ids=list(TEXTS))
def test_a_load_of_a_touched_source_on_another_file_system_costs_no_more_than_its_digest(
        mod, tmp_path, other_file_system, text):
    # The links and the caches are in the test's folder; no reading of the
    # cache's clock confirms a time of the source's file system, so every
    # load reads and digests the source, the control's too.
    app = tmp_path / "app"
    app.mkdir()
    links = {}
    for name in ("touched", "control"):
        links[name] = app / f"{name}.qiml"
        links[name].symlink_to(write(other_file_system / f"{name}.qiml", text))
        mod.QIM.load(str(links[name])).close()
    touch(links["touched"])
    compare(timed_loads(mod, [links["touched"], links["control"]]), links["touched"], links["control"])
