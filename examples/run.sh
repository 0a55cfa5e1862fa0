#!/bin/bash
# The main job on the bundled sample data: builds the programs and runs them on examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/deps
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF >/dev/null
cmake --build build-release
BIN=build-release/bin
echo "== morfa on the sample text"
"$BIN/morfa" || true
