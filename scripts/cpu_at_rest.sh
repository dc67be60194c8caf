#!/usr/bin/env bash
# Measures the CPU the built program takes while it shows its window, in a network namespace of
# its own where only loopback exists, with the demo transmitter (tools/trk_monitor) as the only
# other station:
#   at rest, no device         no transmitter at all
#   at rest, 12 devices        12 devices whose values never change, sent every 50 ms
#   12 demo devices            the demo transmitter of scripts/run.sh: 12 devices sent every 50 ms
#                              whose values move every second, a few dropping out now and then
#   12 devices changing 20 Hz  the same 12 devices with new values on every send
#   pointer moving             (--pointer) the pointer moved diagonally across the window's controls
#                              and table rows all the time (xdotool, corner to corner, a step of
#                              8 pixels every 10 ms), with
#                              12 unchanging devices, then with 100,000 (only the rows in view drawn;
#                              the same with the pointer still beside it)
#   selection                  (--selection) 100,000 devices, unchanging and then changing
#                              (--animate), each with no row selected and then with every
#                              row selected (a row clicked, then Ctrl+A, with xdotool): what
#                              a held selection costs the program
#   receiver                   (--receiver) 100,000 unchanging devices sent every 50 ms: the
#                              share of the program's sync thread (its busiest thread but the
#                              main one), goal 30 % of a core, and the datagrams the kernel
#                              dropped while the table filled (the namespace's UDP
#                              RcvbufErrors), goal none
# For each case it prints the share of one core the program's process (all its threads) used,
# from the CPU time the kernel counts for it (/proc/PID/stat), over the given number of seconds,
# and the share of its main thread (the window's: frames, input, the panel's refresh) and of its
# busiest other thread (with devices arriving: the sync thread, which receives them).
#
#   scripts/cpu_at_rest.sh [--build DIR] [--seconds N] [--check] [--rest-only] [--pointer]
#
#   --build DIR   the build with zamo_fieldlink, trk_monitor and skin/ (default build/release)
#   --seconds N   length of each measurement (default 20)
#   --check       exit 1 when a case is over its limit: 2 % of a core at rest, 15 % with the
#                 changing devices (limits for llvmpipe on a shared machine: the program itself
#                 uses far less when nothing moves)
#   --rest-only   only the two cases at rest
#   --pointer     also the cases with the pointer moving (needs xdotool); the limit with 12
#                 devices is 5 % of a core, with 100,000 none (it is printed)
#   --pointer-only  only the cases with the pointer moving
#   --selection   only the selection cases (needs xdotool; no limits, the shares are printed)
#   --receiver    only the receiver case (its goals are printed beside the figures)
#
# Uses the X display in DISPLAY when one answers, else starts a virtual X server (Xvfb). Needs
# root or user namespaces for the network namespace; without one it says so and exits 0.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build=build/release
seconds=20
check=0
rest_only=0
pointer=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --check) check=1; shift ;;
    --rest-only) rest_only=1; shift ;;
    --pointer) pointer=1; shift ;;
    --pointer-only) pointer=2; shift ;;
    --selection) pointer=3; shift ;;
    --receiver) pointer=4; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$build" in /*) ;; *) build="$root/$build" ;; esac

skip() { echo "cpu at rest: SKIP: $*"; exit 0; }

