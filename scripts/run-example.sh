#!/usr/bin/env bash
# Sets up, builds and packages the sample product in examples/sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build/kalvenstoke-pack examples/sample/app.xml
