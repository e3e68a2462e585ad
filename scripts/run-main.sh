#!/usr/bin/env bash
# The main job: builds the project and, on the JVM, draws a stroke end to end
# as the toolkit's Java side does: loads libKelvoPenCommon, creates the InkPen
# plug-in by its pen name through native_createPen, sets a Java Bitmap, feeds
# the stroke event by event through native_draw and saves the bitmap as a PNG.
#   scripts/run-main.sh [output.png] [pen, e.g. DefaultPen]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
mkdir -p out
echo "building (log: out/build.log) ..."
if ! { cmake -S . -B build/main -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_TESTS=OFF &&
       cmake --build build/main -j"$(nproc)"; } >out/build.log 2>&1; then
  tail -n 40 out/build.log >&2
  exit 1
fi
output=${1:-out/stroke.png}
# The platform log (every library line) goes to a file; the summary to stdout.
if ! java -Djava.library.path=build/main/lib \
    -cp build/main/java/KelvoPen.jar:build/main/java/KelvoPenTools.jar \
    com.orvane.android.sdk.pen.tools.DrawStroke "$output" "${2:-InkPen}" 2>out/main.log; then
  cat out/main.log >&2
  exit 1
fi
echo "platform log: out/main.log"
