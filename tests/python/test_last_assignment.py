"""A key written several times holds its last assignment, whether it is
written as a dotted key or as a field of an inline object."""
import pytest

from qim_helpers import raised, write

LAST_WINS = [
    ("a.x = 2\na = { x = 1 }", {"a": "{ x = 1 }", "a.x": "1"}),
    ("a = { x = 1 }\na.x = 2", {"a": "{ x = 1 }", "a.x": "2"}),
    ("a.b.c = 1\na = { b = { c = 2 } }", {"a": "{ b = { c = 2 } }", "a.b": "{ c = 2 }", "a.b.c": "2"}),
    ("a = { b = { c = 2 } }\na.b.c = 1", {"a": "{ b = { c = 2 } }", "a.b": "{ c = 2 }", "a.b.c": "1"}),
    ("a = { x = 1, y = 2 }\na = { x = 3 }", {"a": "{ x = 3 }", "a.x": "3", "a.y": "2"}),
]


@pytest.mark.parametrize("text, expected", LAST_WINS, ids=range(len(LAST_WINS)))
def test_the_last_assignment_wins(mod, text, expected):
    assert mod.QIM.parse(text).to_dict() == expected


def test_the_value_checked_is_the_value_returned(mod):
    accepted = mod.QIM.parse("@schema S { a.x: i32 }\na.x = oops\na = { x = 1 }")
    assert accepted.get("a.x") == "1"
    message = raised(lambda: mod.QIM.parse("@schema S { a.x: i32 }\na.x = 1\na = { x = oops }"))
    assert "Type mismatch for field 'a.x'" in message


def test_load_through_the_pipeline_gives_the_parsed_values(mod, tmp_path):
    text = "@type Port = i32\na.b.c = 1\na = { b = { c = 2 } }\nd = { e = 1 }\nd.e = 3\n"
    source = write(tmp_path / "cfg.qiml", text)
    assert mod.QIM.load(str(source)).to_dict() == mod.QIM.parse(text).to_dict()
    assert mod.QIM.load(str(source)).get("a.b.c") == "2"
