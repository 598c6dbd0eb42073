#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite once
# more without the real installs under Wine, which the sanitizers do not see.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --for-tests
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "Building a second tree, build-asan/, with the sanitizers, and running the suite there"
cmake -S . -B build-asan -DKALVENSTOKE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E 'Wine'
