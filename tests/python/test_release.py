"""Releases that report through the unraisable hook leave a pending exception intact."""
import gc
import sys

import pytest

from qim_helpers import in_thread

MAKERS = [
    ("QIM", lambda mod: mod.QIM.parse("a = 1")),
    ("QIMBuilder", lambda mod: mod.QIMBuilder()),
]


@pytest.mark.parametrize("name, make", MAKERS, ids=[m[0] for m in MAKERS])
def test_foreign_release_while_an_exception_is_pending_keeps_it(mod, monkeypatch, name, make):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    holder = [in_thread(lambda: make(mod))["value"]]

    def items():
        yield holder.pop()
        raise KeyError("pending")

    # list() fails with the KeyError set and then drops its partial list,
    # whose only item is released here, off its creating thread.
    with pytest.raises(KeyError, match="pending"):
        list(items())
    gc.collect()
    assert [type(report.exc_value) for report in reports] == [RuntimeError]
    assert name in str(reports[0].exc_value)
