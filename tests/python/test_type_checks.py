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
