#!/bin/sh
# Installs what the tests need, builds, and runs every test: the C++ and Python
# suites in a normal build, and both again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Both builds treat warnings as errors, so the code
# stays warning-free. Exits non-zero when any test fails.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIML_BUILD_TESTS=ON -DQIML_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQIML_SANITIZE=ON -DQIML_BUILD_TESTS=ON -DQIML_WERROR=ON
cmake --build build-asan -j"$jobs"
# The C++ tests with leak detection; the Python suite gets its own sanitizer
# environment from CTest (runtimes preloaded into the interpreter).
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
