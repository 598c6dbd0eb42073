#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite once
# more without the real installs under Wine, which the sanitizers do not see.
# Two lean trees follow: a Release build as packagers make it, which fails
# on any warning (the optimiser's inlining finds warnings the other trees do
# not), and a build without optimisation and with the C++ library's
# assertions, whose suite runs without the real installs (an unset pointer
# or an index out of range shows there when the optimised build hides it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --for-tests
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "Building a second tree, build-asan/, with the sanitizers, and running the suite there"
cmake -S . -B build-asan -DKALVENSTOKE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E 'Wine'

echo "Building build-release/ as packagers do (Release), any warning an error"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build-release -j"$(nproc)"

echo "Building build-debug/ without optimisation and with -D_GLIBCXX_ASSERTIONS, and running the suite there without Wine"
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS >/dev/null
cmake --build build-debug -j"$(nproc)" --target kalvenstoke_tests
ctest --test-dir build-debug --output-on-failure -j"$(nproc)" -LE 'wine|long'
