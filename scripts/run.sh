#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#
#   scripts/run.sh [--host-network] [--seconds N] [--screenshot FILE] [--devices N]
#
# By default the program runs in a network namespace of its own, where only loopback exists,
# together with a demo transmitter (the headless monitor tool, trk_monitor) that reports a dozen
# changing devices, so the table fills and nothing reaches the host's network. The first start
# there writes a configuration that switches monitoring on; later starts keep what was saved.
#   --host-network     run on the host's network instead, without the demo transmitter, for real
#                      use with the stations of that network (nothing is changed in the
#                      configuration)
#   --seconds N        end after N seconds: save a screenshot of the window (Ctrl+Alt+F4), quit
#                      the program as a user would (it saves its configuration) and print where
#                      the screenshot, the configuration and the log are
#   --screenshot FILE  with --seconds: also copy the screenshot to FILE
#   --devices N        devices of the demo transmitter (default 12)
# When no display answers, a virtual X server is started and the run is headless: --seconds
# defaults to 20 then.
#
# The program keeps its configuration (zamo_merrow_monitoring.config), its logs (logs/) and its
# screenshots (screenshots/) in its own folder, build/release; the demo transmitter logs into
# build/release/demo_transmitter/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
. scripts/deps.sh

host_network=0
seconds=""
copy_to=""
devices=12
while [ $# -gt 0 ]; do
  case "$1" in
    --host-network) host_network=1 ;;
    --seconds) seconds="${2:?--seconds needs a value}"; shift ;;
    --screenshot) copy_to="${2:?--screenshot needs a file}"; shift ;;
    --devices) devices="${2:?--devices needs a value}"; shift ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$copy_to" in ""|/*) ;; *) copy_to="$root/$copy_to" ;; esac
for number in "$devices" "${seconds:-0}"; do
  case "$number" in
    ""|*[!0-9]*) echo "--devices and --seconds take a whole number, not: $number" >&2; exit 2 ;;
  esac
done

kesh_install_deps
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"${KESH_JOBS:-$(nproc)}" --target zamo_fieldlink trk_monitor kglui_skin

bin="$root/build/release"
program="$bin/zamo_fieldlink"
config="$bin/zamo_merrow_monitoring.config"

if ! { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  kesh_ensure_display
  if ! xdpyinfo >/dev/null 2>&1; then
    echo "no display, and no virtual X server could be started" >&2
    exit 1
  fi
  seconds="${seconds:-20}"
  echo "no display: running headless on the virtual X server $DISPLAY for $seconds s"
fi

# Runs the program; with a time limit, takes the screenshot, quits it and prints the paths.
# Called inside the network namespace for the default run.
run_program() {
  if [ -z "$seconds" ]; then
    "$program"
    return
  fi
  rm -f "$bin/screenshots/_Zamo_Merrow_Monitoring.png"
  "$program" &
  local pid=$! window="" i
  for i in $(seq 1 100); do
    window=$(xdotool search --name '^Zamo Merrow Monitoring$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep "$seconds"
  if [ -n "$window" ]; then
    # Ctrl+Alt+F4 goes to the window itself: the X server's keymap would take the chord from
    # the keyboard for switching terminals.
    xdotool key --window "$window" ctrl+alt+F4 2>/dev/null || true
    sleep 1
  fi
  kill -TERM "$pid" 2>/dev/null || true
  local status=0
  wait "$pid" || status=$?
  local shot="$bin/screenshots/_Zamo_Merrow_Monitoring.png"
  local log
  log=$(ls -t "$bin"/logs/log_*.txt 2>/dev/null | head -n1 || true)
  echo "program ended with status $status"
  if [ -f "$shot" ]; then
    echo "screenshot:    $shot"
    if [ -n "$copy_to" ]; then mkdir -p "$(dirname "$copy_to")"; cp "$shot" "$copy_to"; echo "copied to:     $copy_to"; fi
  else
    echo "screenshot:    (none was written)"
  fi
  echo "configuration: $config"
  echo "log:           ${log:-(none)}"
  return "$status"
}

if [ "$host_network" -eq 1 ]; then
  run_program
  exit $?
fi

# The first run in the namespace: monitoring on, receiver mode, the default table.
if [ ! -f "$config" ]; then
  printf '<mmi>\n<mmi_active>\n1\n</mmi_active>\n<mmi_tm>\n1\n</mmi_tm>\n</mmi>\n' > "$config"
fi

unshare_cmd=(unshare -n)
if [ "$(id -u)" -ne 0 ]; then
  # Without root a user namespace gives the right to make the network namespace.
  unshare_cmd=(unshare -r -n)
fi
export -f run_program
export program bin config seconds copy_to
if ! "${unshare_cmd[@]}" true 2>/dev/null; then
  echo "no network namespace can be made here (needs root or user namespaces); use --host-network" >&2
  exit 1
fi
# Not exec: the virtual X server started above is stopped when this shell exits.
"${unshare_cmd[@]}" bash -c '
  set -euo pipefail
  ip link set lo up
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo
  mkdir -p "$bin/demo_transmitter"
  (cd "$bin/demo_transmitter" && exec ../trk_monitor --mode transmitter --devices "'"$devices"'" --animate --rows 0 >/dev/null 2>&1) &
  sender=$!
  trap "kill $sender 2>/dev/null || true" EXIT
  run_program
'
