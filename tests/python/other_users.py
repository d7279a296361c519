"""Loads run as another user (root only), in folders that user can enter."""
import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from qim_helpers import child_environment, write

ROOT = 0
DAEMON = 1
NOBODY = 65534


@pytest.fixture
def world_readable_folder():
    """A folder another user can enter (pytest's own are the owner's only)."""
    folder = tempfile.mkdtemp(prefix="qiml-shared-")
    os.chmod(folder, 0o755)
    yield folder
    for root, dirs, _ in os.walk(folder):
        for name in dirs:
            os.chmod(os.path.join(root, name), 0o755)
    os.chmod(folder, 0o755)
    shutil.rmtree(folder)


def copy_module_for_others(mod, folder):
    """A copy of the module that other users can import, in `folder`."""
    modules = os.path.join(folder, "modules")
    os.mkdir(modules)
    shutil.copy(os.path.realpath(mod.__file__), os.path.join(modules, os.path.basename(mod.__file__)))
    return modules


def run_python_as(user, code, *, cwd="/", umask=None, modules=None, timeout=60):
    """Runs `code` in a new interpreter as `user` (in the user's own group and
    no other), in `cwd` and under `umask`; gives the finished process."""
    environment = child_environment()
    if modules is not None:
        environment["PYTHONPATH"] = modules
    return subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True, text=True,
                          timeout=timeout, user=user, group=user, extra_groups=[], cwd=str(cwd),
                          umask=-1 if umask is None else umask)


def load_as(user, mod, modules, source, *, cwd="/", umask=None, timeout=60):
    """The values QIM.load gives `user`, or the text of its RuntimeError.
    Imports resolve against `cwd`."""
    script = (f"import json, {mod.__name__} as m\n"
              "try:\n"
              f"    print(json.dumps(m.QIM.load({str(source)!r}).to_dict()))\n"
              "except RuntimeError as e:\n"
              "    print(json.dumps(str(e)))\n")
    child = run_python_as(user, script, cwd=cwd, umask=umask, modules=modules, timeout=timeout)
    assert child.returncode == 0, child.stderr
    return json.loads(child.stdout)


@contextlib.contextmanager
def running_as(user, code, cwd, *, modules=None):
    """`code` running as `user` (with `modules` to import from) until the
    block ends, which starts once the code has printed "ready"."""
    environment = child_environment()
    if modules is not None:
        environment["PYTHONPATH"] = modules
    process = subprocess.Popen([sys.executable, "-c", code], env=environment, cwd=str(cwd), user=user, group=user,
                               extra_groups=[], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline().strip() == "ready", process.stderr.read()
        yield process
    finally:
        process.kill()
        process.wait()


@pytest.fixture
def modules(mod, world_readable_folder):
    """A copy of the module under test that other users can import."""
    return copy_module_for_others(mod, world_readable_folder)


def put(path, text, mode=0o644, owner=ROOT, group=None):
    """`path` holding `text`, with that mode, owner and group (the owner's by default)."""
    write(path, text)
    os.chown(path, owner, owner if group is None else group)
    os.chmod(path, mode)
    return path


def cache_of(source):
    return source.with_suffix(".qim.bin")


def temp_of(source):
    return source.with_suffix(".qim.qim.bin.tmp")


def readable_by(user, path):
    """Whether `user` may open `path` for reading."""
    code = ("try:\n"
            f"    open({str(path)!r}, 'rb').close()\n"
            "    print('opened')\n"
            "except PermissionError:\n"
            "    print('denied')\n")
    done = run_python_as(user, code)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip() == "opened"
