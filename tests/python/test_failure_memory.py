"""A call keeps of its failures what it reports, so a text of many failed
statements costs about what a valid text of as many statements does, and a
stream is cut at its cap without being read or held past it.

Each measure runs in a child interpreter: its peak resident size after the
call less its peak once the module is imported. Skipped under the sanitizers,
whose allocator keeps freed memory in quarantine.
"""
import subprocess
import sys

import pytest

from qim_helpers import child_environment, raised
from sanitizers import SANITIZED

needs_plain_allocator = pytest.mark.skipif(SANITIZED, reason="RSS is meaningless under the sanitizers")

TEXT_BYTES = 2 << 20
PEAK_PER_TEXT_BYTE = 100

# Prints the child's peak growth over the text's size, and the error's length.
PEAK_CHILD = r'''
import os, resource, sys, tempfile
mod = __import__(sys.argv[1])
shape, call, size = sys.argv[2], sys.argv[3], int(sys.argv[4])
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
if shape == "at":
    text = "@" * size
elif shape == "numbered":
    text = " ".join(f"@{i}" for i in range(size // 7))
elif shape == "brace":
    text = "}" * size
elif shape == "brace_lines":
    text = "}\n" * (size // 2)
else:
    text = "@nope x\n" * (size // 8)
folder = tempfile.mkdtemp()
path = os.path.join(folder, "many.qiml")
if call in ("load", "import", "derive"):
    with open(path, "w", encoding="utf-8") as source:
        source.write(text)
if call == "load":
    run = lambda: mod.QIM.load(path)
elif call in ("import", "derive"):
    run = lambda: mod.QIM.parse(f"@{call} {path}\n")
elif call == "parse":
    run = lambda: mod.QIM.parse(text)
elif call == "format":
    run = lambda: mod.QIM().format(text)
else:
    run = lambda: mod.QIM().format_range(text, 1, 1)
try:
    run()
    message = ""
except RuntimeError as error:
    message = str(error)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print((peak - base) * 1024 / len(text), len(message))
'''

SHAPES = {
    "at": "@" * 5,
    "numbered": "@0 @1 @2 @3",
    "brace": "}" * 5,
    "brace_lines": "}\n" * 5,  # no directive: a load compiles it line by line
    "nope": "@nope x\n" * 3,
}
# A file named by @import or @derive reports its first error only, too.
CALLS = ("parse", "load", "format", "format_range", "import", "derive")


@needs_plain_allocator
@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("call", CALLS)
def test_many_failed_statements_cost_about_their_text(mod, shape, call):
    finished = subprocess.run([sys.executable, "-c", PEAK_CHILD, mod.__name__, shape, call, str(TEXT_BYTES)],
                              env=child_environment(), capture_output=True, text=True, timeout=300)
    assert finished.returncode == 0, finished.stderr[-3000:]
    ratio, message_length = finished.stdout.split()
    assert float(ratio) < PEAK_PER_TEXT_BYTE
    # Every shape fails to evaluate; formatting fails where a statement does not parse.
    if call not in ("format", "format_range") or shape.startswith("brace"):
        assert int(message_length) > 0


@pytest.mark.parametrize("shape", SHAPES)
def test_the_error_raised_is_the_first_of_every_error_found(mod, shape, tmp_path):
    # lsp_assist reports every syntax error; format raises the first of them.
    text = SHAPES[shape]
    diagnostics, _ = mod.QIM.lsp_assist(text)
    for call in (lambda: mod.QIM().format(text), lambda: mod.QIM().format_range(text, 1, 1)):
        if diagnostics:
            assert raised(call) == diagnostics[0].replace("<lsp>", "<format>")
        else:
            call()
    # A file of directives is compiled by evaluating it, as a parse does: the
    # load quotes it under its path, the parse under its own name.
    parsed = raised(lambda: mod.QIM.parse(text))
    path = tmp_path / "many.qiml"
    path.write_text(text, encoding="utf-8")
    if text.startswith("@"):
        assert raised(lambda: mod.QIM.load(str(path))) == parsed.replace("raw_string", str(path))


def test_a_failed_unknown_directive_reports_its_nested_rendering_whole(mod):
    expected = (
        "error[E002]: parse error\n"
        " --> raw_string:2:1\n"
        " |\n"
        " 2 | @nope x\n"
        " | ^ Parse error: error[E002]: parse error\n"
        " --> raw_string:2:1\n"
        " |\n"
        " 2 | @nope x\n"
        " | ^ Unknown directive: @nope\n"
        " | ^-- here\n"
        " |\n"
        " help: Known directives: @import, @derive, @schema, @type\n"
        "\n"
        " | ^-- here\n"
        " |\n"
        " help: check assignment/directive syntax near the highlighted line.\n"
    )
    assert raised(lambda: mod.QIM.parse("a = 1\n" + "@nope x\n" * 1000)) == expected


# Prints how many bytes the call read and its peak growth, in MiB, and its error.
STREAM_CHILD = r'''
import resource, sys
mod = __import__(sys.argv[1])
def read_bytes():
    with open("/proc/self/io", encoding="ascii") as io:
        return next(int(line.split()[1]) for line in io if line.startswith("rchar:"))
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
before = read_bytes()
try:
    mod.QIM.parse(sys.argv[2])
    message = "parsed"
except RuntimeError as error:
    message = str(error)
read = read_bytes() - before
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(read / 2**20, (peak - base) / 2**10)
print(message)
'''

STREAM_CAP_MIB = 64


@needs_plain_allocator
@pytest.mark.parametrize("directive", ["@import /dev/zero", "@derive /dev/zero"])
def test_an_endless_stream_is_cut_at_its_cap(mod, directive):
    finished = subprocess.run([sys.executable, "-c", STREAM_CHILD, mod.__name__, directive],
                              env=child_environment(), capture_output=True, text=True, timeout=120)
    assert finished.returncode == 0, finished.stderr[-3000:]
    numbers, message = finished.stdout.split("\n", 1)
    read_mib, peak_mib = map(float, numbers.split())
    assert "File too large (os error 27)" in message
    assert read_mib < STREAM_CAP_MIB + 1
    assert peak_mib < STREAM_CAP_MIB * 1.25
