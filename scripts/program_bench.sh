#!/usr/bin/env bash
# Measures the built program as a user meets it, on an X server of its own inside a network
# namespace of its own where only loopback exists, with tools/trk_monitor as the other station.
# The program writes its measured-frame log (KESH_FRAME_LOG, see app/frame_log.h); the figures
# come from it and from /proc:
#
#   latency N    datagram to pixels at N devices whose every value changes on every send
#                (trk_monitor --animate --animate-period 50): for every frame that showed new
#                data, from the moment the receiver took the oldest datagram it shows first to
#                the moment the frame was on the screen; median and worst (the time a datagram
#                waited in the program's socket before the receiver took it is not in it: a
#                receiver that falls behind shows in the cycles never shown). Also the receive
#                cycles that no refresh showed (two cycles between refreshes), and how many of
#                them came behind a frame pass longer than half a send period (the drawing) rather
#                than behind short passes (the receiver, the sender or the wake-up running late).
#                Goals: worst within one send period plus one frame period (50 + 16 ms); every
#                cycle shown.
#   transmitter  trk_monitor transmitting 100,000 devices changing on every send: its send
#                cycles a second and its CPU. Goals: the 50-ms period kept (20 cycles/s: 19.5 or
#                more as the once-a-second rate reads it); at most 60 % of a core.
#   actions      at 100,000 unchanging devices, driven with xdotool: Ctrl+A on the table and
#                Remove Selection from a cell's menu, 10 times each (the devices come back as the
#                transmitter sends them on), then adding a filter group ("+") and a typed filter
#                applied with Return once. For each, the main thread's work from the first window
#                event of the action to the frame that showed it, or to the frame pass after its
#                last event when that comes later (the release of a key that changes nothing; event
#                and frame passes of the frame log, waits not counted) as a ratio to one whole frame (the median work of
#                the passes that drew the whole window before it); the median and the worst of the
#                trials, and for the worst its longest pass and the table's rows before and after.
#                Goal: the worst at most 2 whole frames (a frame of its own and one more).
#                Then, 10 times, the Label column dragged down to its least width by its header
#                separator and fitted to its texts by a double press on the separator, and a double
#                press on the fitted column (which changes nothing); the same figures for each, against
#                the same goal for the fit and half a whole frame for the press on the fitted column
#                (which shows nothing: its work ends with the first frame pass after it).
#
#   scripts/program_bench.sh [--build DIR] [--seconds N] [CASE ...]
#
# With KESH_PROGRAM_BENCH_KEEP=PREFIX in the environment the latency cases keep the program's frame
# log as PREFIX_latencyN.log, the actions (and fit) as PREFIX_actions.log.
#
#   latencyN_loaded  the same with the program and its X server pinned to cores 0 and 1 (taskset),
#                its sender to cores 2 and 3, and every other core loaded by a busy loop pinned to
#                it (a shell "while :; do :; done" per core) while it is measured. The program, the
#                sender and each busy loop run in sessions of their own, as programs a user starts
#                apart do: the kernel shares a core between sessions first (autogroups), and in the
#                bench's one session the busy loops would leave the program a sliver of its own
#                cores whenever anything else ran there. Run as root on a machine others use too,
#                the program's and the sender's sessions are favoured over other sessions (their
#                autogroups at nice -10: the cores stay theirs while builds run alongside);
#                KESH_PROGRAM_BENCH_FAVOUR=0 leaves them at 0. Goals: worst within a send period
#                and a frame period (66 ms); every cycle shown.
#
# Every latency case also says what else the machine did meanwhile: the load average before and
# after; on the program's cores, the share of their time taken by other processes and stolen by
# the hypervisor (a virtual machine's cores stop now and then for tens of milliseconds, which no
# program can make up for); and how long the program's threads waited for a core (schedstat), in
# milliseconds per second. A reading with others or steal on its cores is not the program's alone.
# Program benches on one machine take turns (a lock in /tmp): two pinned to the same cores would
# measure each other.
#
# CASE: latency12, latency10000 (any "latencyN" or "latencyN_loaded"), transmitter, actions, fit (the
# fitting part of actions alone), select (its Ctrl+A and Remove Selection alone);
# default all of latency12 latency10000 latency10000_loaded transmitter actions. Each result is one line: the figures, the goal and
# "met" or "NOT MET". Exits 0 whether goals are met or not (scripts/bench.sh decides what fails);
# 1 when a case could not run. Needs root or user namespaces, Xvfb and xdotool; without them it
# says so and exits 0.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build=build/release
seconds=15
cases=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    -h|--help) sed -n '2,50p' "$0"; exit 0 ;;
    -*) echo "unknown argument: $1" >&2; exit 2 ;;
    *) cases+=("$1"); shift ;;
  esac
