#!/usr/bin/env bash
# The main job: builds the project and, on the JVM, replays a stroke trace
# through a pen as the toolkit's Java side does: loads libKelvoPenCommon,
# creates the pen by its pen name through native_createPen, sets a Java
# Bitmap, feeds the trace event by event through native_draw, and writes the
# finished bitmap (out/stroke.png), a picture of the raw, filtered and
# predicted input (out/input.png) and a summary.
#   scripts/run-main.sh [--trace FILE] [--pen NAME] [--color RRGGBB] [--size PX]
#                       [--bitmap WxH] [--out DIR] [--plugin-dir DIR] [--help]
# Defaults: traces/signature.trace, InkPen, out/.
# --plugin-dir DIR draws with the pen's plug-in as built in DIR (a plug-in
# author's build folder) instead of the one beside the library: the library
# opens plug-ins by bare file name, and the loader searches LD_LIBRARY_PATH
# before the library's own folder. Relative paths are taken from the
# repository's root, as for the other options.
set -euo pipefail
cd "$(dirname "$0")/.."
plugin_dir=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  if [ "${args[i]}" = "--plugin-dir" ]; then
    plugin_dir="${args[i + 1]}"
  fi
done
if [ -n "$plugin_dir" ]; then
  if [ ! -d "$plugin_dir" ]; then
    echo "run-main: --plugin-dir $plugin_dir is not a folder" >&2
    exit 1
  fi
  plugin_dir="$(cd "$plugin_dir" && pwd)"
fi
bash scripts/setup-deps.sh
mkdir -p out
echo "building (log: out/build.log) ..."
if ! { cmake -S . -B build/main -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_TESTS=OFF -DKELVO_STANDIN_GL=ON &&
       cmake --build build/main -j"$(nproc)"; } >out/build.log 2>&1; then
  tail -n 40 out/build.log >&2
  exit 1
fi
# The platform log (every library line) goes to a file; the summary to stdout.
status=0
if [ -n "$plugin_dir" ]; then
  export LD_LIBRARY_PATH="$plugin_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
fi
java -Djava.awt.headless=true -Djava.library.path=build/main/lib \
    -cp build/main/java/KelvoPen.jar:build/main/java/KelvoPenTools.jar \
    com.orvane.android.sdk.pen.tools.DrawStroke "$@" 2>out/main.log || status=$?
if [ "$status" -ne 0 ]; then
  # The program's own messages, without the platform log around them.
  grep '^draw-stroke: ' out/main.log >&2 || tail -n 20 out/main.log >&2
  echo "platform log: out/main.log" >&2
  exit "$status"
fi
# The stand-in render thread logs its GL context when it starts; the stroke
# was drawn there, by the plug-in's shaders.
renderer=$(sed -n 's/^KelvoRenderer I .* render thread [^:]*: \(OpenGL ES .*\)$/\1/p' out/main.log | head -n 1)
if [ -n "$renderer" ]; then
  echo "drawn by: $renderer"
elif [[ " $* " != *" --help "* && " $* " != *" -h "* ]]; then
  echo "run-main: no GL render thread was started (see out/main.log)" >&2
  exit 1
fi
echo "platform log: out/main.log"
