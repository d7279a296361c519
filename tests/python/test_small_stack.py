"""Every operation runs on a small thread stack at the deepest nesting that
each bound allows, and one level beyond a bound is an error, not a crash.

The stack is 256 KiB, what musl and macOS give a secondary thread. Each
document shape runs in a child interpreter (this file run as a script), so
that a stack overflow fails its case instead of killing pytest; the child
names each call before making it, so a crash points at the call.
"""
import json
import os
import subprocess
import sys
import threading

import pytest

from qim_helpers import child_environment
from sanitizers import SANITIZED

# The sanitizers make every frame several times larger (redzones around each
# local, little inlining in their Debug build), so there the cases get a
# larger stack; the 256 KiB promise is checked by the normal build.
STACK_KIB = 4096 if SANITIZED else 256

LIST_LIMIT = 256  # nested inline lists and objects
VALUE_LIMIT = 256  # nested schema-typed objects and the lists within them, together
MIXED_LIST_DEPTH = VALUE_LIMIT // 2
IMPORT_LIMIT = 16  # files open at once along an @import chain
DERIVE_LIMIT = 128  # files open at once along a @derive chain

DEPTH_ERROR = "Nesting depth exceeded"
ANY_OUTCOME = "either a result or an error"
SOME_ERROR = "an error of any kind"


def nested_lists(depth):
    return "[" * depth + "1" + "]" * depth


def nested_objects(depth):
    return "{ a = " * depth + "1" + " }" * depth