if [ -z "${KESH_CPU_INSIDE:-}" ]; then
  for f in zamo_fieldlink trk_monitor; do [ -x "$build/$f" ] || skip "no $f in $build"; done
  [ -d "$build/skin" ] || skip "no skin folder in $build"
  for tool in unshare ip python3; do command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"; done
  if ! { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
    command -v Xvfb >/dev/null 2>&1 || skip "no X display and no Xvfb"
    source "$root/scripts/deps.sh"
    kesh_start_xvfb 80 89 || skip "no free display number for Xvfb"
    xvfb_pid=$KESH_XVFB_PID
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  fi
  unshare_cmd=(unshare -n)
  [ "$(id -u)" -eq 0 ] || unshare_cmd=(unshare -r -n)
  "${unshare_cmd[@]}" true 2>/dev/null || skip "no network namespace can be made here"
  export KESH_CPU_INSIDE=1
  # Not exec: the virtual X server started above stops when this shell exits.
  timeout $((seconds * 7 + 180)) "${unshare_cmd[@]}" bash "$0" --build "$build" --seconds "$seconds" \
    $([ "$check" -eq 1 ] && echo --check) $([ "$rest_only" -eq 1 ] && echo --rest-only) \
    $([ "$pointer" -eq 1 ] && echo --pointer) $([ "$pointer" -eq 2 ] && echo --pointer-only) $([ "$pointer" -eq 3 ] && echo --selection) \
    $([ "$pointer" -eq 4 ] && echo --receiver)
  exit $?
fi

# ---- inside the namespace ------------------------------------------------------------------------
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

work=$(mktemp -d /tmp/zamo_cpu.XXXXXX)
cp "$build/zamo_fieldlink" "$work/"
cp -r "$build/skin" "$work/skin"
[ -f "$build/zamo.ico" ] && cp "$build/zamo.ico" "$work/"
mkdir -p "$work/sender" "$work/run"
chmod 700 "$work/run"
# The program's single-instance lock lives here: a copy someone else runs on the machine at the
# same time does not stop this one (which would leave nothing to measure).
export XDG_RUNTIME_DIR="$work/run"
# Monitoring on, receiver mode.
printf '<mmi>\n<mmi_active>\n1\n</mmi_active>\n<mmi_tm>\n1\n</mmi_tm>\n</mmi>\n' > "$work/zamo_merrow_monitoring.config"

exec python3 - "$work" "$build/trk_monitor" "$seconds" "$check" "$rest_only" "$pointer" <<'PYTHON'
import os, shutil, signal, subprocess, sys, threading, time

work, sender_program, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
check, rest_only, pointer = sys.argv[4] == "1", sys.argv[5] == "1", int(sys.argv[6])
ticks = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid, main_thread=False):
    # utime and stime (fields 14 and 15) of the whole process (or of its main thread, whose id
    # is the process's), after the command name.
    with open("/proc/%d/task/%d/stat" % (pid, pid) if main_thread else "/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks

def thread_seconds(pid):
    # utime and stime of each of the process's threads, by thread id.
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # ended meanwhile
        out[int(tid)] = (int(fields[11]) + int(fields[12])) / ticks
    return out

def receive_buffer_errors():
    # Datagrams the kernel dropped in this namespace for want of receive buffer.
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    return int(dict(zip(rows[0][1:], rows[1][1:]))["RcvbufErrors"])

def sender(*extra):
    devices = "12"
    if extra and extra[0] == "--devices":
        devices, extra = extra[1], extra[2:]
    return subprocess.Popen([sender_program, "--mode", "transmitter", "--devices", devices, "--rows", "0"] +
                            list(extra), cwd=os.path.join(work, "sender"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

class pointer_mover:
    """Moves the pointer over the program's window until stopped: diagonally across the controls
    and the table's rows, corner to corner and back, one diagonal after the other (one xdotool
    process a sweep, a step of 8 pixels every 10 ms), so that it enters a new row and a new cell
    every few steps."""
    def __init__(self, pid):
        self.running = True
        self.window = None
        found = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", "^Zamo Merrow Monitoring$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            self.window = found[0]
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()
    def run(self):
        if self.window is None:
            return
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window],
                             capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        w, h = int(values.get("WIDTH", 800)), int(values.get("HEIGHT", 400))
        left, right, top, bottom = 10, max(11, w - 10), 60, max(61, h - 20)
        sweeps = [((left, top), (right, bottom)), ((right, bottom), (left, top)),
                  ((right, top), (left, bottom)), ((left, bottom), (right, top))]
        k = 0
        while self.running:
            (x0, y0), (x1, y1) = sweeps[k % len(sweeps)]
            steps = max(abs(x1 - x0), abs(y1 - y0)) // 8 + 1
            command = ["xdotool"]
            for i in range(steps + 1):
                x = x0 + (x1 - x0) * i // steps
                y = y0 + (y1 - y0) * i // steps
                command += ["mousemove", "--window", self.window, str(x), str(y), "sleep", "0.01"]
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            k += 1
    def stop(self):
        self.running = False
        self.thread.join()

def select_rows(pid, every):
    """Clicks the table's first row (it alone is selected and the table has the keys), then
    Ctrl+A selects every row, or Ctrl and a click on the same row leave none selected; the
    pointer then leaves the table."""
    found = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", "^Zamo Merrow Monitoring$"],
                           capture_output=True, text=True).stdout.split()
    if not found:
        return False
    window = found[0]
    row = ["mousemove", "--window", window, "60", "168"]
    command = ["xdotool"] + row + ["click", "1", "sleep", "0.3"]
    if every:
        command += ["key", "ctrl+a"]
    else:
        command += ["keydown", "ctrl", "click", "1", "keyup", "ctrl"]
    command += ["sleep", "0.3", "mousemove", "--window", window, "5", "5"]
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

def stop(p):
    if p is None:
        return
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()

program = subprocess.Popen([os.path.join(work, "zamo_fieldlink")], cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
cases = [("program CPU at rest, no device", None, 2.0, False),
         ("program CPU at rest, 12 unchanging devices", (), 2.0, False),
         ("program CPU, 12 demo devices (sent at 20 Hz)", ("--animate",), 15.0, False),
         ("program CPU, 12 devices changing at 20 Hz", ("--animate", "--animate-period", "50"), 15.0, False)]
if rest_only:
    cases = cases[:2]
pointer_cases = [("program CPU, pointer moving, 12 devices", (), 5.0, True),
                 ("program CPU, pointer still, 100,000 devices", ("--devices", "100000"), None, False),
                 ("program CPU, pointer moving, 100,000 devices", ("--devices", "100000"), None, True)]
# A sixth field: the rows to select before measuring ("none", "all"; no field: as they are).
many, changing = ("--devices", "100000"), ("--devices", "100000", "--animate")
selection_cases = [("program CPU, 100,000 devices, none selected", many, None, False, "none"),
                   ("program CPU, 100,000 devices, all selected", many, None, False, "all"),
                   ("program CPU, 100,000 changing, none selected", changing, None, False, "none"),
                   ("program CPU, 100,000 changing, all selected", changing, None, False, "all")]
receiver_cases = [("program CPU, 100,000 unchanging devices", many, None, False)]
if pointer == 4:
    cases = receiver_cases
elif pointer == 3:
    cases = selection_cases
elif pointer == 2:
    cases = pointer_cases
elif pointer == 1:
    cases = cases + pointer_cases
failed = []
current = None
try:
    time.sleep(3)  # the window and the first frames
    current_args = "none"
    for name, sender_args, limit, moving, *select in cases:
        if sender_args != current_args:
            stop(current)
            drops0 = receive_buffer_errors()
            current = sender(*sender_args) if sender_args is not None else None
            current_args = sender_args
            time.sleep(3 if not sender_args or sender_args[0] != "--devices" else 15)  # the table fills
            if pointer == 4:
                drops = receive_buffer_errors() - drops0
                print("%-48s %d datagrams dropped by the kernel while the table filled (goal: none)" %
                      (name, drops), flush=True)
        if program.poll() is not None:
            print("%-48s the program ended (status %s)" % (name, program.returncode))
            failed.append(name)
            break
        if select:
            if not select_rows(program.pid, select[0] == "all"):
                print("%-48s the rows could not be selected (xdotool)" % name)
                failed.append(name)
                continue
            time.sleep(2)  # the frames that show it
        mover = pointer_mover(program.pid) if moving else None
        if mover is not None:
            time.sleep(1)
        c0, m0, t0 = cpu_seconds(program.pid), cpu_seconds(program.pid, True), time.monotonic()
        threads0 = thread_seconds(program.pid)
        time.sleep(seconds)
        c1, m1, t1 = cpu_seconds(program.pid), cpu_seconds(program.pid, True), time.monotonic()
        threads1 = thread_seconds(program.pid)
        if mover is not None:
            mover.stop()
            subprocess.run(["xdotool", "mousemove", "0", "0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        share = 100.0 * (c1 - c0) / (t1 - t0)
        verdict = ""
        if check and limit is None:
            verdict = "  (no limit)"
        elif check:
            verdict = "  ok (limit %g %%)" % limit if share <= limit else "  OVER the limit of %g %%" % limit
            if share > limit:
                failed.append(name)
        main_share = 100.0 * (m1 - m0) / (t1 - t0)
        other_share = max([100.0 * (threads1[t] - threads0[t]) / (t1 - t0)
                           for t in threads1 if t in threads0 and t != program.pid] or [0.0])
        if pointer == 4:
            verdict = "  (goal: sync thread <= 30 %%: %s)" % ("met" if other_share <= 30.0 else "NOT met")
        print("%-48s %6.2f %% of a core over %.0f s (main thread %.2f %%, busiest other %.2f %%)%s" %
              (name, share, t1 - t0, main_share, other_share, verdict), flush=True)
finally:
    stop(current)
    stop(program)
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failed else 0)
PYTHON
