"""Values checked against the types a document infers or declares, end to end."""
import pytest

from qim_helpers import raised


def assert_field_rejected(mod, text, fragment):
    """Parsing `text` fails the field-types check with `fragment` in its report."""
    message = raised(lambda: mod.QIM.parse(text))
    assert "Type mismatch for field" in message
    assert fragment in message


# Inline lists nested in lists: the element types inferred for them.

@pytest.mark.parametrize(
    "value",
    [
        "[[[]]]",
        "[[{x = 1}]]",
        "[[[1, x]]]",
        "[[[]], [[]]]",
        "[[[[]]]]",
        "[[[{ y = 2 }], [{ z = 3 }]]]",
        "[[[[1, true]]]]",
    ],
)
def test_nested_lists_pass_their_own_inferred_types(mod, value):
    document = mod.QIM.parse(f"a = {value}")
    assert document.get("a") is not None


# Math types hold the inline list a document writes.

MATH_FIELDS = "@schema S { v*: math::vector3, q*: math::quaternion, m*: math::matrix3x3, vs*: list<math::vector3> }\n"


@pytest.mark.parametrize(
    "assignment",
    [
        "v = [1, 2, 3]",
        "v = [1.5, -2, 1e3]",
        "q = [0, 0, 0, 1]",
        "m = [1, 0, 0, 0, 1, 0, 0, 0, 1]",
        "vs = [[1,2,3],[4,5,6]]",
        "vs = []",
    ],
)
def test_math_fields_accept_an_inline_list(mod, assignment):
    mod.QIM.parse(MATH_FIELDS + assignment)


@pytest.mark.parametrize(
    "assignment, fragment",
    [
        ("v = [1, 2]", "Expected 3 components, got 2"),
        ("v = [1, x, 3]", "'x' is not a valid number"),
        ('v = "1, 2, 3"', "'\"1' is not a valid number"),
        ("q = [0, 0, 1]", "Expected 4 components, got 3"),
        ("vs = [[1,2,3],[4,5]]", "'[4, 5]' does not match type 'math::vector3'"),
    ],
)
def test_math_fields_reject_wrong_numbers(mod, assignment, fragment):
    assert_field_rejected(mod, MATH_FIELDS + assignment, fragment)


# Schema fields typed as lists of an alias or of a schema.

LIST_FIELDS = (
    "@type Port = i32\n"
    "@schema Point { x: i32, y*: i32 }\n"
    "@schema S { p*: list<Port>, pp*: list<list<Port>>, pts*: list<Point> }\n"
)


@pytest.mark.parametrize(
    "assignment",
    [
        "p = [1, 2]",
        "p = []",
        "pp = [[1], [2, 3], []]",
        "pts = [{ x = 1 }, { x = 2, y = 3 }]",
        "pts = []",
    ],
)
def test_lists_of_registered_types_accept_valid_items(mod, assignment):
    document = mod.QIM.parse(LIST_FIELDS + assignment)
    assert document.get(assignment.split(" = ")[0]) is not None


@pytest.mark.parametrize(
    "assignment, fragment",
    [
        ("p = [1, x]", "'x' does not match type 'Port'"),
        ("pp = [[1], [x]]", "'[x]' does not match type 'list<Port>'"),
        ("pts = [{ x = 1 }, { y = 2 }]", "'{ y = 2 }' does not match type 'Point'"),
        ("pts = [1]", "'1' does not match type 'Point'"),
    ],
)
def test_lists_of_registered_types_reject_a_bad_item(mod, assignment, fragment):
    assert_field_rejected(mod, LIST_FIELDS + assignment, fragment)