def lists_of_objects(depth):
    return "[{ b = " * (depth // 2) + "1" + " }]" * (depth // 2)


def list_type(depth, element="i32"):
    return "list<" * depth + element + ">" * depth


def schema_objects(depth, innermost="{}"):
    # A leading comma makes the parser keep the whole value as a braced
    # literal, so the checks against the schema meet nesting the parser
    # never bounds.
    return "{ , a = " * depth + innermost + " }" * depth


def deepest_checks(list_depth):
    """A document at the limits of the value checks, each nesting as deep as
    they let it: schema-typed objects; objects holding lists `list_depth`
    deep (the two kinds count together); objects in lists of them in
    objects...; lists of aliases of lists of aliases...; and lists and
    objects at the parser's limit, the lists checked against their type."""
    objects = VALUE_LIMIT - MIXED_LIST_DEPTH
    aliases = [f"@type Nest{i} = list<Nest{i + 1}>" for i in range(VALUE_LIMIT - 1)]
    lines = [
        f"@schema Node {{ a*: Node, v*: {list_type(list_depth)} }}",
        "@schema Tree { kids*: list<Tree> }",
        *aliases,
        f"@type Nest{VALUE_LIMIT - 1} = list<i32>",
        f"@schema Top {{ deep: Node, mixed: Node, tree: Tree, nest: Nest0, l: {list_type(LIST_LIMIT)} }}",
        f"deep = {schema_objects(VALUE_LIMIT - 1)}",
        f"mixed = {schema_objects(objects - 1, '{ , v = ' + nested_lists(list_depth) + ' }')}",
        "tree = " + "{ , kids = [" * (VALUE_LIMIT // 2) + "] }" * (VALUE_LIMIT // 2),
        f"nest = {nested_lists(VALUE_LIMIT)}",
        f"l = {nested_lists(LIST_LIMIT)}",
        f"o = {nested_objects(LIST_LIMIT)}",
    ]
    return "\n".join(lines) + "\n"


def chain_files(directive, count, last_text):
    """Files f0 to f<count - 1>, each naming the next with `directive`; the
    last holds `last_text`."""
    files = {}
    for i in range(count):
        text = f"@{directive} f{i + 1}.qiml\n" if i + 1 < count else last_text
        files[f"f{i}.qiml"] = text + f"v{i} = {i}\n"
    return files


def import_then_derive():
    files = chain_files("import", IMPORT_LIMIT, "@derive d0.qiml\n")
    derived = chain_files("derive", DERIVE_LIMIT, f"l = {nested_lists(LIST_LIMIT)}\n")
    files.update({"d" + name[1:]: text.replace("@derive f", "@derive d") for name, text in derived.items()})
    return files


TEXT_CALLS = ("parse", "load", "load_lines", "format", "format_range", "lsp_assist")
EVALUATING_CALLS = ("parse", "load")

# shape: (the document, extra files, the calls made, what each call gives:
# None for success, SOME_ERROR, ANY_OUTCOME, or else the text that the depth
# error names; the same for every call unless a dict).
SHAPES = {
    "lists": (f"k = {nested_lists(LIST_LIMIT)}\n", {}, TEXT_CALLS, None),
    "objects": (f"k = {nested_objects(LIST_LIMIT)}\n", {}, TEXT_CALLS, None),
    "lists of objects": (f"k = {lists_of_objects(LIST_LIMIT)}\n", {}, TEXT_CALLS, None),
    "deepest value checks": (deepest_checks(MIXED_LIST_DEPTH), {}, TEXT_CALLS, None),
    "lists too deep": (f"k = {nested_lists(LIST_LIMIT + 1)}\n", {}, TEXT_CALLS,
                       dict.fromkeys(TEXT_CALLS, "inline list") | {"load_lines": None}),
    "objects too deep": (f"k = {nested_objects(LIST_LIMIT + 1)}\n", {}, TEXT_CALLS,
                         dict.fromkeys(TEXT_CALLS, "inline object") | {"load_lines": None}),
    "schema objects too deep": (
        f"@schema Node {{ a*: Node }}\na = {schema_objects(VALUE_LIMIT + 1)}\n", {}, EVALUATING_CALLS,
        "schema-typed inline object"),
    "list type too deep": (deepest_checks(MIXED_LIST_DEPTH + 1), {}, EVALUATING_CALLS, "list type"),
    # Element types that only the registries know: whether such lists are
    # valid is not this test's business, only that checking them fits, at
    # the deepest nesting and far beyond it.
    "lists of an alias": (f"@type Alias = i32\n@schema Lists {{ aliased: {list_type(VALUE_LIMIT, 'Alias')} }}\n"
                          f"aliased = {nested_lists(VALUE_LIMIT)}\n", {}, EVALUATING_CALLS, ANY_OUTCOME),
    "lists of an alias of themselves": (
        f"@type A = list<A>\n@schema Box {{ v*: A }}\n@schema Top {{ b: Box }}\n"
        f"b = {{ , v = {nested_lists(5000)} }}\n", {}, EVALUATING_CALLS, SOME_ERROR),
    "import chain": ("@import f0.qiml\n",
                     chain_files("import", IMPORT_LIMIT, deepest_checks(MIXED_LIST_DEPTH)), EVALUATING_CALLS, None),
    "import chain too long": ("@import f0.qiml\n", chain_files("import", IMPORT_LIMIT + 1, ""),
                              EVALUATING_CALLS, "@import chain"),
    "derive chain": ("@derive f0.qiml\n",
                     chain_files("derive", DERIVE_LIMIT,
                                 f"l = {nested_lists(LIST_LIMIT)}\no = {nested_objects(LIST_LIMIT)}\n"),
                     EVALUATING_CALLS, None),
    "derive chain too long": ("@derive f0.qiml\n", chain_files("derive", DERIVE_LIMIT + 1, ""),
                              EVALUATING_CALLS, "@derive chain"),
    "import chain ending in a derive chain": ("@import f0.qiml\n", import_then_derive(), EVALUATING_CALLS, None),
}


def call(module, name, text):
    """Makes one call; returns None on success, else the error's text."""
    try:
        if name == "parse":
            module.QIM.parse(text)
        elif name in ("load", "load_lines"):
            # The line compiler takes a file without directives, the pipeline
            # one with any.
            path = f"{name}.qiml"
            with open(path, "w", encoding="utf-8") as file:
                file.write(text if name == "load_lines" else "@type T = i32\n" + text)
            module.QIM.load(path)
        elif name == "format":
            module.QIM().format(text)
        elif name == "format_range":
            module.QIM().format_range(text, 1, 2)
        else:
            diagnostics, formatted = module.QIM.lsp_assist(text)
            if diagnostics:
                return diagnostics[0]
            assert formatted is not None
    except RuntimeError as error:
        return str(error)
    return None


def child(shape):
    import qim_rs

    text, files, calls, _ = SHAPES[shape]
    for name, content in files.items():
        with open(name, "w", encoding="utf-8") as file:
            file.write(content)
    threading.stack_size(STACK_KIB * 1024)
    for name in calls:
        print(json.dumps({"call": name}), flush=True)
        outcome = {}
        thread = threading.Thread(target=lambda: outcome.update(error=call(qim_rs, name, text)))
        thread.start()
        thread.join()
        print(json.dumps({"call": name, "error": outcome["error"]}), flush=True)


@pytest.mark.parametrize("shape", SHAPES)
def test_calls_fit_a_small_thread_stack(shape, tmp_path):
    _, _, calls, expected = SHAPES[shape]
    finished = subprocess.run([sys.executable, os.path.abspath(__file__), shape], cwd=tmp_path,
                              env=child_environment(), capture_output=True, text=True, timeout=600)
    records = [json.loads(line) for line in finished.stdout.splitlines()]
    assert finished.returncode == 0, f"child ended with {finished.returncode} in {records[-1:]}\n" \
                                     f"{finished.stderr[-2000:]}"
    outcomes = {record["call"]: record["error"] for record in records if "error" in record}
    assert list(outcomes) == list(calls)
    for name, error in outcomes.items():
        wanted = expected.get(name) if isinstance(expected, dict) else expected
        if wanted is None:
            assert error is None, (name, error)
        elif wanted == SOME_ERROR:
            assert error is not None, name
        elif wanted != ANY_OUTCOME:
            assert error is not None and DEPTH_ERROR in error and wanted in error, (name, error)


if __name__ == "__main__":
    child(sys.argv[1])
