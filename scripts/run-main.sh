#!/usr/bin/env bash
# The main job: builds the project and draws a stroke end to end into a PNG.
#   scripts/run-main.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build/main -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_TESTS=OFF >/dev/null
cmake --build build/main -j"$(nproc)" --target kelvo_stroke_demo
mkdir -p out
./build/main/bin/kelvo_stroke_demo "${1:-out/stroke.png}"
