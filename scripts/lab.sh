#!/usr/bin/env bash
# The pen lab: builds the project and starts a server on 127.0.0.1 that draws
# through the library for a page in a browser, as the toolkit's Java side
# does (native_createPen, native_setBitmap, native_draw per event). Open the
# address it prints; Ctrl-C (or a kill of this script) ends it.
#   scripts/lab.sh [--port N] [--bitmap WxH] [--plugins FILE] [--listen ADDRESS]
#                  [--plugin-dir DIR] [--help]
# Defaults: port 8765, an 800x400 bitmap (the main job's), the plug-ins that ship.
# --plugin-dir DIR offers the plug-ins built in DIR (a plug-in author's build
# folder) as scripts/run-main.sh --plugin-dir draws with them: DIR goes first
# on the loader's path. When a plug-in file there changes, the lab makes its
# pens anew from the new build.
# KELVO_LAB_PREBUILT=DIR runs what is already built in the build folder DIR
# (the tests do), without installing or building anything.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
usage: scripts/lab.sh [--port N] [--bitmap WxH] [--plugins FILE] [--listen ADDRESS]
  --port N          the port to listen on (default 8765; 0: any free one)
  --bitmap WxH      the size of each page's bitmap (default 800x400)
  --plugins FILE    the plug-ins to offer, one a line; default the ones that ship
  --listen ADDRESS  listen on this IP address instead of 127.0.0.1 (0.0.0.0: all of
                    them), for a tablet on the same network; every request then needs
                    the access token of the address printed
  --plugin-dir DIR  also offer the plug-ins built in DIR (libKelvo<name>.so); when one is
                    rebuilt, its pens are made anew from the new file at the next stroke
  --help            this text
Builds the project (log: out/build.log), then serves the lab until Ctrl-C.
EOF
}
for arg in "$@"; do
  if [ "$arg" = "--help" ] || [ "$arg" = "-h" ]; then
    usage
    exit 0
  fi
done

args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  if [ "${args[i]}" = "--plugin-dir" ]; then
    if [ ! -d "${args[i + 1]}" ]; then
      echo "lab: --plugin-dir ${args[i + 1]} is not a folder" >&2
      exit 2
    fi
    args[i + 1]="$(cd "${args[i + 1]}" && pwd)"
    export LD_LIBRARY_PATH="${args[i + 1]}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  fi
done

mkdir -p out
build=${KELVO_LAB_PREBUILT:-build/main}
if [ -z "${KELVO_LAB_PREBUILT:-}" ]; then
  bash scripts/setup-deps.sh
  echo "building (log: out/build.log) ..."
  if ! { cmake -S . -B build/main -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_TESTS=OFF -DKELVO_STANDIN_GL=ON &&
         cmake --build build/main -j"$(nproc)" --target kelvo_java; } >out/build.log 2>&1; then
    tail -n 40 out/build.log >&2
    exit 1
  fi
fi
netty=""
for module in common buffer transport codec codec-http handler resolver; do
  netty="$netty:/usr/share/java/netty-$module.jar"
done
log=${KELVO_LAB_LOG:-out/lab.log}
echo "platform log: $log"

# The server runs as a child, so that the script stays to report how it
# ended; whatever ends the script ends the server first.
java -Djava.awt.headless=true -Djava.library.path="$build/lib" \
    -cp "$build/java/KelvoPen.jar:$build/java/KelvoPenTools.jar:$build/java/KelvoPenLab.jar$netty" \
    com.orvane.android.sdk.pen.lab.PenLab ${args[@]+"${args[@]}"} 2>"$log" &
server=$!
stop() {
  trap - INT TERM HUP
  kill -TERM "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  exit 0
}
trap stop INT TERM HUP
status=0
wait "$server" || status=$?
trap - INT TERM HUP
if [ "$status" -ne 0 ]; then
  grep '^pen-lab: \|^usage: \|^  --' "$log" >&2 || tail -n 20 "$log" >&2
  exit "$status"
fi
