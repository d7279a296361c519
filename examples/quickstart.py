"""A first look at QIML from Python: run with the build folder on PYTHONPATH."""
import qim_py
import qim_rs

for module in (qim_rs, qim_py):
    print(f"{module.__name__} {module.__version__}: {', '.join(module.__all__)}")
