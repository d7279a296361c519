"""QIM.load reads regular files only: no cache is made for a device, a pipe or a folder."""
import os
import subprocess
import sys

import pytest

from qim_helpers import child_environment, raised, write

REFUSED = "IO error: failed to read source asset 'cfg.qiml': not a regular file\n"
# A folder keeps the system's own reason, which callers may match.
FOLDER = "IO error: failed to read source asset 'cfg.qiml': Is a directory (os error 21)\n"

NON_REGULAR = [
    ("directory", lambda path: path.mkdir(), FOLDER),
    ("FIFO", lambda path: os.mkfifo(path), REFUSED),
    ("link to /dev/null", lambda path: path.symlink_to("/dev/null"), REFUSED),
    ("link to a directory", lambda path: path.symlink_to(path.parent), FOLDER),
]


@pytest.mark.parametrize("make, refused", [kind[1:] for kind in NON_REGULAR], ids=[kind[0] for kind in NON_REGULAR])
def test_a_source_that_is_not_a_regular_file_is_refused(mod, tmp_path, monkeypatch, make, refused):
    monkeypatch.chdir(tmp_path)
    make(tmp_path / "cfg.qiml")
    assert refused in raised(lambda: mod.QIM.load("cfg.qiml"))
    assert os.listdir(tmp_path) == ["cfg.qiml"]

    # A cache left from when the name was a regular file is neither served nor rewritten.
    os.rename("cfg.qiml", "was")
    write(tmp_path / "cfg.qiml", "a = 1\n")
    mod.QIM.load("cfg.qiml")
    cache = (tmp_path / "cfg.qim.bin").read_bytes()
    os.rename("cfg.qiml", "regular")
    os.rename("was", "cfg.qiml")
    assert refused in raised(lambda: mod.QIM.load("cfg.qiml"))
    assert (tmp_path / "cfg.qim.bin").read_bytes() == cache
    assert sorted(os.listdir(tmp_path)) == ["cfg.qim.bin", "cfg.qiml", "regular"]


def test_standard_input_is_refused(mod, tmp_path):
    (tmp_path / "cfg.qiml").symlink_to("/dev/stdin")
    script = (f"import {mod.__name__} as m\n"
              "try:\n    m.QIM.load('cfg.qiml')\nexcept RuntimeError as e:\n    print(e)\n")
    child = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=child_environment(),
                           input="a = 1\n", capture_output=True, text=True, timeout=60)
    assert REFUSED in child.stdout, child.stdout + child.stderr
    assert os.listdir(tmp_path) == ["cfg.qiml"]


def test_a_link_to_a_regular_file_loads_with_its_cache_beside_the_link(mod, tmp_path):
    (tmp_path / "real").mkdir()
    write(tmp_path / "real" / "cfg.qiml", "a = 1\n")
    (tmp_path / "link.qiml").symlink_to("real/cfg.qiml")
    assert mod.QIM.load(str(tmp_path / "link.qiml")).get("a") == "1"
    assert (tmp_path / "link.qim.bin").is_file() and not (tmp_path / "link.qim.bin").is_symlink()
