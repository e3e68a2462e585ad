#!/usr/bin/env bash
# The pen lab: builds the project and starts a server on 127.0.0.1 that draws
# through the library for a page in a browser, as the toolkit's Java side
# does (native_createPen, native_setBitmap, native_draw per event). Open the
# address it prints; Ctrl-C ends it.
#   scripts/lab.sh [--port N] [--bitmap WxH] [--plugins FILE]
# Defaults: port 8765, an 800x400 bitmap (the main job's), the plug-ins that ship.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
mkdir -p out
echo "building (log: out/build.log) ..."
if ! { cmake -S . -B build/main -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_TESTS=OFF -DKELVO_STANDIN_GL=ON &&
       cmake --build build/main -j"$(nproc)" --target kelvo_java; } >out/build.log 2>&1; then
  tail -n 40 out/build.log >&2
  exit 1
fi
echo "platform log: out/lab.log"
status=0
java -Djava.awt.headless=true -Djava.library.path=build/main/lib \
    -cp build/main/java/KelvoPen.jar:build/main/java/KelvoPenTools.jar:build/main/java/KelvoPenLab.jar \
    com.orvane.android.sdk.pen.lab.PenLab "$@" 2>out/lab.log || status=$?
# Ctrl-C or a kill is how the lab ends.
if [ "$status" -eq 130 ] || [ "$status" -eq 143 ]; then
  exit 0
fi
if [ "$status" -ne 0 ]; then
  grep '^pen-lab: \|^usage: \|^  --' out/lab.log >&2 || tail -n 20 out/lab.log >&2
  exit "$status"
fi
