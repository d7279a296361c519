"""The README's Python example runs as written, in an empty folder."""
import os
import pathlib
import re
import subprocess
import sys

from qim_helpers import child_environment

README = pathlib.Path(os.environ.get("QIML_SOURCE_DIR", pathlib.Path(__file__).parents[2])) / "README.md"


def test_the_python_example_of_the_readme_runs_in_an_empty_folder(tmp_path):
    text = README.read_text(encoding="utf-8")
    section = text[text.index("## Using it from Python"):]
    example = re.search(r"```python\n(.*?)```", section, re.DOTALL).group(1)
    child = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, env=child_environment(),
                           capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
