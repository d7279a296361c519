"""QIM.load of files that assign one key on many lines."""
import struct

import pytest

from qim_helpers import write


def taken_table_slots(cache_bytes):
    """The (hash, node) entries of a cache file's hash table, empty slots left out."""
    root = len(cache_bytes) - 44
    offset, count = struct.unpack_from("<iI", cache_bytes, root + 36)
    start = root + 36 + offset
    slots = (struct.unpack_from("<QI", cache_bytes, start + 16 * i) for i in range(count))
    return [slot for slot in slots if slot[1] != 0xFFFFFFFF]


@pytest.mark.parametrize("repeats, lone", [(3000, 0), (2000, 500)], ids=["one-key", "between-lone-keys"])
def test_a_repeated_key_answers_as_before_and_takes_one_table_entry(mod, tmp_path, repeats, lone):
    lines = []
    for r in range(repeats):
        lines.append(f"k = {r}")
        if r < lone:
            lines.append(f"lone{r} = x{r}")
    source = write(tmp_path / "cfg.qiml", "\n".join(lines) + "\n")
    document = mod.QIM.load(str(source))
    assert document.get("k") == "0"
    assert document.get("lone7") == ("x7" if lone else None)
    assert document.get("absent") is None
    assert len(document) == repeats + lone
    assert document.keys() == [line.split(" = ")[0] for line in lines]
    assert document.to_dict()["k"] == str(repeats - 1)
    assert len(taken_table_slots((tmp_path / "cfg.qim.bin").read_bytes())) == 1 + lone
