#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo) and runs, in one run, every comparison with another
# library and the end-to-end monitoring cases; prints a table of ratios (ours / peer) and the
# end-to-end counters, then the program's CPU at rest and with changing devices
# (scripts/cpu_at_rest.sh). Exits non-zero when a goal is not met or a datagram was lost.
#
#   scripts/bench.sh [--build DIR] [--repetitions N] [--min-time S] [--no-end-to-end]
#
# Each comparison side runs N times (default 5), interleaved at random with the other sides, and
# the table takes the medians. The end-to-end cases need a network namespace of their own, which
# needs root; without one they are skipped. The JSON results stay in DIR/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

build=build/release
repetitions=5
min_time=0.2
end_to_end=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --repetitions) repetitions="$2"; shift 2 ;;
    --min-time) min_time="$2"; shift 2 ;;
    --no-end-to-end) end_to_end=0; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

kesh_install_deps
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESH_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target kesh_bench

bench="$build/bench/kesh_bench"
out="$build/bench-results"
mkdir -p "$out"
results=("$out/compare.json")

echo "== comparisons ($repetitions repetitions, interleaved)"
"$bench" --benchmark_filter='^compare/' \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time="$min_time" \
  --benchmark_out="$out/compare.json" --benchmark_out_format=json >/dev/null

if [ "$end_to_end" -eq 1 ]; then
  echo "== end to end"
  "$bench" --benchmark_filter='^end_to_end/' \
    --benchmark_out="$out/end_to_end.json" --benchmark_out_format=json >/dev/null
  results+=("$out/end_to_end.json")
fi

echo
report_status=0
python3 bench/report.py "${results[@]}" || report_status=$?

echo
echo "== the program's CPU, at rest and with changing devices"
cmake --build "$build" -j"$(nproc)" --target zamo_fieldlink trk_monitor kglui_skin >/dev/null
cpu_status=0
scripts/cpu_at_rest.sh --build "$build" --check || cpu_status=$?
[ "$report_status" -ne 0 ] && exit "$report_status"
exit "$cpu_status"
