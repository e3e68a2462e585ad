#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and runs every one of them:
# the input pipeline, the render thread's queue and the plug-in host on Google
# Benchmark, the Java bridge on the JVM, and a stroke drawn through InkPen
# event by event. The drawing path is chosen when a plug-in is compiled, so
# the stroke benchmark is built twice, on GL (build/bench) and on the software
# path (build/bench-software, KELVO_STANDIN_GL=OFF, that target alone), and
# both run here. Writes out/bench.json (machine, GL renderer, date, every
# figure and ratio) and prints a summary table. Each benchmark is repeated
# (KELVO_BENCH_REPETITIONS, default 9) and medians are reported: the machine
# may be shared. The library's log goes to /dev/null, since Debian's liblog
# writes every line to stderr; the stroke runs' log goes through a filter that
# keeps the render thread's lines alone (out/bench/stroke-*.log), which name
# the GL renderer.
#   scripts/bench.sh [results.json]
set -euo pipefail
cd "$(dirname "$0")/.."
KELVO_WITH_BENCHMARKS=1 bash scripts/setup-deps.sh
out=${1:-out/bench.json}
reps=${KELVO_BENCH_REPETITIONS:-9}
mkdir -p "$(dirname "$out")" out/bench
echo "building (log: out/bench/build.log) ..."
targets=(kelvo_bench_input kelvo_bench_render kelvo_bench_host kelvo_bench_java)
common=(-DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_BENCHMARKS=ON)
# The option is given both ways: a build folder keeps what it was first configured with.
if ! { cmake -S . -B build/bench "${common[@]}" -DKELVO_STANDIN_GL=ON &&
       cmake --build build/bench -j"$(nproc)" --target "${targets[@]}" kelvo_bench_stroke &&
       cmake -S . -B build/bench-software "${common[@]}" -DKELVO_STANDIN_GL=OFF &&
       cmake --build build/bench-software -j"$(nproc)" --target kelvo_bench_stroke; } >out/bench/build.log 2>&1; then
  tail -n 40 out/bench/build.log >&2
  exit 1
fi
for b in input render host; do
  echo "running kelvo_bench_$b ..."
  build/bench/bin/kelvo_bench_$b --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_out=out/bench/$b.json --benchmark_out_format=json >out/bench/$b.txt 2>/dev/null
done
# One repetition a process, GL and software taking turns, so that load from
# elsewhere on a shared machine falls on both sides of each pair.
echo "running kelvo_bench_stroke, GL (build/bench) and software (build/bench-software) in turn ..."
rm -f out/bench/stroke-*
for ((i = 1; i <= reps; i++)); do
  for path in gl software; do
    if [ "$path" = gl ]; then dir=build/bench; else dir=build/bench-software; fi
    "$dir/bin/kelvo_bench_stroke" --benchmark_out=out/bench/stroke-$path-$i.json --benchmark_out_format=json \
      2>&1 >>out/bench/stroke-$path.txt | sed -n '/^KelvoRenderer /p' >>out/bench/stroke-$path.log
  done
done
echo "running the Java bridge benchmark ..."
java -Dkelvo.bench.repetitions="$((reps * 3))" -Djava.library.path=build/bench/lib \
  -cp build/bench/java/KelvoPen.jar:build/bench/bench/KelvoPenBench.jar \
  com.orvane.android.sdk.pen.pen.KelvoBenchmark out/bench/java.json >/dev/null 2>/dev/null
python3 bench/report.py out/bench "$out" "scripts/bench.sh $*"
