"""Loads run as another user (root only), in folders that user can enter."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from qim_helpers import child_environment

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


def load_as(user, mod, modules, source, cwd="/"):
    """The values QIM.load gives `user`, working in the folder `cwd` (where
    `@import` and `@derive` find their files), or the text of its RuntimeError."""
    script = (f"import json, {mod.__name__} as m\n"
              "try:\n"
              f"    print(json.dumps(m.QIM.load({str(source)!r}).to_dict()))\n"
              "except RuntimeError as e:\n"
              "    print(json.dumps(str(e)))\n")
    environment = child_environment()
    environment["PYTHONPATH"] = modules
    child = subprocess.run([sys.executable, "-c", script], env=environment, capture_output=True, text=True,
                           timeout=60, user=user, group=user, cwd=cwd)
    assert child.returncode == 0, child.stderr
    return json.loads(child.stdout)
