#!/bin/sh
# Builds the extension module and runs the quickstart example through it.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQIML_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target qim_rs
PYTHONPATH=build /usr/bin/python3 examples/quickstart.py
