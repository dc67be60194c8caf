#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo) and runs, in one run, every comparison with another
# library and the end-to-end monitoring cases; prints a table of ratios (ours / peer) and the
# end-to-end counters, then the program's CPU at rest, with changing devices and while the pointer
# moves over its window at 12 and 100,000 devices (scripts/cpu_at_rest.sh --pointer) with the
# toolkit's own work per pointer motion beside them (panel_pointer, information), and its receiver
# at 100,000 unchanging devices (scripts/cpu_at_rest.sh --receiver: the sync thread's share and the
# datagrams the kernel dropped while the table filled), then the program as a user meets it (scripts/program_bench.sh): datagram-to-pixels latency (median and
# worst) and receive cycles never shown at 12 and 10,000 changing devices, the transmitter's cycles
# a second and CPU at 100,000 changing devices, and the main thread's work for Ctrl+A, Remove
# Selection, adding a filter group, applying a typed filter and fitting a column at 100,000 devices,
# as a ratio to one frame period. Every line states its goal and whether it is met. Exits non-zero when a
# datagram was lost or an enforced goal is not met: the comparison goals of bench/report.py (the
# frame comparison's live workload excepted) and the CPU limits of cpu_at_rest.sh --check; the
# other goals are shown only.
#
#   scripts/bench.sh [--build DIR] [--repetitions N] [--min-time S] [--no-end-to-end]
#                    [--frame-devices "100 1000 10000 100000"] [--program-seconds S] [--frames-only]
#
# --frames-only runs the frame and own-work comparisons alone and prints their tables.
#
# The frame comparisons (the monitoring panel's table beside Dear ImGui's, on an X display: a
# virtual one is started when none is reachable) run for each number of devices given and two
# workloads (live:0, only the devices' ages change between frames; live:1, every value column of
# every device, as a live system), each side N times in alternating order, a fixed number of
# frames each, each run a process of its own; they
# print ours / ImGui for the time per frame and for the process CPU time per frame (medians). Ours
# runs two ways: a whole frame every time, and the program's own frame pass, which draws only
# around the cells a refresh changed (then checks that the picture built up is a whole frame's).
#
# Beside them, the toolkits' own frame work without the GL driver (the main thread's CPU time per
# frame): ours from the refresh through the frame pass that builds the vertex ranges of what
# changed, run with Mesa's driver drawing nothing (GALLIUM_NOOP=1), and a whole frame the same way;
# ImGui's from NewFrame through Render (its draw lists). The table gives the ratio of the medians of
# alternating runs with its goals (at most ImGui's with every value changing, a quarter of it with
# ages only) and the program's pass against a whole frame (at most 1), each with the machine's load.
#
# A double press on a header separator at 100,000 rows (the column fitted to its texts, then a press
# that changes nothing) is timed against a whole frame (monitoring_panel_fit_column).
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
frame_devices="100 1000 10000 100000"
program_seconds=20
frames_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --repetitions) repetitions="$2"; shift 2 ;;
    --min-time) min_time="$2"; shift 2 ;;
    --no-end-to-end) end_to_end=0; shift ;;
    --frame-devices) frame_devices="$2"; shift 2 ;;
    --program-seconds) program_seconds="$2"; shift 2 ;;
    --frames-only) frames_only=1; shift ;;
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

if [ "$frames_only" -eq 0 ]; then
  echo "== comparisons ($repetitions repetitions, interleaved)"
  "$bench" --benchmark_filter='^compare/' \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$out/compare.json" --benchmark_out_format=json >/dev/null
else
  results=()
fi

