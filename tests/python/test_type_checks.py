"""Values checked against the types a document infers or declares, end to end."""
import pytest

from qim_helpers import raised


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
    message = raised(lambda: mod.QIM.parse(MATH_FIELDS + assignment))
    assert "Type mismatch for field" in message
    assert fragment in message
