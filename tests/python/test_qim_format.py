"""format, format_range and lsp_assist of QIM: text in, text or diagnostics out."""
import pytest

from qim_helpers import raised, write

WORKED = "a = 1\n@schema Server { host: string, port*: i32 }\n@import base.qiml\nb = [1, 2]"


def documents(mod, tmp_path):
    source = write(tmp_path / "cfg.qiml", "x = 1\n")
    return [mod.QIM(), mod.QIM.parse("y = 2"), mod.QIM.load(str(source))]


def test_format_whole_document(mod):
    assert mod.QIM().format(WORKED) == (
        "@import base.qiml\n\na = 1\n@schema Server { host: string, port*: i32 }\nb = [1, 2]\n"
    )


@pytest.mark.parametrize(
    "start, end, expected",
    [
        (1, 2, "a = 1\n@schema Server { host: string, port*: i32 }\n(original line 3)\n(original line 4)"),
        (3, 3, "(original line 1)\n(original line 2)\n@import base.qiml\n(original line 4)"),
        (4, 1, "(original line 1)\n(original line 2)\n(original line 3)\n(original line 4)"),
        (0, 0, "(original line 1)\n(original line 2)\n(original line 3)\n(original line 4)"),
    ],
)
def test_format_range_passes_the_lines_unchecked(mod, start, end, expected):
    assert mod.QIM().format_range(WORKED, start, end) == expected


@pytest.mark.parametrize(
    "text, expected",
    [
        ("", ""),
        ("# only a comment\n\n", ""),
        ("o = {a=1,b=2}\nl = [1,2]", "o = { a = 1, b = 2 }\nl = [1, 2]\n"),
        ("@schema S {}\n@type id", "@schema S {  }\n@type id\n"),
        ("@unknown thing\nx = 1", "@unknown thing\nx = 1\n"),
    ],
)
def test_format_writes_statements_only(mod, text, expected):
    assert mod.QIM().format(text) == expected


def test_format_is_the_same_on_every_document(mod, tmp_path):
    results = {document.format(WORKED) for document in documents(mod, tmp_path)}
    results |= {document.format_range(WORKED, 2, 3) for document in documents(mod, tmp_path)}
    assert len(results) == 2


def test_format_lexical_error_renders_under_format(mod):
    message = raised(lambda: mod.QIM().format("a = 1\nb = 2 ~"))
    assert message.startswith("error[E014]: lexical analysis failed\n")
    assert " --> <format>:2:7\n" in message
    assert " 2 | b = 2 ~\n" in message


def test_format_reports_the_first_syntax_error_only(mod):
    text = "= 1\nok = 2\nlonely"
    for call in (lambda: mod.QIM().format(text), lambda: mod.QIM().format_range(text, 1, 3)):
        message = raised(call)
        assert message.startswith("error[E002]: parse error\n")
        assert " --> <format>:1:1\n" in message
        assert "lonely" not in message


def test_lsp_assist_returns_every_syntax_error_and_no_text(mod):
    diagnostics, formatted = mod.QIM.lsp_assist("= 1\nok = 2\nkey")
    assert formatted is None
    assert len(diagnostics) == 2
    assert all(type(d) is str and d.startswith("error[E002]: parse error\n") for d in diagnostics)
    assert " --> <lsp>:1:1\n" in diagnostics[0]
    assert " --> <lsp>:3:1\n" in diagnostics[1]


def test_lsp_assist_lexical_error_alone(mod):
    diagnostics, formatted = mod.QIM.lsp_assist("= 1\nb = ~")
    assert formatted is None
    assert len(diagnostics) == 1
    assert " --> <lsp>:2:5\n" in diagnostics[0]


@pytest.mark.parametrize(
    "text",
    [
        "@import missing.qiml\nport = 1",
        "@type Port = no_such_type\n@schema S { a: Unknown }",
        "@derive nowhere.qiml::Base\n@frobnicate",
    ],
)
def test_lsp_assist_does_not_evaluate(mod, text):
    diagnostics, formatted = mod.QIM.lsp_assist(text)
    assert diagnostics == []
    assert formatted == mod.QIM().format(text)


@pytest.mark.parametrize(
    "text",
    ["", "\x00", "a = \x00", "a = " + "[" * 10000, "a = " + "{x = " * 5000, "\ud7ff = \U0010ffff", "@" * 100, "\r\n" * 3],
)
def test_lsp_assist_never_raises_for_text(mod, text):
    diagnostics, formatted = mod.QIM.lsp_assist(text)
    assert isinstance(diagnostics, list)
    assert (formatted is None) == bool(diagnostics)


def test_render_context_names_follow_the_last_operation(mod):
    document = mod.QIM()
    bad = "= 1"
    assert " --> raw_string:1:1\n" in raised(lambda: mod.QIM.parse(bad))
    assert " --> <format>:1:1\n" in raised(lambda: document.format(bad))
    assert " --> <lsp>:1:1\n" in mod.QIM.lsp_assist(bad)[0][0]
    assert " --> <format>:1:1\n" in raised(lambda: document.format_range(bad, 1, 1))
    assert " --> raw_string:1:1\n" in raised(lambda: mod.QIM.parse(bad))