# Runs the sides of a per-frame comparison (KIND: frame or own), each size and workload in a process
# of its own per round, the sides taking turns (which goes first changes with each round), so that
# no side runs on a machine the other warmed or filled. The own-work runs of ours go through Mesa's
# driver drawing nothing (GALLIUM_NOOP=1); ImGui's own work makes no GL call at all. That driver runs
# behind Mesa's threaded context unless GALLIUM_THREAD=0, and the threaded context takes the vertex
# arrays the toolkit draws from its own memory for buffers of the driver's: it writes into the heap
# beside them and the process crashes now and then (Mesa 22.3). Without it the figures are the same.
run_alternating() {
  local kind=$1 round n live side json
  local -a sides env_of
  rm -f "$out/$kind"-*.json
  for round in $(seq 1 "$repetitions"); do
    for n in $frame_devices; do
      for live in 0 1; do
        sides=(ours peer_imgui ours_program)
        if [ $(((round + n + live) % 2)) -eq 1 ]; then sides=(ours_program peer_imgui ours); fi
        for side in "${sides[@]}"; do
          json="$out/$kind-$n-$live-$side-$round.json"
          env_of=(env -u GALLIUM_NOOP)
          [ "$kind" = own ] && [ "$side" != peer_imgui ] && env_of=(env GALLIUM_NOOP=1 GALLIUM_THREAD=0)
          # Mesa's no-op driver may crash as the process ends, after the results are written.
          if ! "${env_of[@]}" "$bench" --benchmark_filter="^compare_$kind/panel_table/$side/devices:$n/live:$live/" \
            --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1 &&
            ! { [ "$kind" = own ] && python3 -c 'import json, sys; json.load(open(sys.argv[1]))["benchmarks"][0]["own_cpu_ms_per_frame"]' "$json" 2>/dev/null; }; then
            echo "warning: the $side $kind work at $n devices, live $live, failed (round $round)" >&2
            continue
          fi
          results+=("$json")
        done
      done
    done
  done
}

if [ -n "$frame_devices" ]; then
  echo "== frames: devices $frame_devices, ages only and live values ($repetitions rounds, alternating)"
  kesh_ensure_display
  run_alternating frame
  # The toolkits' own frame work without the GL driver.
  echo "== own frame work: devices $frame_devices, ages only and live values ($repetitions rounds, alternating)"
  run_alternating own
fi

if [ "$frames_only" -eq 1 ]; then
  echo
  python3 bench/report.py "${results[@]}"
  exit $?
fi

if [ "$end_to_end" -eq 1 ]; then
  echo "== end to end"
  "$bench" --benchmark_filter='^end_to_end/' \
    --benchmark_out="$out/end_to_end.json" --benchmark_out_format=json >/dev/null
  results+=("$out/end_to_end.json")
fi

echo "== a held selection of 100,000 rows, and Ctrl+A"
kesh_ensure_display
selection_status=0
"$bench" --benchmark_filter='^panel_select' \
  --benchmark_out="$out/selection.json" --benchmark_out_format=json >/dev/null 2>&1 || selection_status=$?

echo "== fitting a column of 100,000 rows"
fit_status=0
"$bench" --benchmark_filter='^monitoring_panel_fit_column' \
  --benchmark_out="$out/fit.json" --benchmark_out_format=json >/dev/null 2>&1 || fit_status=$?

# The toolkit's own work per pointer motion over the panel (the event and the frame pass after it),
# without the GL driver (and without Mesa's threaded context, as the own-work runs above): each
# number of devices in a process of its own.
echo "== the toolkit's work per pointer motion (GALLIUM_NOOP=1), 12 and 100,000 devices"
pointer_results=()
for n in 12 100000; do
  json="$out/pointer-$n.json"
  rm -f "$json"
  env GALLIUM_NOOP=1 GALLIUM_THREAD=0 "$bench" --benchmark_filter="^panel_pointer/devices:$n/" \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1 || true
  if python3 -c 'import json, sys; json.load(open(sys.argv[1]))["benchmarks"][0]["own_cpu_ms_per_motion"]' "$json" \
    >/dev/null 2>&1; then
    pointer_results+=("$json")
  else
    echo "warning: the pointer benchmark at $n devices failed" >&2
  fi
done

echo
report_status=0
python3 bench/report.py "${results[@]}" || report_status=$?

# A double press on a column's header separator at 100,000 rows (the column widened to its texts,
# then a press that changes nothing), from the press to its frame, against a whole frame: shown,
# not enforced.
if [ "$fit_status" -eq 0 ]; then
  python3 - "$out/fit.json" <<'PYTHON'
import json, sys
data = json.load(open(sys.argv[1]))
load = (data.get("context", {}).get("load_avg") or [0])[0]
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration" or "fit_whole_frames" not in b:
        continue
    for key, what, goal in (("fit_whole_frames", "fitting a column, 100,000 rows", 2.0),
                            ("fit_again_whole_frames", "fitting a fitted column, 100,000 rows", 0.5)):
        r = b[key]
        print("%-48s %.2f whole frames (%.0f ms against %.1f); goal: <= %g %s (not enforced); load %.1f" %
              (what, r, b[key.replace("whole_frames", "ms")], b["whole_frame_ms"], goal,
               "met" if r <= goal else "NOT MET", load))
PYTHON
else
  echo "warning: the fitting benchmark failed" >&2
fi

