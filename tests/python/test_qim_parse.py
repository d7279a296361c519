"""QIM.parse: evaluated documents and the errors of an evaluation."""
import pytest

from qim_helpers import raised

PRIMITIVES = {"i32", "f64", "string", "bool", "color"}


def test_parsed_document_holds_values_schemas_and_types(mod):
    document = mod.QIM.parse(
        "@type Port = i32\n"
        "@schema Server { host: string, port: Port, tags*: list<string> }\n"
        'host = "example.org"\n'
        "port = 8080\n"
        "a = 1\n"
        "a = 2\n"
    )
    assert document.to_dict() == {"host": '"example.org"', "port": "8080", "a": "2"}
    assert len(document) == 3
    assert repr(document) == "QIM(3 keys)"
    assert document.schema_names() == ["Server"]
    assert set(document.type_names()) == PRIMITIVES | {"Port", "Server", "list<string>"}
    assert sorted(document.keys()) == ["a", "host", "port"]


def test_empty_text_has_the_builtin_types_only(mod):
    document = mod.QIM.parse("")
    assert len(document) == 0
    assert document.keys() == []
    assert document.schema_names() == []
    assert set(document.type_names()) == PRIMITIVES


def test_inline_objects_are_stored_field_by_field(mod):
    document = mod.QIM.parse("server = { host = h, port = 1 }")
    assert document.get("server.host") == "h"
    assert document.get("server.port") == "1"


def test_three_syntax_errors_raise_the_first_only(mod):
    message = raised(lambda: mod.QIM.parse("= 1\nfirst_good = 1\nlonely\n= 3\n"))
    assert message.startswith("error[E002]: parse error\n")
    assert message.count("error[") == 1
    assert " --> raw_string:1:1\n" in message
    assert "lonely" not in message


@pytest.mark.parametrize(
    "text, fragment",
    [
        ("a = 1 ~", "error[E014]"),
        ("@schema S { port: i32 }\nport = eighty", "port"),
        ("@type T = nothing_known", "nothing_known"),
        ("@import missing_file.qiml", "missing_file.qiml"),
        ("@frobnicate now", "frobnicate"),
    ],
)
def test_evaluation_errors_are_raised_as_runtime_error(mod, text, fragment):
    message = raised(lambda: mod.QIM.parse(text))
    assert fragment in message
    assert " --> raw_string:" in message


def test_nesting_far_too_deep_is_an_error_not_a_crash(mod):
    for text in ("a = " + "[" * 100000, "a = " + "{b = " * 100000, "a = " + "[" * 500 + "]" * 500):
        try:
            mod.QIM.parse(text)
        except RuntimeError as error:
            assert type(error) is RuntimeError


@pytest.mark.parametrize("text", ["\x00", "a = \x00", "a\x00b = 1", "\ufeffa = 1", "a = 1\r\nb = 2\r\n"])
def test_odd_text_never_crashes(mod, text):
    try:
        document = mod.QIM.parse(text)
    except RuntimeError:
        return
    assert isinstance(document.to_dict(), dict)


@pytest.mark.parametrize(
    "text",
    [
        "k = 1, " + "x" * 5000 + " = 2, @schema { x: i32 }",
        'k = "@schem", ' + "x" * 5000 + " = 2, @schema { x: i32 }",
        'k = "' + "\u00e9" * 3000 + '", @schema { x: i32 }',
    ],
    ids=["far out", "after a partial match", "after two-byte characters"],
)
def test_caret_stands_under_the_first_occurrence_of_its_text_in_a_long_line(mod, text):
    lines = raised(lambda: mod.QIM.parse(text)).split("\n")
    assert lines[4] == " | ^ Schema name is missing"
    quoted = lines[3].removeprefix(" 1 | ").encode()
    here = lines[5].removeprefix(" | ").encode().index(b"^-- here")  # the caret counts bytes
    assert quoted.startswith(b"...")
    assert quoted[here:].startswith(b"@schema { x: i32 }")