done
[ ${#cases[@]} -eq 0 ] && cases=(latency12 latency10000 latency10000_loaded transmitter actions)
case "$build" in /*) ;; *) build="$root/$build" ;; esac

skip() { echo "program bench: SKIP: $*"; exit 0; }

if [ -z "${KESH_PROGRAM_BENCH_INSIDE:-}" ]; then
  for f in zamo_fieldlink trk_monitor; do [ -x "$build/$f" ] || skip "no $f in $build"; done
  [ -d "$build/skin" ] || skip "no skin folder in $build"
  for tool in unshare ip python3 Xvfb xdotool xdpyinfo taskset; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
  # An X server of its own: xdotool drives only this program's windows there.
  source "$root/scripts/deps.sh"
  kesh_start_xvfb 80 89 || skip "no free display number for Xvfb"
  xvfb_pid=$KESH_XVFB_PID
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  unshare_cmd=(unshare -n)
  [ "$(id -u)" -eq 0 ] || unshare_cmd=(unshare -r -n)
  "${unshare_cmd[@]}" true 2>/dev/null || skip "no network namespace can be made here"
  export KESH_PROGRAM_BENCH_INSIDE=1 KESH_PROGRAM_BENCH_XVFB="$xvfb_pid"
  # A bound for a bench that hangs: the measured cases, the actions (and the fit) whose trials take
  # their own time whatever the seconds, and the longest wait for another program bench's turn.
  limit=$((seconds * 12 + 400 + 1800))
  for c in "${cases[@]}"; do case "$c" in actions|fit) limit=$((limit + 900)) ;; esac; done
  timeout "$limit" "${unshare_cmd[@]}" bash "$0" --build "$build" --seconds "$seconds" "${cases[@]}"
  exit $?
fi

# ---- inside the namespace ------------------------------------------------------------------------
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

work=$(mktemp -d /tmp/zamo_program_bench.XXXXXX)
cp "$build/zamo_fieldlink" "$work/"
cp -r "$build/skin" "$work/skin"
[ -f "$build/zamo.ico" ] && cp "$build/zamo.ico" "$work/"
mkdir -p "$work/sender" "$work/run"
chmod 700 "$work/run"
# The program's single-instance lock lives here: a copy another user of the machine runs elsewhere
# does not stop this one.
export XDG_RUNTIME_DIR="$work/run"

exec python3 - "$work" "$build/trk_monitor" "$seconds" "${cases[@]}" <<'PYTHON'
import fcntl, glob, os, re, shutil, signal, statistics, subprocess, sys, time

work, sender_program, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
cases = sys.argv[4:]
ticks = os.sysconf("SC_CLK_TCK")
config = os.path.join(work, "zamo_merrow_monitoring.config")
frames = os.path.join(work, "frames.log")
SEND_PERIOD_MS, FRAME_MS = 50.0, 16.0
# Each action at 100,000 devices is measured this many times: the worst is what a user meets now and then.
TRIALS = 10
TITLE = "Zamo Merrow Monitoring"
# Places in the window (pixels from its top left) of the default layout.
FIRST_ROW = (66, 168)
# The table's left edge and the middle of its header row; the Label column's position.
TABLE_X, HEADER_Y, LABEL_COLUMN = 6, 144, 1
ADD_GROUP = (632, 74)
FILTER_EDITOR = (595, 113)
failed = []

def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks

def pinned(cpus):
    """The command prefix that keeps a process on those cores (none: anywhere)."""
    return ["taskset", "-c", cpus] if cpus else []

def sender(devices, *extra, stdout=subprocess.DEVNULL, cpus=None):
    # Pinned, it runs in a session of its own (see load_rest).
    return subprocess.Popen(pinned(cpus) + [sender_program, "--mode", "transmitter", "--devices", str(devices),
                            "--rows", "0"] + list(extra), cwd=os.path.join(work, "sender"), stdout=stdout,
                            stderr=subprocess.DEVNULL, text=True, start_new_session=bool(cpus))

def stop(p):
    if p is None or p.poll() is not None:
        return
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(20)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()

def start_program(cpus=None):
    # Monitoring on, receiver mode, no stored devices or groups.
    with open(config, "w") as f:
        f.write("<mmi>\n<mmi_active>\n1\n</mmi_active>\n<mmi_tm>\n1\n</mmi_tm>\n</mmi>\n")
    env = dict(os.environ, KESH_FRAME_LOG=frames)
    return subprocess.Popen(pinned(cpus) + [os.path.join(work, "zamo_fieldlink")], cwd=work, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=bool(cpus))

def load_rest(cores, limit):
    """Busy loops, one per core from `cores` on, each pinned to its core: the rest of the machine loaded.
    Each runs in a session of its own: the kernel shares a core between sessions (autogroups) before
    it shares it between their processes, and busy loops in the program's session would leave the
    program a sliver of its own cores whenever another session ran there. Each ends by itself after
    `limit` seconds, should this script be stopped before it stops them."""
    return [subprocess.Popen(["taskset", "-c", str(c), "timeout", str(int(limit)), "sh", "-c", "while :; do :; done"],
                             start_new_session=True)
            for c in range(cores, os.cpu_count() or 0)]

def autogroup_nice(pid, nice=None):
    """The nice value of the process's autogroup (its session's share against other sessions'), set to
    `nice` first when given; None when there are no autogroups or it cannot be set (not root)."""
    path = "/proc/%d/autogroup" % pid
    try:
        if nice is not None:
            with open(path, "w") as f:
                f.write(str(nice))
        m = re.search(r"nice\s+(-?\d+)", open(path).read())
        return int(m.group(1)) if m else None
    except OSError:
        return None

def core_ticks(cores):
    """(busy, stolen, all) clock ticks of the cores since boot, from /proc/stat."""
    busy = stolen = total = 0
    for line in open("/proc/stat"):
        f = line.split()
        if not f[0].startswith("cpu") or f[0] == "cpu" or int(f[0][3:]) not in cores:
            continue
        v = [int(x) for x in f[1:9]]
        busy += v[0] + v[1] + v[2] + v[5] + v[6]
        stolen += v[7]
        total += sum(v)
    return busy, stolen, total

def waited_ns(pid):
    """Nanoseconds the process's threads have spent ready to run but waiting for a core (schedstat)."""
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            total += int(open(path).read().split()[1])
        except (OSError, IndexError, ValueError):
            pass
    return total

class machine_watch:
    """What else the machine did while a case was measured: the load average before and after and, on the
    program's cores (when pinned), the share of their time other processes took, the share the
    hypervisor stole, and how long the program's threads waited for a core."""
    def __init__(self, program, cores, favoured):
        self.program, self.cores, self.favoured = program, cores, favoured
        self.helpers = [xvfb_pid] if cores and xvfb_pid else []
        self.load0 = open("/proc/loadavg").read().split()[0]
        self.t0 = time.monotonic()
        self.ticks0 = core_ticks(cores) if cores else None
        self.own0 = self.own_ticks()
        self.wait0 = waited_ns(program.pid)
    def own_ticks(self):
        try:
            return sum(cpu_seconds(p) for p in [self.program.pid] + self.helpers) * ticks
        except OSError:
            return 0
    def text(self):
        elapsed = time.monotonic() - self.t0
        out = "machine meanwhile: load %s -> %s (%d cores)" % (self.load0, open("/proc/loadavg").read().split()[0],
                                                               os.cpu_count() or 0)
        waited = (waited_ns(self.program.pid) - self.wait0) / 1e6 / max(elapsed, 1e-3)
        if self.cores:
            busy, stolen, total = (b - a for a, b in zip(self.ticks0, core_ticks(self.cores)))
            others = max(0.0, busy - (self.own_ticks() - self.own0))
            out += ("; its cores %s: %.1f %% taken by other processes, %.1f %% stolen by the hypervisor" %
                    (",".join(map(str, sorted(self.cores))), 100.0 * others / max(total, 1),
                     100.0 * stolen / max(total, 1)))
        out += "; the program's threads waited %.1f ms a second for a core" % waited
        if self.cores:
            out += "; its session %s" % ("favoured (autogroup nice %d)" % self.favoured if self.favoured
                                          else "not favoured")
        return out

xvfb_pid = int(os.environ.get("KESH_PROGRAM_BENCH_XVFB") or 0)
FAVOURED_NICE = -10
favour = os.environ.get("KESH_PROGRAM_BENCH_FAVOUR", "1") != "0"

def take_turn():
    """Waits for any other program bench on this machine to finish (a lock in /tmp): two of them pinned
    to the same cores would measure each other. Returns the held lock."""
    fd = os.open("/tmp/zamo_program_bench.lock", os.O_RDONLY | os.O_CREAT, 0o644)
    start = time.monotonic()
    while True:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except BlockingIOError:
            if time.monotonic() - start > 1800:
                print("program bench: another program bench has run for 30 minutes; measuring alongside it",
                      flush=True)
                break
            time.sleep(1)
    if time.monotonic() - start > 1:
        print("program bench: waited %.0f s for another program bench on this machine" % (time.monotonic() - start),
              flush=True)
    return fd

def read_log():
    """The frame log's lines: ("E", start, busy) and ("F", start, busy, shown, refreshes, cycles,
    data_since, drawn), times in seconds of time.monotonic()."""
    out = []
    try:
        text = open(frames).read()
    except OSError:
        return out
    for line in text.split("\n"):
        f = line.split()
        if len(f) == 3 and f[0] == "E":
            out.append(("E", int(f[1]) / 1e6, int(f[2]) / 1e6))
        elif len(f) == 8 and f[0] == "F":
            out.append(("F", int(f[1]) / 1e6, int(f[2]) / 1e6, int(f[3]) / 1e6, int(f[4]), int(f[5]),
                        int(f[6]) / 1e6, f[7]))
    return out

def whole_frame_s(log, before=None):
    """What one whole frame costs the main thread: the median work of the passes that drew the whole
    window (before the given time), and at least one frame period."""
    whole = [l[2] for l in log if l[0] == "F" and l[7] == "W" and (before is None or l[1] < before)]
    return max(FRAME_MS / 1000.0, statistics.median(whole) if whole else 0.0)

def xdo(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True, timeout=30)

def window_of(pid, limit=20.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        found = xdo("search", "--pid", pid, "--name", "^%s$" % TITLE).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    return None

def table_text(program, limit=10.0):
    """The lines of the text the program writes on SIGUSR1 (None: no answer)."""
    dump = os.path.join(work, "zamo_table.txt")
    try:
        os.remove(dump)
    except FileNotFoundError:
        pass
    try:
        os.kill(program.pid, signal.SIGUSR1)
    except ProcessLookupError:
        return None
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if os.path.exists(dump):
            time.sleep(0.2)  # written whole
            return open(dump, errors="replace").read().split("\n")
        time.sleep(0.05)
    return None

def table_rows(program, limit=10.0):
    """The rows of the program's table (None: no answer)."""
    lines = table_text(program, limit)
    return None if lines is None else sum(1 for line in lines if line.startswith("row\t"))

def column_widths(program):
    """The widths of the program's table columns ([]: no answer)."""
    for line in table_text(program) or []:
        f = line.split("\t")
        if f[0] == "widths":
            return [int(x) for x in f[1:] if x.lstrip("-").isdigit()]
    return []

def verdict(met):
    return "met" if met else "NOT MET"

def report(name, figures, goal, met):
    print("%-40s %s; goal: %s: %s" % (name, figures, goal, verdict(met)), flush=True)

def ms(v):
    return "%.1f ms" % (v * 1000.0)

# ---- datagram to pixels ---------------------------------------------------------------------------
def latency(devices, loaded=False):
    # Loaded: the program on cores 0 and 1, its sender on 2 and 3, and a busy loop on every other core.
    name = "datagram to pixels, %d devices%s" % (devices, ", pinned, rest loaded" if loaded else "")
    if loaded and (os.cpu_count() or 0) < 5:
        report(name, "needs at least 5 cores", "-", False)
        return
    program = start_program("0,1" if loaded else None)
    tx = sender(devices, "--animate", "--animate-period", "50", cpus="2,3" if loaded else None)
    fill_s = 4 if devices < 1000 else 12  # the table fills
    load = load_rest(4, fill_s + seconds + 60) if loaded else []
    favoured = None
    xvfb_cores = xvfb_nice = None
    try:
        if loaded:
            # The X server draws what the program shows: it goes with it, onto its cores.
            if xvfb_pid:
                try:
                    xvfb_cores = os.sched_getaffinity(xvfb_pid)
                    os.sched_setaffinity(xvfb_pid, {0, 1})
                except OSError:
                    xvfb_cores = None
            if favour:
                favoured = autogroup_nice(program.pid, FAVOURED_NICE)
                autogroup_nice(tx.pid, FAVOURED_NICE)
                if xvfb_pid and favoured is not None:
                    xvfb_nice = autogroup_nice(xvfb_pid)
                    autogroup_nice(xvfb_pid, FAVOURED_NICE)
        if window_of(program.pid) is None:
            report(name, "the program's window did not appear", "-", False)
            failed.append(name)
            return
        time.sleep(fill_s)
        t0 = time.monotonic()
        watch = machine_watch(program, {0, 1} if loaded else None, favoured)
        time.sleep(seconds)
        t1 = time.monotonic()
        machine = watch.text()
        alive = program.poll() is None
    finally:
        for p in load:
            # The whole session: `timeout` passes no SIGKILL on to its loop.
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
        stop(tx)
        stop(program)
        if xvfb_cores is not None:
            try:
                os.sched_setaffinity(xvfb_pid, xvfb_cores)
            except OSError:
                pass
        if xvfb_nice is not None:
            autogroup_nice(xvfb_pid, xvfb_nice)
    if not alive:
        report(name, "the program ended during the measurement", "-", False)
        failed.append(name)
        return
    if os.environ.get("KESH_PROGRAM_BENCH_KEEP"):
        shutil.copy(frames, os.environ["KESH_PROGRAM_BENCH_KEEP"] + "_latency%d.log" % devices)
    log = read_log()
    lines = [l for l in log if l[0] == "F" and t0 <= l[1] <= t1]
    refreshes = []
    refresh_starts = []
    latencies = []
    last_refreshes = None
    for l in lines:
        _, start, busy, shown, count, cycles, since, drawn = l
        if last_refreshes is None or count != last_refreshes:
            refreshes.append(cycles)
            refresh_starts.append(start)
        last_refreshes = count
        if since > 0 and shown > 0:
            latencies.append(shown - since)
    if len(refreshes) < 2 or not latencies:
        report(name, "no frame showed new data", "-", False)
        failed.append(name)
        return
    cycles_seen = refreshes[-1] - refreshes[0]
    skipped = sum(max(0, b - a - 1) for a, b in zip(refreshes, refreshes[1:]))
    # The sender leaves at least half a period between two cycles: a cycle goes unshown behind a
    # frame pass longer than that (the drawing's share), or when the passes were short and the
    # receiver, the sender or the loop's wake-up ran late (the scheduling's share).
    behind_long_pass = 0
    for k in range(1, len(refreshes)):
        if refreshes[k] - refreshes[k - 1] > 1:
            between = [l[2] for l in lines if refresh_starts[k - 1] <= l[1] < refresh_starts[k]]
            if between and max(between) > SEND_PERIOD_MS / 2000.0:
                behind_long_pass += refreshes[k] - refreshes[k - 1] - 1
    worst = max(latencies)
    # Loaded, a send period and a frame period: the toolkit's work must leave room on its 2 cores.
    goal_s = (SEND_PERIOD_MS + FRAME_MS) / 1000.0 if loaded else SEND_PERIOD_MS / 1000.0 + whole_frame_s(log)
    report(name, "median %s, worst %s (%d frames)" % (ms(statistics.median(latencies)), ms(worst), len(latencies)),
           "worst <= %.0f ms (a send period and a %s frame)" % (goal_s * 1000, "16-ms" if loaded else "whole"),
           worst <= goal_s)
    report("values never shown, %d devices%s" % (devices, ", pinned, rest loaded" if loaded else ""),
           "%d of %d receive cycles (%d behind a frame pass longer than %.0f ms)" %
           (skipped, cycles_seen, behind_long_pass, SEND_PERIOD_MS / 2), "0", skipped == 0)
    print("%-40s %s" % ("", machine), flush=True)

# ---- the transmitter ------------------------------------------------------------------------------
def transmitter():
    devices = 100000
    name = "transmitter, %d changing devices" % devices
    tx = sender(devices, "--animate", "--animate-period", "50", stdout=subprocess.PIPE)
    rates = []
    try:
        # Its once-a-second lines: "send cycles/s: X ...". The first seconds fill its table.
        lines = []
        start = time.monotonic()
        c0 = t0 = None
        for line in tx.stdout:
            m = re.match(r"send cycles/s: ([0-9.]+)", line)
            if not m:
                continue
            now = time.monotonic()
            if now - start < 4:
                continue
            if c0 is None:
                c0, t0 = cpu_seconds(tx.pid), now
                continue
            rates.append(float(m.group(1)))
            if now - t0 >= seconds:
                break
        c1, t1 = cpu_seconds(tx.pid), time.monotonic()
    finally:
        stop(tx)
    if not rates or t0 is None:
        report(name, "no rate was printed", "-", False)
        failed.append(name)
        return
    rate = statistics.median(rates)
    share = 100.0 * (c1 - c0) / (t1 - t0)
    report(name + ": cycles", "%.1f cycles/s (median of %d s, lowest %.1f)" % (rate, len(rates), min(rates)),
           ">= 19.5 cycles/s (50-ms period)", rate >= 19.5)
    report(name + ": CPU", "%.0f %% of a core" % share, "<= 60 % of a core", share <= 60.0)

# ---- actions --------------------------------------------------------------------------------------
def action_cost(log, t0, settle, shows=True):
    """The main thread's work for an action that began (its first input sent) at t0: from the first
    event pass after t0 to the first frame pass after the last event pass before t0 + settle. When
    no frame from the first event on has shown anything by then, on to the first frame shown; an
    action that shows nothing (shows false) ends with that frame pass, whether it drew or not.
    (Inputs that change nothing after the one that acts, such as the release of Ctrl after Ctrl+A,
    end with the next frame pass, not with whatever frame the program shows next.)
    Returns (work, longest pass, seconds to the frame shown) or None."""
    passes = [l for l in log if l[1] >= t0]
    events = [l for l in passes if l[0] == "E" and l[1] <= t0 + settle]
    if not events:
        return None
    first, last = events[0][1], events[-1][1]
    after = [l for l in passes if l[0] == "F" and l[1] > last]
    if not after:
        return None
    end = after[0]
    shown = [l for l in passes if l[0] == "F" and first <= l[1] <= end[1] and l[3] > 0]
    if shows and not shown:
        later = [l for l in after if l[3] > 0]
        if not later:
            return None
        end = later[0]
        shown = [end]
    window = [l for l in passes if first <= l[1] <= end[1]]
    work = sum(l[2] for l in window)
    longest = max(l[2] for l in window)
    # The frame that showed the action (the last one shown in the window); for an action that
    # shows nothing, the time its frame pass ended.
    return work, longest, (shown[-1][3] if shown else end[1] + end[2]) - first

def actions(fit_only=False, rows_only=False):
    devices = 100000
    program = start_program()
    tx = sender(devices)
    try:
        w = window_of(program.pid)
        if w is None:
            report("actions, %d devices" % devices, "the program's window did not appear", "-", False)
            failed.append("actions")
            return
        time.sleep(20)  # the table fills
        xdo("windowfocus", "--sync", w)
        def measure(what, act, settle=1.0, wait=3.0, shows=True):
            """One action: (work, whole frame, longest pass, to screen, rows before, rows after), or None."""
            rows_before = table_rows(program)
            t0 = time.monotonic()
            act()
            time.sleep(wait)
            rows_after = table_rows(program)
            if program.poll() is not None:
                report("%s, %d devices" % (what, devices), "the program ended", "-", False)
                failed.append(what)
                return None
            log = read_log()
            found = action_cost(log, t0, settle, shows)
            if found is None:
                report("%s, %d devices" % (what, devices), "no window event or no frame after it in the log", "-",
                       False)
                failed.append(what)
                return None
            work, longest, to_screen = found
            return work, whole_frame_s(log, t0), longest, to_screen, rows_before, rows_after
        def show(what, trials, goal=True, goal_frames=2.0):
            """The trials of an action: the median and the worst work, in whole frames; the goal is the worst's."""
            trials = [t for t in trials if t is not None]
            if not trials:
                return
            name = "%s, %d devices" % (what, devices)
            ratios = sorted(t[0] / t[1] for t in trials)
            worst = max(trials, key=lambda t: t[0] / t[1])
            figures = ("main thread: median %.2f, worst %.2f whole frames of %d trials (worst %s against a whole "
                       "frame of %s; longest pass %s; on screen after %s; rows %s -> %s)" %
                       (statistics.median(ratios), ratios[-1], len(trials), ms(worst[0]), ms(worst[1]), ms(worst[2]),
                        ms(worst[3]), worst[4], worst[5]))
            # A frame of its own and at most one whole frame more.
            report(name, figures, "worst <= %g whole frames" % goal_frames if goal else "none (reported)",
                   ratios[-1] <= goal_frames or not goal)
        def click(x, y, button=1):
            xdo("mousemove", "--window", w, x, y)
            time.sleep(0.3)
            xdo("click", button)
        def rows_back(limit=30.0):
            end = time.monotonic() + limit
            while time.monotonic() < end:
                if table_rows(program) == devices:
                    return True
                time.sleep(1.0)
            return False
        select_all, remove = [], []
        for trial in range(0 if fit_only else TRIALS):
            # Ctrl+A on the table (a row clicked first selects it alone and gives the table the keyboard).
            click(*FIRST_ROW)
            time.sleep(1.0)
            select_all.append(measure("Ctrl+A", lambda: xdo("key", "--clearmodifiers", "ctrl+a")))
            # Remove Selection from a cell's menu (its first entry).
            xdo("mousemove", "--window", w, *FIRST_ROW)
            time.sleep(0.3)
            xdo("click", 3)
            time.sleep(1.0)
            remove.append(measure("Remove Selection",
                                  lambda: (xdo("mousemove", "--window", w, FIRST_ROW[0] + 30, FIRST_ROW[1] + 9),
                                           xdo("click", 1))))
            # The devices come back (the transmitter sends them on).
            if not rows_back():
                print("actions: the rows did not come back after trial %d" % (trial + 1), flush=True)
                break
        show("Ctrl+A", select_all)
        show("Remove Selection", remove)
        if rows_only:
            return
        # Fitting the Label column by a double press on its header separator, from its least width.
        def separator_x(widths):
            return TABLE_X + sum(widths[:LABEL_COLUMN + 1]) - 1
        def double_press():
            xdo("click", "--repeat", 2, "--delay", 5, 1)
        fit, fit_again, widths_seen = [], [], None
        for trial in range(TRIALS):
            widths = column_widths(program)
            if len(widths) <= LABEL_COLUMN:
                break
            edge = separator_x(widths)
            xdo("mousemove", "--window", w, edge, HEADER_Y)
            xdo("mousedown", 1)
            for x in range(edge - 20, edge - widths[LABEL_COLUMN] - 20, -20):
                xdo("mousemove", "--window", w, x, HEADER_Y)
                time.sleep(0.05)
            xdo("mouseup", 1)
            time.sleep(1.0)
            narrow = column_widths(program)
            if len(narrow) <= LABEL_COLUMN:
                break
            xdo("mousemove", "--window", w, separator_x(narrow), HEADER_Y)
            time.sleep(0.5)
            fit.append(measure("fitting the Label column", double_press))
            fitted = column_widths(program)
            if len(fitted) <= LABEL_COLUMN or fitted[LABEL_COLUMN] <= narrow[LABEL_COLUMN]:
                print("actions: the fit did not widen the Label column (%s -> %s)" % (narrow[LABEL_COLUMN:LABEL_COLUMN + 1],
                      fitted[LABEL_COLUMN:LABEL_COLUMN + 1]), flush=True)
                break
            widths_seen = (narrow[LABEL_COLUMN], fitted[LABEL_COLUMN])
            xdo("mousemove", "--window", w, separator_x(fitted), HEADER_Y)
            time.sleep(0.5)
            fit_again.append(measure("fitting the fitted Label column", double_press, shows=False))
        if widths_seen:
            print("actions: the Label column fitted from %d to %d pixels" % widths_seen, flush=True)
        show("fitting the Label column", fit)
        show("fitting the fitted Label column", fit_again, goal_frames=0.5)
        if fit_only:
            return
        # Adding a filter group.
        xdo("mousemove", "--window", w, *ADD_GROUP)
        time.sleep(0.5)
        show("adding a group", [measure("adding a group", lambda: xdo("click", 1))], goal=False)
        # A typed filter, applied with Return.
        click(*FILTER_EDITOR)
        time.sleep(0.5)
        xdo("type", "--delay", 40, "1-50000")
        time.sleep(1.0)
        show("applying a typed filter", [measure("applying a typed filter", lambda: xdo("key", "Return"))], goal=False)
    finally:
        stop(tx)
        stop(program)
        if os.environ.get("KESH_PROGRAM_BENCH_KEEP") and os.path.exists(frames):
            shutil.copy(frames, os.environ["KESH_PROGRAM_BENCH_KEEP"] + "_actions.log")

# Stopped from outside (the timeout around this script): the programs and the load are stopped too.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
turn = take_turn()
try:
    for case in cases:
        m = re.fullmatch(r"latency(\d+)(_loaded)?", case)
        if m:
            latency(int(m.group(1)), bool(m.group(2)))
        elif case == "transmitter":
            transmitter()
        elif case == "actions":
            actions()
        elif case == "fit":
            actions(fit_only=True)
        elif case == "select":
            actions(rows_only=True)
        else:
            print("unknown case %s" % case, file=sys.stderr)
            failed.append(case)
finally:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failed else 0)
PYTHON
