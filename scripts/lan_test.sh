#!/usr/bin/env bash
# Stations on a LAN of their own, broken the way a stage network breaks.
#
#   scripts/lan_test.sh [--build DIR] [--limit SECONDS] [CASE ...]
#
# Builds a LAN of network namespaces: a switch namespace holding two bridges (two LANs), and a
# namespace per host joined to a bridge by a veth pair, with IPv4 addresses. trk_monitor runs on
# the hosts (a transmitter of 300 devices and a receiver), and each case breaks the LAN and
# measures how long the receiver's table takes to hold again exactly what the transmitter holds
# (every device, with its latest label and its other fields). A case passes when that time stays
# within the limit (default 3 s: 2 s to converge and a second for the table file and the polling).
# Without CASE every case runs; --list names them.
#
# Nothing is sent on the host's network: every interface lives in a namespace made here, and every
# namespace is deleted on every way out (normal end, failure, Ctrl+C, timeout). Every wait has a
# deadline. Random loss uses an nftables rule on the bridge (numgen random), since netem may be
# missing from the kernel.
#
# Needs root, ip (iproute2), nft (nftables), python3 (scripts/lan_peer.py sends as the other hosts) and
# the built trk_monitor; without them, or where no
# namespace can be made, it says why and skips (exit status 0). A failed case gives status 1.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

build="build/release"
limit=3
cases=()
all_cases=(receiver_start link_down_8s loss_30_relabel request_lost long_label_loss
           address_change recreate_transmitter recreate_receiver receiver_before_address
           stored_adapter_missing program_stored_adapter_missing log_port_flood
           other_network_injection junk_flood junk_full_table request_flood duplicated_datagrams
           cut_record mtu_576_loss two_networks_replug_tx two_networks_replug_rx local_label)
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --limit) limit="$2"; shift 2 ;;
    --list) printf '%s\n' "${all_cases[@]}"; exit 0 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) echo "lan_test: unknown option $1" >&2; exit 2 ;;
    *) cases+=("$1"); shift ;;
  esac
