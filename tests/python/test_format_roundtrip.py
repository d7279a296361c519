"""Formatting keeps every value, and formatting twice changes nothing.

For each generated valid document t: QIM.parse(format(t)) has the values,
schema names and type names of QIM.parse(t), and format(format(t)) ==
format(t). A failure names the seed; `python3 format_documents.py SEED`
prints its document.
"""
import pytest

from format_documents import FILES, document

SEED = 20260301
COUNT = 300


def registries(parsed):
    return parsed.to_dict(), sorted(parsed.schema_names()), sorted(parsed.type_names())


def round_trip_failure(mod, text, original):
    """What breaks the round trip of `text`, whose evaluation is `original`, or None."""
    formatter = mod.QIM()
    formatted = formatter.format(text)
    try:
        again = mod.QIM.parse(formatted)
    except RuntimeError as error:
        return f"the formatted text is refused:\n{formatted}\n{error}"
    if registries(again) != registries(original):
        before, after = registries(original), registries(again)
        changed = {key: (before[0].get(key), after[0].get(key))
                   for key in before[0].keys() | after[0].keys() if before[0].get(key) != after[0].get(key)}
        return f"the formatted text evaluates differently: {changed!r} {before[1:]!r} {after[1:]!r}"
    reformatted = formatter.format(formatted)
    if reformatted != formatted:
        return f"formatting again changes the text:\n{formatted!r}\n{reformatted!r}"
    return None


@pytest.fixture
def files(tmp_path, monkeypatch):
    for name, text in FILES.items():
        (tmp_path / name).write_text(text, encoding="utf-8")
    monkeypatch.chdir(tmp_path)


@pytest.mark.parametrize(
    "text, value",
    [
        ('a = { k = "x,y", }', '{k="x, y", }'),
        ('a = { k = "x, y", }', '{k="x, y", }'),
        ('a = { "x,,y" }', '{"x, , y"}'),
        ('a = { "x, ,y" }', '{"x, , y"}'),
        ('a = { "x,\ty" }', '{"x, \ty"}'),
        ('a = { "x,  y" }', '{"x,  y"}'),
        ("a = { a = 1, }", "{a=1, }"),
        ("a = { , a = 1 }", "{, a=1}"),
        ("a = { a = 1,\n b = 2 }", "{a=1, \nb=2}"),
        ("a = { a = 1\nb = 2\n}", "{a=1\nb=2\n}"),
    ],
)
def test_braced_literal_value_survives_formatting(mod, text, value):
    assert mod.QIM.parse(text).get("a") == value
    formatted = mod.QIM().format(text)
    assert mod.QIM.parse(formatted).get("a") == value
    assert mod.QIM().format(formatted) == formatted


def test_generated_documents_survive_formatting(mod, files):
    failures = []
    parsed = 0
    for seed in range(SEED, SEED + COUNT):
        text = document(seed)
        try:
            original = mod.QIM.parse(text)
        except RuntimeError:
            continue
        parsed += 1
        failure = round_trip_failure(mod, text, original)
        if failure:
            failures.append(f"seed {seed}: {failure}\ndocument:\n{text!r}")
    # Most generated documents are valid, so the property is not vacuous.
    assert parsed >= COUNT * 9 // 10
    assert not failures, f"{len(failures)} of {parsed} documents:\n\n" + "\n\n".join(failures[:5])
