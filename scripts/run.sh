#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#
# Until the windowed application exists, this starts the toolkit demo (kglui_demo): a window with a
# few toolkit windows drawn with the generated skin. On a real display it runs until the window is
# closed; when no display is there, it starts a virtual one, runs for a few seconds, saves a
# screenshot and prints its path.
#   scripts/run.sh                    the toolkit demo
#   scripts/run.sh --monitor [--seconds N]
#                                     the headless monitor instead: a transmitter with a dozen
#                                     changing devices and a receiver that prints the device table
#                                     once a second, both in a network namespace of their own where
#                                     only loopback exists, so nothing reaches the host's network
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kesh_install_deps
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)"

if [ -x build/release/zamo_fieldlink ]; then
  exec build/release/zamo_fieldlink "$@"
fi

if [ "${1:-}" = "--monitor" ]; then
  shift
else
  demo="$PWD/build/release/kglui_demo"
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$demo" "$@"
  fi
  kesh_ensure_display
  if xdpyinfo >/dev/null 2>&1; then
    shot="$PWD/build/release/kglui_demo.png"
    "$demo" --frames 180 --screenshot "$shot" "$@"
    echo "toolkit demo screenshot: $shot"
    exit 0
  fi
  echo "no display for the toolkit demo; starting the headless monitor" >&2
fi

monitor="$PWD/build/release/trk_monitor"
if [ "$(id -u)" -ne 0 ]; then
  echo "the headless monitor runs in its own network namespace, which needs root (try: sudo $0)" >&2
  exit 1
fi
exec unshare -n bash -c '
  set -e
  ip link set lo up
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo
  "$0" --mode transmitter --devices 12 --animate --rows 0 "$@" >/dev/null &
  sender=$!
  trap "kill $sender 2>/dev/null || true" EXIT
  "$0" --mode receiver "$@"
' "$monitor" "$@"