done
[ ${#cases[@]} -eq 0 ] && cases=("${all_cases[@]}")
case "$build" in /*) ;; *) build="$root/$build" ;; esac
tool="$build/trk_monitor"

skip() { echo "lan_test: SKIP: $*"; exit 0; }
[ -x "$tool" ] || skip "no trk_monitor at $tool"
[ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces"
for t in ip nft awk timeout python3; do command -v "$t" >/dev/null 2>&1 || skip "$t is not installed"; done

# Names of this run only, so that runs side by side never meet.
p="kl$$"
ns_sw="${p}sw"; ns_a="${p}a"; ns_b="${p}b"; ns_c="${p}c"; ns_d="${p}d"
work=$(mktemp -d /tmp/lan_test.XXXXXX)
pids=()
made_ns=()

cleanup() {
  local pid
  for pid in "${pids[@]}"; do [ "${pid:-0}" -gt 0 ] && kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    [ "${pid:-0}" -gt 0 ] || continue
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  done
  local n
  for n in "${made_ns[@]}"; do ip netns del "$n" 2>/dev/null; done
  [ -n "${LAN_TEST_KEEP:-}" ] && keep_work=1
  if [ "${keep_work:-0}" -eq 0 ]; then rm -rf "$work"; else echo "lan_test: files kept in $work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'echo "lan_test: terminated" >&2; exit 143' TERM

in_ns() { local n="$1"; shift; ip netns exec "$n" "$@"; }

ip netns add "$ns_sw" 2>/dev/null || skip "no network namespace can be made here"
made_ns+=("$ns_sw")
in_ns "$ns_sw" nft list tables >/dev/null 2>&1 || skip "nftables does not work in a namespace here"

# ---- the LAN --------------------------------------------------------------------------------------
# Switch: br0 (LAN 1, 10.77.1.0/24) and br1 (LAN 2, 10.77.2.0/24), plain switches (no multicast
# snooping: every frame to the group reaches every port).
setup_switch() {
  in_ns "$ns_sw" ip link set lo up
  local br
  for br in br0 br1; do
    in_ns "$ns_sw" ip link add "$br" type bridge mcast_snooping 0 || return 1
    in_ns "$ns_sw" ip link set "$br" up
  done
}

# plug HOST_NS PORT BRIDGE [ADDRESS/PREFIX] [IFNAME]: a veth pair from the switch's PORT on BRIDGE
# to the interface IFNAME (eth0) of the host, with the address when given, and multicast routed
# there.
plug() {
  local host="$1" port="$2" bridge="$3" address="${4:-}" ifname="${5:-eth0}"
  in_ns "$ns_sw" ip link add "$port" type veth peer name "${port}h" || return 1
  in_ns "$ns_sw" ip link set "${port}h" netns "$host" || return 1
  in_ns "$host" ip link set "${port}h" name "$ifname"
  in_ns "$ns_sw" ip link set "$port" master "$bridge"
  in_ns "$ns_sw" ip link set "$port" up
  in_ns "$host" ip link set "$ifname" up
  [ -n "$address" ] && in_ns "$host" ip addr add "$address" dev "$ifname"
  in_ns "$host" ip route replace 224.0.0.0/4 dev "$ifname" 2>/dev/null
  return 0
}

# unplug PORT: the veth pair goes (both ends).
unplug() { in_ns "$ns_sw" ip link del "$1" 2>/dev/null; }

new_host() {
  ip netns add "$1" || return 1
  made_ns+=("$1")
  in_ns "$1" ip link set lo up
}

# ---- loss on the switch ---------------------------------------------------------------------------
# loss PERCENT: drops that share of the frames the bridges forward (each IP fragment is a frame).
loss() {
  in_ns "$ns_sw" nft delete table bridge lanloss 2>/dev/null
  in_ns "$ns_sw" nft -f - 2>/dev/null <<EOF
table bridge lanloss {
  chain drop_some {
    type filter hook forward priority 0; policy accept;
    numgen random mod 100 < $1 drop
  }
}
EOF
}
# drop_requests: drops every request datagram (UDP to port 61062) the bridges forward.
drop_requests() {
  in_ns "$ns_sw" nft delete table bridge lanloss 2>/dev/null
  in_ns "$ns_sw" nft -f - <<EOF
table bridge lanloss {
  chain drop_some {
    type filter hook forward priority 0; policy accept;
    udp dport 61062 drop
  }
}
EOF
}
no_loss() { in_ns "$ns_sw" nft delete table bridge lanloss 2>/dev/null; return 0; }

# ---- stations -------------------------------------------------------------------------------------
devices=300
# station NAME NS ARGS...: starts trk_monitor in NS, in a folder of its own; its table goes to
# $work/NAME/table every 100 ms. Leaves the process id in station_pid.
station() {
  local name="$1" ns="$2"; shift 2
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  (cd "$work/$name" && exec ip netns exec "$ns" "$tool" --rows 0 --dump "$work/$name/table" --dump-ms 100 "$@" \
      >"$work/$name/out.txt" 2>"$work/$name/err.txt") &
  station_pid=$!
  pids+=("$station_pid")
}
stop_station() {
  local pid="$1"
  # Only a process of ours: never 0 or a negative number (a whole process group).
  case "$pid" in ''|*[!0-9]*|0) return 0 ;; esac
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

generation=0
long_label=0
# relabel PID: the transmitter gives its devices the next generation of labels.
relabel() {
  generation=$((generation + 1))
  kill -USR1 "$1"
}

# table_ok FILE: the table holds exactly the transmitter's devices, with the labels of the current
# generation and the other fields the transmitter set (camera count 3 + id % 5, signal 0.5).
table_ok() {
  [ -f "$1" ] || return 1
  awk -F'\t' -v n="$devices" -v gen="$generation" -v long="$long_label" '
    NR == 1 { if ($0 != "devices " n) bad = 1; next }
    {
      rows++
      want = "Unit " $1 (gen > 0 ? " g" gen : "")
      if ($1 == 1 && long > 0) { if (length($2) != long || index($2, want " ") != 1) bad = 1 }
      else if ($2 != want) bad = 1
      if ($3 != 3 + $1 % 5 || $4 != 0.5) bad = 1
    }
    END { exit (bad || rows != n) ? 1 : 0 }' "$1"
}

# table_empty FILE: the receiver holds no device.
table_empty() { [ -f "$1" ] && [ "$(head -n1 "$1")" = "devices 0" ]; }

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# wait_until SECONDS COMMAND...: polls every 50 ms; true when the command held in time.
wait_until() {
  local deadline
  deadline=$(awk -v a="$(now)" -v s="$1" 'BEGIN { printf "%.3f", a + s }'); shift
  while :; do
    "$@" && return 0
    awk -v a="$(now)" -v d="$deadline" 'BEGIN { exit !(a > d) }' && return 1
    sleep 0.05
  done
}

# A case's outcome: the time the receiver took, judged against the limit.
results=()
failed=0
# converge NAME SINCE TABLE: waits (at most 20 s) for the table, then records the case.
converge() {
  local name="$1" since="$2" table="$3" took
  if wait_until 20 table_ok "$table"; then
    took=$(elapsed "$since")
    if awk -v t="$took" -v l="$limit" 'BEGIN { exit !(t <= l) }'; then
      results+=("$name	PASS	${took} s")
    else
      results+=("$name	FAIL	${took} s (limit ${limit} s)"); failed=1
    fi
  else
    results+=("$name	FAIL	not converged in 20 s"); failed=1
    echo "lan_test: $name: the receiver's table:" >&2
    head -n 5 "$table" >&2 2>/dev/null
  fi
}
note_failure() { results+=("$1	FAIL	$2"); failed=1; }

# The LAN of every case: host A (transmitter, 10.77.1.1) and host B (receiver, 10.77.1.2) on
# LAN 1, made fresh for each case.
fresh_lan() {
  local n
  for n in "$ns_a" "$ns_b" "$ns_c" "$ns_d"; do ip netns del "$n" 2>/dev/null; done
  for n in a0 b0 a1 b1 c0 c1 d0; do in_ns "$ns_sw" ip link del "$n" 2>/dev/null; done
  no_loss
  generation=0
  long_label=0
  new_host "$ns_a" && new_host "$ns_b" &&
    plug "$ns_a" a0 br0 10.77.1.1/24 && plug "$ns_b" b0 br0 "${1-10.77.1.2/24}"
}
start_transmitter() { station tx "$ns_a" --mode transmitter --devices "$devices" "$@"; tx_pid=$station_pid; }
start_receiver() { station rx "$ns_b" --mode receiver "$@"; rx_pid=$station_pid; }
end_case() {
  stop_station "${tx_pid:-}"; stop_station "${rx_pid:-}"
  tx_pid=""; rx_pid=""
  no_loss
}

# ---- the cases ------------------------------------------------------------------------------------
case_receiver_start() {
  fresh_lan || { note_failure receiver_start "LAN not made"; return; }
  start_transmitter; sleep 0.5
  local t0; t0=$(now)
  start_receiver
  converge receiver_start "$t0" "$work/rx/table"
  end_case
}

case_link_down_8s() {
  fresh_lan || { note_failure link_down_8s "LAN not made"; return; }
  start_transmitter; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure link_down_8s "no first table"; end_case; return; }
  in_ns "$ns_sw" ip link set a0 down
  sleep 8
  table_empty "$work/rx/table" || { note_failure link_down_8s "devices did not expire during the gap"; }
  in_ns "$ns_sw" ip link set a0 up
  converge link_down_8s "$(now)" "$work/rx/table"
  end_case
}

# Loss needs nftables' bridge family in the kernel; without it the loss cases skip.
need_loss() {
  if [ -z "${loss_works:-}" ]; then
    if loss 0 && no_loss; then loss_works=1; else loss_works=0; fi
  fi
  [ "$loss_works" -eq 1 ] && return 0
  results+=("$1	SKIP	no nftables bridge filter in this kernel"); return 1
}

case_loss_30_relabel() {
  need_loss loss_30_relabel || return
  fresh_lan || { note_failure loss_30_relabel "LAN not made"; return; }
  start_transmitter; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure loss_30_relabel "no first table"; end_case; return; }
  loss 30
  local i
  for i in 1 2 3 4 5; do relabel "$tx_pid"; sleep 0.6; done
  no_loss
  converge loss_30_relabel "$(now)" "$work/rx/table"
  end_case
}

case_request_lost() {
  # Every request is dropped from the receiver's start on: the receiver's table must still fill.
  need_loss request_lost || return
  fresh_lan || { note_failure request_lost "LAN not made"; return; }
  start_transmitter; sleep 0.5
  drop_requests
  local t0; t0=$(now)
  start_receiver
  converge request_lost "$t0" "$work/rx/table"
  end_case
}

case_long_label_loss() {
  # Device 1's label travels in 45 IP fragments; 5 % of the frames are lost while it changes.
  need_loss long_label_loss || return
  fresh_lan || { note_failure long_label_loss "LAN not made"; return; }
  long_label=65000
  start_transmitter --long-label "$long_label"; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure long_label_loss "no first table"; end_case; return; }
  loss 5
  relabel "$tx_pid"; sleep 3
  no_loss
  converge long_label_loss "$(now)" "$work/rx/table"
  end_case
}

# The log text a station wrote (trk_monitor logs into logs/ under its folder).
station_log() { cat "$work/$1"/logs/log_*.txt 2>/dev/null; }
# expect_log NAME STATION PATTERN: the station logged a line matching the extended pattern. Run
# once the station stopped (its log is written behind).
expect_log() {
  station_log "$2" | grep -qE -- "$3" || note_failure "$1" "$2 did not log: $3"
}
# at_most_log NAME STATION TEXT N: the station logged the text at most N times.
at_most_log() {
  local n; n=$(station_log "$2" | grep -cF -- "$3")
  [ "$n" -le "$4" ] || note_failure "$1" "$2 logged \"$3\" $n times (at most $4)"
}

# Interfaces that change: each side notices within 5 s on its own (the limit below is that and the
# second of the table file and the polling), logs one line naming the adapter and both addresses,
# and the receiver's table follows the transmitter's next labels.
interface_limit=6
with_limit() { local saved="$limit"; limit="$1"; shift; "$@"; limit="$saved"; }
converge_interface() { with_limit "$interface_limit" converge "$@"; }

case_address_change() {
  # The transmitter's address changes, as a DHCP renewal changes it: same interface, same subnet.
  fresh_lan || { note_failure address_change "LAN not made"; return; }
  start_transmitter; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure address_change "no first table"; end_case; return; }
  in_ns "$ns_a" ip addr del 10.77.1.1/24 dev eth0
  in_ns "$ns_a" ip addr add 10.77.1.9/24 dev eth0
  local t0; t0=$(now)
  relabel "$tx_pid"
  with_limit "$interface_limit" converge address_change "$t0" "$work/rx/table"
  end_case
  # The address goes and the new one comes in two steps: an adapter check that falls between them
  # (a crowded machine makes the gap long) finds no address on eth0 and takes the default adapter,
  # loopback, for that second; the next one changes to the new address all the same.
  expect_log address_change tx "adapter (eth0 10\.77\.1\.1|localhost 127\.0\.0\.1) changed to eth0 10\.77\.1\.9"
  at_most_log address_change tx "sendto() Failed" 2
}

# recreate SIDE: the host's interface is removed and made again under the same name and address
# (a USB adapter plugged again).
recreate() {
  local host="$1" port="$2" address="$3"
  unplug "$port"
  sleep 0.5
  plug "$host" "$port" br0 "$address"
}

case_recreate_transmitter() {
  fresh_lan || { note_failure recreate_transmitter "LAN not made"; return; }
  start_transmitter; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure recreate_transmitter "no first table"; end_case; return; }
  recreate "$ns_a" a0 10.77.1.1/24
  local t0; t0=$(now)
  relabel "$tx_pid"
  with_limit "$interface_limit" converge recreate_transmitter "$t0" "$work/rx/table"
  end_case
  # Made again, or gone (the default adapter falling back to loopback meanwhile) and back.
  expect_log recreate_transmitter tx "(adapter eth0 10\.77\.1\.1 (was made again|is back) as|changed to) eth0 10\.77\.1\.1;"
  at_most_log recreate_transmitter tx "sendto() Failed" 2
}

case_recreate_receiver() {
  fresh_lan || { note_failure recreate_receiver "LAN not made"; return; }
  start_transmitter; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure recreate_receiver "no first table"; end_case; return; }
  recreate "$ns_b" b0 10.77.1.2/24
  local t0; t0=$(now)
  relabel "$tx_pid"
  with_limit "$interface_limit" converge recreate_receiver "$t0" "$work/rx/table"
  end_case
  expect_log recreate_receiver rx "(adapter eth0 10\.77\.1\.2 (was made again|is back) as|changed to) eth0 10\.77\.1\.2;"
}

case_receiver_before_address() {
  # The receiver starts while its interface has no address yet (the default adapter is then
  # loopback); the address comes a second later and the default follows it.
  fresh_lan "" || { note_failure receiver_before_address "LAN not made"; return; }
  start_transmitter; start_receiver
  sleep 1
  in_ns "$ns_b" ip addr add 10.77.1.2/24 dev eth0
  converge_interface receiver_before_address "$(now)" "$work/rx/table"
  end_case
  expect_log receiver_before_address rx "adapter localhost 127\.0\.0\.1 changed to eth0 10\.77\.1\.2"
}

case_stored_adapter_missing() {
  # The receiver's stored choice is LAN 2 (network 10.77.2.0), active; at its start it has only
  # LAN 1. It stays active and waits, begins once it is plugged into LAN 2, and saves its choice
  # and Active as they were. The transmitter is on both LANs and picks LAN 2 by name.
  fresh_lan || { note_failure stored_adapter_missing "LAN not made"; return; }
  plug "$ns_a" a1 br1 10.77.2.1/24 eth1 || { note_failure stored_adapter_missing "LAN 2 not made"; return; }
  local network=$(( (10 << 24) | (77 << 16) | (2 << 8) ))
  mkdir -p "$work/state"
  printf '<mmi>\n<mmi_active>\n1\n</mmi_active>\n<mmi_tm>\n1\n</mmi_tm>\n<mmi_ni>\n%s\n</mmi_ni>\n</mmi>\n' \
    "$network" > "$work/state/stored.config"
  start_transmitter --adapter eth1
  station rx "$ns_b" --state "$work/state/stored.config" --save "$work/state/saved.config"; rx_pid=$station_pid
  sleep 2
  table_empty "$work/rx/table" || note_failure stored_adapter_missing "the receiver took devices without its adapter"
  grep -q "waiting for the chosen adapter" "$work/rx/out.txt" ||
    note_failure stored_adapter_missing "the receiver did not say it waits for its adapter"
  plug "$ns_b" b1 br1 10.77.2.2/24 eth1
  converge_interface stored_adapter_missing "$(now)" "$work/rx/table"
  end_case
  expect_log stored_adapter_missing rx "the chosen adapter \(network 10\.77\.2\.0\) is not present"
  expect_log stored_adapter_missing rx "the chosen adapter is there: eth1 10\.77\.2\.2"
  grep -qz "<mmi_active>.1.</mmi_active>" "$work/state/saved.config" ||
    note_failure stored_adapter_missing "the saved state is not active"
  grep -qz "<mmi_ni>.$network.</mmi_ni>" "$work/state/saved.config" ||
    note_failure stored_adapter_missing "the saved state lost the chosen adapter"
}

# The program's table as it writes it on SIGUSR1 (zamo_table.txt beside it): true when it holds
# exactly the transmitter's devices, those on screen with their labels.
program_table_ok() {
  local folder="$1" pid="$2"
  rm -f "$folder/zamo_table.txt"
  kill -USR1 "$pid" 2>/dev/null || return 1
  wait_until 3 test -s "$folder/zamo_table.txt" || return 1
  # Every device has a row; the rows on screen (only those carry texts) show their labels.
  awk -F'\t' -v n="$devices" '
    $1 == "row" { rows++; if ($3 != "") { shown++; if ($3 != "Unit " $2) bad = 1 } }
    END { exit (bad || rows != n || shown == 0) ? 1 : 0 }' "$folder/zamo_table.txt"
}
program_logged() { compgen -G "$1/logs/log_*.txt" >/dev/null; }
program_table_empty() {
  local folder="$1" pid="$2"
  rm -f "$folder/zamo_table.txt"
  kill -USR1 "$pid" 2>/dev/null || return 1
  wait_until 3 test -s "$folder/zamo_table.txt" || return 1
  ! grep -q "^row" "$folder/zamo_table.txt"
}

case_program_stored_adapter_missing() {
  # The same with the program and its panel: its stored adapter (LAN 2) is missing at its start.
  # It stays active, fills its table once plugged into LAN 2, and its quit saves Active and the
  # choice as they were.
  local program="$build/zamo_fieldlink"
  if [ ! -x "$program" ] || [ ! -d "$build/skin" ] || ! command -v Xvfb >/dev/null 2>&1 ||
     ! command -v xdpyinfo >/dev/null 2>&1; then
    results+=("program_stored_adapter_missing	SKIP	needs the built program, its skin and Xvfb"); return
  fi
  if [ -z "${lan_display:-}" ]; then
    source "$root/scripts/deps.sh"
    if kesh_start_xvfb 60 89; then
      lan_display="$DISPLAY"; pids+=("$KESH_XVFB_PID")
    else
      results+=("program_stored_adapter_missing	SKIP	no free display for Xvfb"); return
    fi
  fi
  fresh_lan || { note_failure program_stored_adapter_missing "LAN not made"; return; }
  plug "$ns_a" a1 br1 10.77.2.1/24 eth1 || { note_failure program_stored_adapter_missing "LAN 2 not made"; return; }
  local app="$work/app" network=$(( (10 << 24) | (77 << 16) | (2 << 8) ))
  rm -rf "$app"; mkdir -p "$app/run"; chmod 700 "$app/run"
  cp "$program" "$app/"; cp -r "$build/skin" "$app/skin"
  [ -f "$build/zamo.ico" ] && cp "$build/zamo.ico" "$app/"
  printf '<mmi>\n<mmi_active>\n1\n</mmi_active>\n<mmi_tm>\n1\n</mmi_tm>\n<mmi_ni>\n%s\n</mmi_ni>\n</mmi>\n' \
    "$network" > "$app/zamo_merrow_monitoring.config"
  start_transmitter --adapter eth1
  (cd "$app" && exec ip netns exec "$ns_b" env DISPLAY="$lan_display" XDG_RUNTIME_DIR="$app/run" ./zamo_fieldlink \
      >"$app/out.txt" 2>"$app/err.txt") &
  local app_pid=$!
  pids+=("$app_pid")
  # SIGUSR1 only once the program handles it (it does before its first log record; earlier the
  # signal would end it); up once it answers. Then a while on the air without its adapter.
  wait_until 20 program_logged "$app" ||
    note_failure program_stored_adapter_missing "the program wrote no log"
  wait_until 20 program_table_empty "$app" "$app_pid" ||
    note_failure program_stored_adapter_missing "the program did not come up with an empty table"
  sleep 2
  program_table_empty "$app" "$app_pid" ||
    note_failure program_stored_adapter_missing "the program's table is not empty without its adapter"
  plug "$ns_b" b1 br1 10.77.2.2/24 eth1
  local t0; t0=$(now)
  if wait_until 20 program_table_ok "$app" "$app_pid"; then
    local took; took=$(elapsed "$t0")
    if awk -v t="$took" -v l="$interface_limit" 'BEGIN { exit !(t <= l) }'; then
      results+=("program_stored_adapter_missing	PASS	${took} s")
    else
      note_failure program_stored_adapter_missing "${took} s (limit ${interface_limit} s)"
    fi
  else
    note_failure program_stored_adapter_missing "the program's table did not fill in 20 s"
  fi
  stop_station "$app_pid"
  end_case
  local saved; saved=$(tr -d '\r' < "$app/zamo_merrow_monitoring.config" | tr '\n' ' ')
  case "$saved" in *"<mmi_active> 1 </mmi_active>"*) ;;
    *) note_failure program_stored_adapter_missing "the quit did not save Active on" ;; esac
  case "$saved" in *"<mmi_ni> $network </mmi_ni>"*) ;;
    *) note_failure program_stored_adapter_missing "the quit did not keep the chosen adapter" ;; esac
}

# ---- other hosts ---------------------------------------------------------------------------------
# Host C (10.77.1.3 on LAN 1) sends what a careless or hostile host of the network could send
# (scripts/lan_peer.py); it is no station and not in any peer table.
peer() { timeout "$1" ip netns exec "$2" python3 "$root/scripts/lan_peer.py" "${@:3}"; }
add_host_c() { new_host "$ns_c" && plug "$ns_c" c0 br0 10.77.1.3/24; }

case_log_port_flood() {
  # 15 s of log records from host C to the receiver's log port: none is taken (the peer table is
  # empty), so its log folder stays small and its standard output shows none of them.
  fresh_lan && add_host_c || { note_failure log_port_flood "LAN not made"; return; }
  start_receiver
  sleep 1
  peer 25 "$ns_c" logflood 10.77.1.2 15 >"$work/flood.txt" 2>&1
  sleep 1.5  # a writer pass and more
  local bytes forged
  bytes=$(du -sb "$work/rx/logs" 2>/dev/null | awk '{ print $1 }')
  forged=$(grep -c forgedstation "$work/rx/out.txt")
  end_case
  if [ "${bytes:-0}" -ge $((10 * 1024 * 1024)) ]; then
    note_failure log_port_flood "log folder ${bytes} bytes after the flood ($(cat "$work/flood.txt"))"
  elif [ "$forged" -ne 0 ]; then
    note_failure log_port_flood "$forged flooded records on standard output"
  else
    results+=("log_port_flood	PASS	log folder ${bytes} bytes, $(cat "$work/flood.txt")")
  fi
  expect_log log_port_flood rx "datagram\(s\) from hosts outside the peer table"
  at_most_log log_port_flood rx "forgedstation" 0
}

# strayed NAME: the count of datagrams the station dropped as not sent to the group on its adapter,
# from its latest status line.
strayed() { grep -o 'strayed: [0-9]*' "$work/$1/out.txt" 2>/dev/null | tail -n 1 | awk '{ print $2 }'; }

case_other_network_injection() {
  # Both stations are also on LAN 2 (eth1) and monitor on LAN 1 (eth0). Host C on LAN 2 sends the
  # receiver a unicast device record, sends the group on LAN 2 another, and sends the transmitter
  # a unicast request: the receiver's table keeps exactly the transmitter's devices, and the
  # transmitter counts the request as strayed instead of answering it with its whole table.
  fresh_lan || { note_failure other_network_injection "LAN not made"; return; }
  plug "$ns_a" a1 br1 10.77.2.1/24 eth1 && plug "$ns_b" b1 br1 10.77.2.2/24 eth1 &&
    new_host "$ns_c" && plug "$ns_c" c1 br1 10.77.2.3/24 ||
    { note_failure other_network_injection "LAN 2 not made"; return; }
  start_transmitter --adapter eth0; start_receiver --adapter eth0
  wait_until 10 table_ok "$work/rx/table" || { note_failure other_network_injection "no first table"; end_case; return; }
  peer 10 "$ns_c" device 10.77.2.2 777 "Injected from LAN2"
  peer 10 "$ns_c" device 236.10.10.11 778 "Injected to the group on LAN2"
  peer 10 "$ns_c" request 10.77.2.1
  # The stations print their counts once a second.
  wait_until 5 sh -c "[ \"\$(grep -o 'strayed: [0-9]*' '$work/tx/out.txt' | tail -n 1)\" != 'strayed: 0' ]"
  wait_until 5 sh -c "[ \"\$(grep -o 'strayed: [0-9]*' '$work/rx/out.txt' | tail -n 1)\" != 'strayed: 0' ]"
  sleep 1.2
  local ok=1 tx_strays rx_strays
  table_ok "$work/rx/table" || { ok=0; note_failure other_network_injection "the receiver's table changed"; }
  grep -q "Injected" "$work/rx/table" && { ok=0; note_failure other_network_injection "an injected device was taken"; }
  tx_strays=$(strayed tx); rx_strays=$(strayed rx)
  [ "${tx_strays:-0}" -ge 3 ] || { ok=0; note_failure other_network_injection "the transmitter counted ${tx_strays:-no} strayed requests (3 sent)"; }
  [ "${rx_strays:-0}" -ge 3 ] || { ok=0; note_failure other_network_injection "the receiver counted ${rx_strays:-no} strayed records (3 sent)"; }
  end_case
  expect_log other_network_injection tx "datagram\(s\) not sent to the group on adapter eth0"
  [ "$ok" -eq 1 ] && results+=("other_network_injection	PASS	strayed: transmitter ${tx_strays}, receiver ${rx_strays}")
}

# good_ok FILE: the table holds the transmitter's devices with the current labels (other devices
# may be there too).
good_ok() {
  [ -f "$1" ] || return 1
  awk -F'\t' -v n="$devices" -v gen="$generation" '
    NR > 1 && $1 >= 1 && $1 <= n { if ($2 == "Unit " $1 (gen > 0 ? " g" gen : "")) good++ }
    END { exit good == n ? 0 : 1 }' "$1"
}
# program_good_fresh FOLDER PID [SECONDS]: the program's rows on screen of the transmitter's
# devices show their values, none "-" (stale); every seventh device, which the animation drops out
# now and then, is not looked at. Status 2 when the program wrote no table text in time (default
# 3 s), 1 when it shows a good device stale or none at all.
program_good_fresh() {
  local folder="$1" pid="$2"
  rm -f "$folder/zamo_table.txt"
  kill -USR1 "$pid" 2>/dev/null || return 2
  wait_until "${3:-3}" test -s "$folder/zamo_table.txt" || return 2
  awk -F'\t' -v n="$devices" '
    $1 == "row" && $3 != "" && $2 >= 1 && $2 <= n && $2 % 7 != 0 { shown++; if ($5 == "-" || $6 == "-") bad = 1 }
    END { exit (bad || shown == 0) ? 1 : 0 }' "$folder/zamo_table.txt"
}

case_junk_flood() {
  # Host C sends records of ever new made-up devices to the group on LAN 1 (about 1.6 MB/s for
  # 13 s) while the transmitter keeps sending and changes its labels twice. The receiver
  # (trk_monitor on B) keeps every good device with its latest labels, and the program on host D
  # shows the good devices' values, never "-", throughout.
  local program="$build/zamo_fieldlink" with_program=1
  if [ ! -x "$program" ] || [ ! -d "$build/skin" ] || ! command -v Xvfb >/dev/null 2>&1 ||
     ! command -v xdpyinfo >/dev/null 2>&1; then
    with_program=0
  fi
  if [ "$with_program" -eq 1 ] && [ -z "${lan_display:-}" ]; then
    source "$root/scripts/deps.sh"
    if kesh_start_xvfb 60 89; then lan_display="$DISPLAY"; pids+=("$KESH_XVFB_PID"); else with_program=0; fi
  fi
  fresh_lan && add_host_c && new_host "$ns_d" && plug "$ns_d" d0 br0 10.77.1.4/24 ||
    { note_failure junk_flood "LAN not made"; return; }
  # Live values (--animate): devices valid for a second, seen every few ms; each seventh drops out
  # now and then, as on a stage.
  start_transmitter --animate; start_receiver
  local app="$work/app" app_pid=""
  if [ "$with_program" -eq 1 ]; then
    rm -rf "$app"; mkdir -p "$app/run"; chmod 700 "$app/run"
    cp "$program" "$app/"; cp -r "$build/skin" "$app/skin"
    [ -f "$build/zamo.ico" ] && cp "$build/zamo.ico" "$app/"
    printf '<mmi>\n<mmi_active>\n1\n</mmi_active>\n<mmi_tm>\n1\n</mmi_tm>\n</mmi>\n' > "$app/zamo_merrow_monitoring.config"
    (cd "$app" && exec ip netns exec "$ns_d" env DISPLAY="$lan_display" XDG_RUNTIME_DIR="$app/run" ./zamo_fieldlink \
        >"$app/out.txt" 2>"$app/err.txt") &
    app_pid=$!
    pids+=("$app_pid")
    wait_until 20 program_logged "$app" || note_failure junk_flood "the program wrote no log"
  fi
  wait_until 10 good_ok "$work/rx/table" || { note_failure junk_flood "no first table"; end_case; stop_station "$app_pid"; return; }
  if [ -n "$app_pid" ]; then
    wait_until 20 program_good_fresh "$app" "$app_pid" || note_failure junk_flood "the program showed no fresh devices before the flood"
  fi
  peer 25 "$ns_c" junk 236.10.10.11 13 1600000 >"$work/junk.txt" 2>&1 &
  local junk_pid=$!
  pids+=("$junk_pid")
  # 16 looks from 3 s into the flood, when made-up devices outnumber the good ones many times.
  # Whether a value is stale is the program's own judgement ("-" when no receive cycle came for
  # 2 s of its clock, or a record outlived its longevity), so none may be: counting cycles by
  # records alone showed "-" in about half. The program writes its table text in its next frame
  # (28 ms for 100,000 rows); a text that does not come within 10 s is a failure of its own, not
  # a stale look.
  local checks=0 stale=0 unanswered=0 missing=0 round look status
  sleep 3
  for round in 1 2; do
    relabel "$tx_pid"
    wait_until "$limit" good_ok "$work/rx/table" || { missing=$((missing + 1)); note_failure junk_flood "relabel $round not in the receiver's table within ${limit} s"; }
    for look in 1 2 3 4 5 6 7 8; do
      if [ -n "$app_pid" ]; then
        checks=$((checks + 1))
        program_good_fresh "$app" "$app_pid" 10; status=$?
        if [ "$status" -eq 2 ]; then
          unanswered=$((unanswered + 1))
        elif [ "$status" -ne 0 ]; then
          stale=$((stale + 1))
          cp "$app/zamo_table.txt" "$work/stale_look_${round}_${look}.txt" 2>/dev/null
        fi
      fi
      sleep 0.3
    done
  done
  wait "$junk_pid" 2>/dev/null
  local held; held=$(head -n 1 "$work/rx/table" 2>/dev/null)
  [ "$stale" -eq 0 ] || note_failure junk_flood "the program showed the good devices stale in $stale of $checks looks"
  [ "$unanswered" -eq 0 ] || note_failure junk_flood "the program wrote no table text within 10 s in $unanswered of $checks looks"
  stop_station "$app_pid"
  end_case
  [ "$missing" -eq 0 ] && [ "$stale" -eq 0 ] && [ "$unanswered" -eq 0 ] &&
    results+=("junk_flood	PASS	good devices fresh through the flood (0 of $checks panel looks stale; receiver: $held; $(cat "$work/junk.txt"))")
}

case_junk_full_table() {
  # Host C keeps the receiver's table at its bound (--max-devices) with records of ever new made-up
  # devices; 2 s into the flood a good transmitter starts. Its devices take the places of made-up
  # ones not heard for the expiry time (5 s), stalest first, so they are all listed within that and
  # the usual limit of the transmitter's start, and stay listed while the flood goes on.
  local bound=3000 expiry=5
  fresh_lan && add_host_c || { note_failure junk_full_table "LAN not made"; return; }
  start_receiver --max-devices "$bound"
  sleep 0.5
  peer 25 "$ns_c" junk 236.10.10.11 13 1600000 >"$work/junk.txt" 2>&1 &
  local junk_pid=$!
  pids+=("$junk_pid")
  local ok=1
  wait_until 3 sh -c "[ \"\$(head -n 1 '$work/rx/table' 2>/dev/null)\" = 'devices $bound' ]" ||
    { ok=0; note_failure junk_full_table "the flood did not fill the table to its bound"; }
  sleep 1.5
  local t0; t0=$(now)
  start_transmitter
  if wait_until $((expiry + limit)) good_ok "$work/rx/table"; then
    local took; took=$(elapsed "$t0")
    # Fresh devices keep their places: 2 s later the good ones are all there still.
    sleep 2
    good_ok "$work/rx/table" || { ok=0; note_failure junk_full_table "good devices went while the flood went on"; }
  else
    ok=0; note_failure junk_full_table "the good devices were not all listed within $((expiry + limit)) s of the transmitter's start"
    head -n 1 "$work/rx/table" >&2
  fi
  local held; held=$(head -n 1 "$work/rx/table" 2>/dev/null)
  wait "$junk_pid" 2>/dev/null
  end_case
  [ "$ok" -eq 1 ] &&
    results+=("junk_full_table	PASS	good devices listed ${took} s after the transmitter's start (receiver: $held of at most $bound; $(cat "$work/junk.txt"))")
}

# sent_mb_per_s NS SECONDS: what the host's eth0 sent in that time, in MB/s.
sent_mb_per_s() {
  local a b
  a=$(in_ns "$1" cat /sys/class/net/eth0/statistics/tx_bytes) || return 1
  sleep "$2"
  b=$(in_ns "$1" cat /sys/class/net/eth0/statistics/tx_bytes) || return 1
  awk -v a="$a" -v b="$b" -v s="$2" 'BEGIN { printf "%.1f", (b - a) / s / 1e6 }'
}
# within_ratio VALUE BASE RATIO: VALUE is at most RATIO times BASE.
within_ratio() { awk -v v="$1" -v b="$2" -v r="$3" 'BEGIN { exit !(v <= b * r) }'; }

case_request_flood() {
  # Host C asks the transmitter of 10,000 devices for every device 20 and then 1,000 times a second.
  # Its output stays within 1.2 times what it sends without requests, and a receiver started during
  # each flood holds every device within 2 s.
  local saved_devices="$devices"
  devices=10000
  fresh_lan && add_host_c || { devices="$saved_devices"; note_failure request_flood "LAN not made"; return; }
  start_transmitter
  sleep 2
  local base rate ok=1 summary="" r
  base=$(sent_mb_per_s "$ns_a" 3)
  for r in 20 1000; do
    peer 20 "$ns_c" requestflood 236.10.10.11 "$r" 9 >"$work/requests_$r.txt" 2>&1 &
    local flood_pid=$!
    pids+=("$flood_pid")
    sleep 1
    rate=$(sent_mb_per_s "$ns_a" 3)
    local t0; t0=$(now)
    start_receiver
    with_limit 2 converge "request_flood_${r}_receiver" "$t0" "$work/rx/table"
    within_ratio "$rate" "$base" 1.2 ||
      { ok=0; note_failure request_flood "at $r requests/s the transmitter sent $rate MB/s, more than 1.2 x $base MB/s"; }
    summary+="$r/s: $rate MB/s; "
    wait "$flood_pid" 2>/dev/null
    stop_station "${rx_pid:-}"; rx_pid=""
  done
  end_case
  devices="$saved_devices"
  [ "$ok" -eq 1 ] && results+=("request_flood	PASS	without requests $base MB/s; ${summary% }")
}

case_duplicated_datagrams() {
  # The switch sends every frame from the transmitter twice to the receiver (a second path). The
  # receiver counts the transmitter's 20 cycles a second, not one for each copy, and follows a relabel.
  fresh_lan || { note_failure duplicated_datagrams "LAN not made"; return; }
  printf 'table netdev lancopy {\n  chain twice { type filter hook ingress device "a0" priority 0; dup to "b0"; }\n}\n' |
    in_ns "$ns_sw" nft -f - || { note_failure duplicated_datagrams "no nftables duplication here"; end_case; return; }
  start_transmitter; start_receiver
  if ! wait_until 10 table_ok "$work/rx/table"; then
    note_failure duplicated_datagrams "no first table"; in_ns "$ns_sw" nft delete table netdev lancopy; end_case; return
  fi
  sleep 3
  relabel "$tx_pid"
  converge duplicated_datagrams "$(now)" "$work/rx/table"
  sleep 1.5
  local rate copies
  rate=$(grep -o 'receive cycles/s: [0-9.]*' "$work/rx/out.txt" | tail -n 3 | awk '{ s += $3; n++ } END { if (n) printf "%.1f", s / n }')
  copies=$(grep -o 'copies: [0-9]*' "$work/rx/out.txt" | tail -n 1 | awk '{ print $2 }')
  in_ns "$ns_sw" nft delete table netdev lancopy 2>/dev/null
  end_case
  if awk -v r="${rate:-0}" 'BEGIN { exit !(r >= 15 && r <= 25) }'; then
    results+=("duplicated_datagrams	PASS	receive rate ${rate} cycles/s for a 20 Hz sender (copies dropped: ${copies:-?})")
  else
    note_failure duplicated_datagrams "receive rate ${rate:-none} cycles/s for a 20 Hz sender (copies dropped: ${copies:-?})"
  fi
}

case_cut_record() {
  # Host C sends records of held devices cut short: device 56 inside its label, device 57 inside
  # its signal after "0.". The receiver's table shows neither cut value at any look.
  fresh_lan && add_host_c || { note_failure cut_record "LAN not made"; return; }
  start_transmitter; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure cut_record "no first table"; end_case; return; }
  peer 10 "$ns_c" cut 236.10.10.11 56 "T56 Cut" &
  local cut_pid=$! looks=0 bad=0 end_at
  pids+=("$cut_pid")
  end_at=$(awk -v a="$(now)" 'BEGIN { printf "%.3f", a + 2 }')
  while awk -v a="$(now)" -v d="$end_at" 'BEGIN { exit !(a < d) }'; do
    looks=$((looks + 1))
    table_ok "$work/rx/table" || { bad=$((bad + 1)); cp "$work/rx/table" "$work/cut_look_$looks.txt" 2>/dev/null; }
    sleep 0.05
  done
  wait "$cut_pid" 2>/dev/null
  sleep 1.2
  local refused; refused=$(grep -o 'refused: [0-9]*' "$work/rx/out.txt" | tail -n 1 | awk '{ print $2 }')
  end_case
  if [ "$bad" -eq 0 ]; then
    results+=("cut_record	PASS	0 of $looks looks showed a cut value (refused: ${refused:-?})")
  else
    note_failure cut_record "$bad of $looks looks showed a cut value (refused: ${refused:-?})"
  fi
}

# table_short FILE: the receiver holds fewer devices than the transmitter.
table_short() { [ -f "$1" ] && [ "$(head -n1 "$1")" != "devices $devices" ]; }

case_mtu_576_loss() {
  # Every link of LAN 1 has an MTU of 576 and 5 % of the frames are lost while the labels of 1,000
  # devices change every 4 s for 40 s (datagrams cut into fragments, of which the lost ones orphan
  # the others, would fill the receiving kernel's reassembly memory within that). The receiver's
  # table never loses a device (before, it held 4 of them for 15 s at a time) and holds each
  # generation of labels before the next one, in the limit's time for most of them (the median: a
  # label lost three times in a row, one relabel in ten at this loss and count, takes a round more).
  need_loss mtu_576_loss || return
  local saved_devices="$devices"
  devices=1000
  fresh_lan || { devices="$saved_devices"; note_failure mtu_576_loss "LAN not made"; return; }
  local port
  for port in a0 b0; do in_ns "$ns_sw" ip link set "$port" mtu 576; done
  in_ns "$ns_a" ip link set eth0 mtu 576; in_ns "$ns_b" ip link set eth0 mtu 576
  start_transmitter; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure mtu_576_loss "no first table"; end_case; devices="$saved_devices"; return; }
  loss 5
  local looks=0 empty=0 round worst=0 missed=0 t0 took end_at times=()
  for round in 1 2 3 4 5 6 7 8 9 10; do
    relabel "$tx_pid"
    t0=$(now)
    took=""
    end_at=$(awk -v a="$t0" 'BEGIN { printf "%.3f", a + 4 }')
    while awk -v a="$(now)" -v d="$end_at" 'BEGIN { exit !(a < d) }'; do
      looks=$((looks + 1))
      table_short "$work/rx/table" && empty=$((empty + 1))
      [ -z "$took" ] && table_ok "$work/rx/table" && took=$(elapsed "$t0")
      sleep 0.1
    done
    if [ -z "$took" ]; then missed=$((missed + 1)); else
      times+=("$took")
      awk -v t="$took" -v w="$worst" 'BEGIN { exit !(t > w) }' && worst="$took"
    fi
  done
  local empty_s; empty_s=$(awk -v e="$empty" -v n="$looks" 'BEGIN { printf "%.1f", n ? e * 40 / n : 0 }')
  end_case
  devices="$saved_devices"
  if [ "$empty" -ne 0 ]; then
    note_failure mtu_576_loss "the table lacked devices in $empty of $looks looks (about ${empty_s} s)"
  elif [ "$missed" -ne 0 ]; then
    note_failure mtu_576_loss "$missed of 10 relabels not held within 4 s"
  else
    local median; median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    if awk -v t="$median" -v l="$limit" 'BEGIN { exit !(t > l) }'; then
      note_failure mtu_576_loss "relabels took ${median} s (median; slowest ${worst} s; limit ${limit} s)"
    else
      results+=("mtu_576_loss	PASS	relabels held in ${median} s (median; slowest ${worst} s); no device missing in any of $looks looks")
    fi
  fi
}

# two_networks SIDE: hosts A and B on LAN 1 (eth0); the SIDE host ("tx" or "rx") is also on LAN 2
# (eth1, made after eth0) and monitors on the default adapter. Its eth0 is removed and made again
# (a USB adapter re-plugged): it comes back after eth1 in the order of interfaces. The station goes
# back to eth0 and the receiver holds the next labels within the limit of eth0 being back.
two_networks() {
  local side="$1" name="two_networks_replug_$1" host port address
  if [ "$side" = tx ]; then host="$ns_a"; port=a0; address=10.77.1.1/24; else host="$ns_b"; port=b0; address=10.77.1.2/24; fi
  fresh_lan || { note_failure "$name" "LAN not made"; return; }
  if [ "$side" = tx ]; then plug "$ns_a" a1 br1 10.77.2.1/24 eth1; else plug "$ns_b" b1 br1 10.77.2.2/24 eth1; fi ||
    { note_failure "$name" "LAN 2 not made"; return; }
  in_ns "$host" ip route replace 224.0.0.0/4 dev eth0
  start_transmitter; start_receiver
  wait_until 10 table_ok "$work/rx/table" || { note_failure "$name" "no first table"; end_case; return; }
  unplug "$port"
  sleep 2.5  # the station falls back to eth1 meanwhile
  plug "$host" "$port" br0 "$address" || { note_failure "$name" "eth0 not made again"; end_case; return; }
  local t0; t0=$(now)
  relabel "$tx_pid"
  converge "$name" "$t0" "$work/rx/table"
  end_case
  expect_log "$name" "$side" "changed to eth1 10\.77\.2\."
  expect_log "$name" "$side" "changed to eth0 10\.77\.1\."
}
case_two_networks_replug_tx() { two_networks tx; }
case_two_networks_replug_rx() { two_networks rx; }

# label_ok FILE LABEL: device 2 shows LABEL, every other device its label of the current generation.
label_ok() {
  [ -f "$1" ] || return 1
  awk -F'\t' -v n="$devices" -v gen="$generation" -v two="$2" '
    NR == 1 { if ($0 != "devices " n) bad = 1; next }
    { rows++; want = ($1 == 2) ? two : "Unit " $1 (gen > 0 ? " g" gen : ""); if ($2 != want) bad = 1 }
    END { exit (bad || rows != n) ? 1 : 0 }' "$1"
}

case_local_label() {
  # A label typed on the receiver (SIGUSR2 types "Stage Left" for device 2, as a user would in its
  # Label cell) is still shown 5 s later, through five rounds of whole records; a relabel on the
  # transmitter replaces it within 2 s.
  fresh_lan || { note_failure local_label "LAN not made"; return; }
  start_transmitter; start_receiver --local-label 2 "Stage Left"
  wait_until 10 table_ok "$work/rx/table" || { note_failure local_label "no first table"; end_case; return; }
  kill -USR2 "$rx_pid"
  local ok=1 looks=0 lost=0 end_at
  wait_until 2 label_ok "$work/rx/table" "Stage Left" || { ok=0; note_failure local_label "the typed label was not shown"; }
  end_at=$(awk -v a="$(now)" 'BEGIN { printf "%.3f", a + 5 }')
  while awk -v a="$(now)" -v d="$end_at" 'BEGIN { exit !(a < d) }'; do
    looks=$((looks + 1))
    label_ok "$work/rx/table" "Stage Left" || lost=$((lost + 1))
    sleep 0.1
  done
  [ "$lost" -eq 0 ] || { ok=0; note_failure local_label "the typed label was gone in $lost of $looks looks over 5 s"; }
  relabel "$tx_pid"
  local t0; t0=$(now)
  if wait_until 2 table_ok "$work/rx/table"; then
    local took; took=$(elapsed "$t0")
  else
    ok=0; note_failure local_label "the transmitter's relabel did not replace the typed label within 2 s"
  fi
  end_case
  [ "$ok" -eq 1 ] && results+=("local_label	PASS	typed label shown in $looks of $looks looks over 5 s; the relabel replaced it in ${took} s")
}

run_case() {
  if declare -F "case_$1" >/dev/null; then
    echo "lan_test: case $1"
    local before=${#results[@]} r failed_case=0
    "case_$1"
    for r in "${results[@]:$before}"; do case "$r" in *"	FAIL	"*) failed_case=1 ;; esac; done
    # The stations' folders of a failed case are kept (the next case starts afresh).
    if [ "$failed_case" -eq 1 ]; then
      mkdir -p "$work/failed_$1"
      cp -r "$work/tx" "$work/rx" "$work/failed_$1/" 2>/dev/null
    fi
  else
    note_failure "$1" "no such case (see --list)"
  fi
}

setup_switch || skip "the switch namespace could not be made (bridge)"
for c in "${cases[@]}"; do run_case "$c"; done

echo
printf 'case\tresult\ttime to recover\n'
printf '%s\n' "${results[@]}"
[ "$failed" -ne 0 ] && keep_work=1
exit "$failed"
