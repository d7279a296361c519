import importlib

import pytest

MODULE_NAMES = ("qim_rs", "qim_py")


@pytest.fixture(params=MODULE_NAMES)
def mod(request):
    """Each test that takes `mod` runs against both modules."""
    return importlib.import_module(request.param)
