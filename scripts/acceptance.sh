#!/usr/bin/env bash
# End-to-end check of the built program: its window on a real X server (Xvfb) driven with real X
# input (xdotool), its configuration file, its datagrams and its crash report, all inside a
# network namespace of its own where only loopback exists. The cases are in scripts/acceptance.py;
# this makes the namespace and the X server they run in.
#
#   scripts/acceptance.sh [BUILD_DIR] [--case NAME ...]   (default build/release; needs zamo_fieldlink and skin/)
#   scripts/acceptance.sh --list                          names the cases, in the order they run
#
# Without --case every case runs. The first, cpu_at_rest, measures the program's CPU at rest
# (scripts/cpu_at_rest.sh, needs trk_monitor) and shows it; only a core kept busy fails it. It makes
# its own namespace; the other cases run in one made here, on an X server of their own.
# Needs root (for the network namespace), Xvfb, xdotool, xprop and python3. Where any of them is
# missing, or no namespace can be made, it says so and skips: exit status 0 without checks. A
# failed check makes the exit status 1. KESH_ACCEPTANCE_KEEP=PREFIX keeps the screenshots, the
# window pictures and the logs of failed cases under PREFIX.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="build/release"
cases=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --case) cases+=("$2"); shift 2 ;;
    --list) echo cpu_at_rest; exec python3 "$root/scripts/acceptance.py" --list ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    -*) echo "acceptance: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
case "$build" in /*) ;; *) build="$root/$build" ;; esac

skip() { echo "acceptance: SKIP: $*"; exit 0; }

# The cases of scripts/acceptance.py among those asked for; cpu_at_rest is run here.
cpu=1
python_cases=()
if [ ${#cases[@]} -gt 0 ]; then
  cpu=0
  for c in "${cases[@]}"; do
    if [ "$c" = cpu_at_rest ]; then cpu=1; else python_cases+=(--case "$c"); fi
  done
fi

if [ -z "${KESH_ACCEPTANCE_INSIDE:-}" ]; then
  command -v python3 >/dev/null 2>&1 || skip "python3 is not installed"
  if [ ${#python_cases[@]} -gt 0 ]; then
    python3 "$root/scripts/acceptance.py" --list "${python_cases[@]}" >/dev/null || exit 2
  fi
  [ -x "$build/zamo_fieldlink" ] || skip "no program at $build/zamo_fieldlink"
  [ -d "$build/skin" ] || skip "no skin folder at $build/skin"
  [ "$(id -u)" -eq 0 ] || skip "needs root for the network namespace"
  for tool in Xvfb xdotool xprop unshare ip; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
  unshare -n true 2>/dev/null || skip "no network namespace can be made here"
  cpu_status=0
  if [ "$cpu" -eq 1 ]; then
    # The program's CPU at rest (no device; 12 devices that do not change), from the CPU time the
    # kernel counts for it. Its goal, 2 % of a core, is a measure of speed, which depends on what
    # else the machine runs: scripts/bench.sh holds the program to it. Here the shares are shown,
    # and the check fails only when the program keeps a good part of a core busy with nothing to
    # show (a frame loop that never rests), which no load on the machine explains.
    echo "case cpu_at_rest"
    cpu_out=$(mktemp)
    # Every step has a time limit, so that a hang costs minutes, not the rest of the run: timeout
    # signals its whole process group (the program, the servers, the tools started inside), and
    # kills what is left a little later.
    timeout --kill-after=15 300 scripts/cpu_at_rest.sh --build "$build" --seconds 10 --rest-only |
      tee "$cpu_out" || cpu_status=$?
    awk '/^program CPU at rest/ { line = $0; sub(/.*devices?[ ]+/, "", line); share = line + 0
           if (share > 25) { print "acceptance: FAIL: the program keeps " share " % of a core busy at rest"; bad = 1 } }
         END { exit bad }' "$cpu_out" || cpu_status=1
    rm -f "$cpu_out"
  fi
  [ "$cpu" -eq 1 ] && [ ${#cases[@]} -gt 0 ] && [ ${#python_cases[@]} -eq 0 ] && exit "$cpu_status"
  export KESH_ACCEPTANCE_INSIDE=1
  timeout --kill-after=15 900 unshare -n bash "$0" --build "$build" "${python_cases[@]}"
  status=$?
  [ "$status" -eq 124 ] && echo "acceptance: FAIL: the checks did not end within 900 s"
  [ "$status" -ne 0 ] && exit "$status"
  exit "$cpu_status"
fi

# ---- inside the namespace ------------------------------------------------------------------------
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

work=$(mktemp -d /tmp/zamo_acceptance.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The program, its skin and icon, from which each case makes folders of its own.
cp "$build/zamo_fieldlink" "$work/"
cp -r "$build/skin" "$work/skin"
[ -f "$build/zamo.ico" ] && cp "$build/zamo.ico" "$work/"

# A display number of its own, clear of those people use by hand (Xvfb takes it atomically).
source "$root/scripts/deps.sh"
kesh_start_xvfb 60 89 || skip "no free display number for Xvfb"
xvfb_pid=$KESH_XVFB_PID

python3 "$root/scripts/acceptance.py" --work "$work" "${python_cases[@]}"
