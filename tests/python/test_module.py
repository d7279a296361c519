"""The two modules: what importing them provides."""
import importlib
import os
import subprocess
import sys

import pytest

import qim_rs
import qim_py

CLASS_NAMES = ("QIM", "QIMBuilder", "SchemaField")


def test_versions_and_docstrings():
    assert qim_rs.__version__ == "2.5.1"
    assert qim_py.__version__ == "2.5.0"
    assert qim_rs.__doc__ == ""
    assert qim_py.__doc__ == (
        "Python extension-module entry point, compiled only with `--features python`."
        "\n\nIn Python: `import qim_py`"
    )


def test_all_lists_the_four_names_in_order(mod):
    assert mod.__all__ == ["QIM", "QIMBuilder", "SchemaField", "__version__"]
    namespace = {}
    exec(f"from {mod.__name__} import *", namespace)
    assert sorted(k for k in namespace if k != "__builtins__") == sorted(mod.__all__)


def test_modules_have_no_functions(mod):
    public = [name for name in dir(mod) if not name.startswith("__")]
    assert public == sorted(CLASS_NAMES)


def test_each_module_has_its_own_classes():
    for name in CLASS_NAMES:
        assert getattr(qim_rs, name) is not getattr(qim_py, name)


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_classes_are_builtins_final_and_closed(mod, name):
    cls = getattr(mod, name)
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == name
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_class_docstrings_are_text_signatures(mod):
    assert mod.QIM.__text_signature__ == "()"
    assert mod.QIMBuilder.__text_signature__ == "()"
    assert mod.SchemaField.__doc__ is None


def test_constructors(mod):
    assert isinstance(mod.QIM(), mod.QIM)
    assert isinstance(mod.QIMBuilder(), mod.QIMBuilder)
    with pytest.raises(TypeError):
        mod.QIM(1)
    with pytest.raises(TypeError):
        mod.QIMBuilder(capacity=1)
    with pytest.raises(TypeError):
        mod.SchemaField()
    with pytest.raises(TypeError):
        mod.SchemaField("name", "i32")


def test_instances_take_no_new_attributes(mod):
    for instance in (mod.QIM(), mod.QIMBuilder(), mod.SchemaField.required("port", "i32")):
        with pytest.raises(AttributeError):
            instance.anything = 1


def test_reimport_reuses_the_class_objects():
    first = qim_rs.QIM
    del sys.modules["qim_rs"]
    try:
        again = importlib.import_module("qim_rs")
        assert again is not qim_rs
        assert again.QIM is first
        assert again.__all__ == ["QIM", "QIMBuilder", "SchemaField", "__version__"]
    finally:
        sys.modules["qim_rs"] = qim_rs


def test_shared_object_exports_only_the_two_entry_points():
    real_file = os.path.realpath(qim_py.__file__)
    assert real_file == os.path.realpath(qim_rs.__file__)
    output = subprocess.run(["nm", "-D", "--defined-only", real_file], check=True, capture_output=True,
                            text=True).stdout
    symbols = sorted(line.split()[-1] for line in output.splitlines() if line.strip())
    assert symbols == ["PyInit_qim_py", "PyInit_qim_rs"]


def test_import_is_clean_of_warnings():
    result = subprocess.run([sys.executable, "-W", "error", "-c", "import qim_rs, qim_py"],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr


@pytest.mark.parametrize("force, coloured", [("1", True), ("0", False)])
def test_raised_errors_follow_the_colour_rule(force, coloured):
    # The decision is taken once per process, so each case gets its own interpreter.
    script = (
        "import qim_rs\n"
        "try:\n"
        "    qim_rs.QIM.parse('= 1')\n"
        "except RuntimeError as error:\n"
        "    print(ascii(str(error)))\n"
    )
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE")}
    env["CLICOLOR_FORCE"] = force
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, check=True)
    header = "'\\x1b[1;31merror\\x1b[0m[\\x1b[1;31mE002\\x1b[0m]: \\x1b[1mparse error\\x1b[0m\\n"
    plain = "'error[E002]: parse error\\n"
    assert result.stdout.startswith(header if coloured else plain), result.stdout