# What a held selection costs a frame pass (against none selected) and what Ctrl+A costs, as a
# ratio to one whole frame: shown, not enforced.
if [ "$selection_status" -eq 0 ]; then
  python3 - "$out/selection.json" <<'PYTHON'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"}
def find(prefix):
    return next((b for n, b in runs.items() if n.startswith(prefix)), None)
for moving in (0, 1):
    none, held = (find("panel_selection_pass/selected:%d/moving:%d/" % (sel, moving)) for sel in (0, 1))
    if none and held:
        ratio = held["real_time"] / none["real_time"]
        print("%-48s %.2f x none selected (%.2f against %.2f ms); goal: <= 1.25 %s (not enforced)" %
              ("frame pass, 100,000 rows selected, %s devices" % ("changing" if moving else "still"), ratio,
               held["real_time"], none["real_time"], "met" if ratio <= 1.25 else "NOT MET"))
ctrl_a = find("panel_select_all/")
if ctrl_a and "ratio_to_whole_frame" in ctrl_a:
    r = ctrl_a["ratio_to_whole_frame"]
    print("%-48s %.2f whole frames; goal: <= 2 %s (not enforced)" % ("Ctrl+A, 100,000 rows", r,
                                                                   "met" if r <= 2 else "NOT MET"))
PYTHON
else
  echo "warning: the selection benchmarks failed" >&2
fi

echo
echo "== the program's CPU, at rest, with changing devices and with the pointer moving"
cmake --build "$build" -j"$(nproc)" --target zamo_fieldlink trk_monitor kglui_skin >/dev/null
cpu_status=0
cpu_out="$out/cpu.txt"
# A runtime folder of its own: the program keeps one copy per user through a lock there, and a copy
# someone else runs on this machine would otherwise make the measured one refuse to start.
runtime=$(mktemp -d /tmp/zamo_bench_runtime.XXXXXX)
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" scripts/cpu_at_rest.sh --build "$build" --check --pointer | tee "$cpu_out" || cpu_status=$?
rm -rf "$runtime"
# The pointer moving diagonally over the window: 12 devices are held to their limit (5 % of a core)
# there. At 100,000 devices the table's own refreshes cost what they cost with the pointer still;
# what the motion adds to that is to stay within 2 points of a core, shown here and not enforced.
awk 'function share(line) { sub(/.*devices[ ]+/, "", line); sub(/ %.*/, "", line); return line + 0 }
  /pointer still, 100,000 devices/ { still = share($0); have_still = 1 }
  /pointer moving, 100,000 devices/ { moving = share($0); have_moving = 1 }
  END { if (have_still && have_moving)
    printf "%-48s %.1f %% of a core (%.1f moving, %.1f still); goal: <= 2 %% %s (not enforced)\n",
      "program CPU the pointer adds, 100,000 devices", moving - still, moving, still,
      (moving - still <= 2 ? "met" : "NOT MET") }' "$cpu_out"
# What the toolkit does per motion, which the rows above include: information, no goal of its own.
if [ ${#pointer_results[@]} -gt 0 ]; then
  python3 - "${pointer_results[@]}" <<'PYTHON'
import json, sys
for path in sys.argv[1:]:
    data = json.load(open(path))
    load = (data.get("context", {}).get("load_avg") or [0])[0]
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or "own_cpu_ms_per_motion" not in b:
            continue
        print("%-48s %.3f ms per motion (%d of %d passes drew); information, no goal; load %.1f" %
              ("toolkit work per pointer motion, %s devices" % format(int(b["devices"]), ","),
               b["own_cpu_ms_per_motion"], b["frames_drawn"], b["iterations"], load))
PYTHON
fi

echo
echo "== the receiver at 100,000 unchanging devices (scripts/cpu_at_rest.sh --receiver; goals shown, not enforced)"
runtime=$(mktemp -d /tmp/zamo_bench_runtime.XXXXXX)
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" scripts/cpu_at_rest.sh --build "$build" --receiver ||
  echo "warning: the receiver case of scripts/cpu_at_rest.sh could not run" >&2
rm -rf "$runtime"

echo
echo "== the program as a user meets it: datagram to pixels, the transmitter at 100,000 devices, actions"
echo "   at 100,000 devices (scripts/program_bench.sh; goals shown, not enforced)"
scripts/program_bench.sh --build "$build" --seconds "$program_seconds" ||
  echo "warning: a case of scripts/program_bench.sh could not run" >&2
[ "$report_status" -ne 0 ] && exit "$report_status"
exit "$cpu_status"
