#!/usr/bin/env bash
# End-to-end check of the built program: its window on a real X server (Xvfb) driven with real X
# input (xdotool), its configuration file, its datagrams and its crash report, all inside a
# network namespace of its own where only loopback exists.
#
#   scripts/acceptance.sh [BUILD_DIR]      (default build/release; needs zamo_fieldlink and skin/)
#
# Needs root (for the network namespace), Xvfb, xdotool, xprop and python3. Where any of them is
# missing, or no namespace can be made, it says so and skips: exit status 0 without checks. A
# failed check makes the exit status 1. The datagrams of the check are sent and read by a sender
# and a listener of its own, written here from the wire format, not by the program's code. The
# table is judged by what it holds (the text the program writes on SIGUSR1), every wait has a
# deadline instead of a fixed sleep, and the window-manager checks run under openbox (skipped,
# with a note, when openbox, wmctrl or xwd is missing). The program's CPU at rest is measured
# first (scripts/cpu_at_rest.sh, needs trk_monitor) and shown; only a core kept busy fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build/release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

skip() { echo "acceptance: SKIP: $*"; exit 0; }

if [ -z "${KESH_ACCEPTANCE_INSIDE:-}" ]; then
  [ -x "$build/zamo_fieldlink" ] || skip "no program at $build/zamo_fieldlink"
  [ -d "$build/skin" ] || skip "no skin folder at $build/skin"
  [ "$(id -u)" -eq 0 ] || skip "needs root for the network namespace"
  for tool in Xvfb xdotool xprop python3 unshare ip; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
  unshare -n true 2>/dev/null || skip "no network namespace can be made here"
  # The program's CPU at rest (no device; 12 devices that do not change), from the CPU time the
  # kernel counts for it. Its goal, 2 % of a core, is a measure of speed, which depends on what else
  # the machine runs: scripts/bench.sh holds the program to it. Here the shares are shown, and the
  # check fails only when the program keeps a good part of a core busy with nothing to show (a frame
  # loop that never rests), which no load on the machine explains.
  cpu_status=0
  cpu_out=$(mktemp)
  # Every step has a time limit, so that a hang costs minutes, not the rest of the run: timeout
  # signals its whole process group (the program, the servers, the tools started inside), and kills
  # what is left a little later.
  timeout --kill-after=15 300 scripts/cpu_at_rest.sh --build "$build" --seconds 10 --rest-only |
    tee "$cpu_out" || cpu_status=$?
  awk '/^program CPU at rest/ { line = $0; sub(/.*devices?[ ]+/, "", line); share = line + 0
         if (share > 25) { print "acceptance: FAIL: the program keeps " share " % of a core busy at rest"; bad = 1 } }
       END { exit bad }' "$cpu_out" || cpu_status=1
  rm -f "$cpu_out"
  export KESH_ACCEPTANCE_INSIDE=1
  timeout --kill-after=15 900 unshare -n bash "$0" "$build"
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
display_number=""
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The program works in its own folder: a copy with its skin and icon.
cp "$build/zamo_fieldlink" "$work/"
cp -r "$build/skin" "$work/skin"
[ -f "$build/zamo.ico" ] && cp "$build/zamo.ico" "$work/"

# A display number of its own, clear of those people use by hand (Xvfb takes it atomically).
source "$root/scripts/deps.sh"
kesh_start_xvfb 60 89 || skip "no free display number for Xvfb"
xvfb_pid=$KESH_XVFB_PID
# The program's one-copy lock lives in a runtime folder of this run only.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

python3 - "$work" <<'PYTHON'
import ctypes, ctypes.util, os, re, shutil, signal, socket, struct, subprocess, sys, threading, time

work = sys.argv[1]
program = os.path.join(work, "zamo_fieldlink")
config = os.path.join(work, "zamo_merrow_monitoring.config")
dump = os.path.join(work, "zamo_table.txt")
TITLE = "Zamo Merrow Monitoring"
BOX_CAPTION = "Zamo Fieldlink"
REFUSAL = "Another instance of Zamo Fieldlink is already running"
GROUP, DATA_PORT, REQUEST_PORT = "236.10.10.11", 61061, 61062
# Places in the window (window coordinates, below the title and menu bars): the panel's "Active"
# switch, the table's left edge, the middle of its header row and of its first row, a row's height.
ACTIVE_X, ACTIVE_Y = 70, 60
TABLE_X, HEADER_Y, FIRST_ROW_Y, ROW_HEIGHT = 6, 144, 168, 16
failures = []

def check(ok, what):
    print(("  ok    " if ok else "  FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok

def note(what):
    print("  note  " + what, flush=True)

def run(args, limit=30, **options):
    """subprocess.run with a time limit: a tool that does not end (xdotool waiting for a window
    that never shows, a stuck server) gives an empty result with status 124 instead of stopping
    the checks."""
    try:
        return subprocess.run(args, timeout=limit, **options)
    except subprocess.TimeoutExpired:
        empty = "" if options.get("text") else b""
        return subprocess.CompletedProcess(args, 124, stdout=empty, stderr=empty)

def wait_for(condition, limit, step=0.05):
    """The first true value of condition() within `limit` seconds, else its last value."""
    end = time.time() + limit
    while True:
        value = condition()
        if value or time.time() > end:
            return value
        time.sleep(step)

# ---- the wire format: "mmi_cmd" elements of "cmd" records, each value on its own line ----------
def tag(name, value):
    return "<%s>\n%s\n</%s>\n" % (name, value, name)

def device_element(i, label=None, cameras=5, residual=0.001, with_label=True):
    record = (tag("cmd_ci", i) + (tag("cmd_ud", label or ("Unit %d" % i)) if with_label else "") + tag("ml_c", 3) +
              tag("cmd_nr", cameras) + tag("cmd_mr", residual) + tag("cmd_v", 0.75) +
              tag("cmd_fgn", "") + tag("cmd_kfs", 0.5) + tag("cmd_kfe", 0.02) +
              tag("cmd_kfl", 1000) + tag("cmd_lts", 5))
    return tag("mmi_cmd", "<cmd>\n" + record + "</cmd>\n")

def state_text(active, transmission=False, current_filter=-1, groups=(), devices=(), extra=""):
    body = (tag("mmi_active", 1 if active else 0) + tag("mmi_cfd", current_filter) +
            tag("mmi_tm", 0 if transmission else 1) + tag("mmi_sf", 50) + extra)
    for d in devices:
        body += d
    for name, text in groups:
        body += tag("mmi_fd", "<sfd>\n" + tag("sfdn", name) + tag("sfdf", text) + "</sfd>\n")
    return "<mmi>\n" + body + "</mmi>\n"

def write_config(text):
    with open(config, "w") as f:
        f.write(text)

def read_config():
    return open(config).read().replace("\r\n", "\n") if os.path.exists(config) else ""

def stored_devices(text):
    """id -> label of the devices a saved configuration holds."""
    found = {}
    for record in re.findall(r"<cmd>(.*?)</cmd>", text, re.S):
        i = re.search(r"<cmd_ci>\s*(-?\d+)\s*</cmd_ci>", record)
        u = re.search(r"<cmd_ud>\n(.*?)\n</cmd_ud>", record, re.S)
        if i:
            found[int(i.group(1))] = u.group(1) if u else None
    return found

def stored_column_widths(text):
    """column id -> width of the columns a saved configuration holds."""
    return {int(i): int(w) for i, w in
            re.findall(r"<tcid>\s*(-?\d+)\s*</tcid>\s*<tciw>\s*(-?\d+)\s*</tciw>", text)}

def sender_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
    return s

def listener_socket(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", port))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 socket.inet_aton(GROUP) + socket.inet_aton("127.0.0.1"))
    s.settimeout(0.05)
    return s

class sender:
    """Sends its devices to the group every 50 ms from a thread of its own; notes the requests."""
    def __init__(self, ids):
        self.out = sender_socket()
        self.requests = listener_socket(REQUEST_PORT)
        self.ids = list(ids)
        self.unlabelled = set()  # devices sent without their label, which would overwrite one typed
        self.requests_seen = 0
        self.last_sent = {}
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()
    def run(self):
        while self.running:
            ids = list(self.ids)
            if ids:
                self.out.sendto("".join(device_element(i, with_label=i not in self.unlabelled) for i in ids).encode(),
                                (GROUP, DATA_PORT))
                now = time.time()
                for i in ids:
                    self.last_sent[i] = now
            try:
                if b"request_all_data" in self.requests.recv(2048):
                    self.requests_seen += 1
            except socket.timeout:
                pass
            time.sleep(0.05)
    def close(self):
        self.running = False
        self.thread.join()
        self.out.close()
        self.requests.close()

# ---- the program and its window --------------------------------------------------------------------
def start(env_display=None, netns=False):
    env = dict(os.environ)
    if env_display is not None:
        env["DISPLAY"] = env_display
    command = (["unshare", "-n"] if netns else []) + [program]
    return subprocess.Popen(command, cwd=work, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)

def search(*args):
    r = run(["xdotool", "search"] + list(args), capture_output=True, text=True)
    return r.stdout.split()

def window_of(pid, limit=20.0):
    ids = wait_for(lambda: search("--pid", str(pid), "--name", "^%s$" % TITLE), limit, 0.1)
    return ids[0] if ids else None

def xdo(*args):
    return run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True)

def keys(window, *combos):
    # Focus only: a window manager's activation would move the focus away and back, which
    # closes an open box.
    xdo("windowfocus", "--sync", window)
    for c in combos:
        xdo("key", "--clearmodifiers", c)

def click(window, x, y, button=1, repeat=1):
    xdo("mousemove", "--window", window, x, y)
    xdo("click", "--repeat", repeat, "--delay", 120, button)

def xprop(window, name):
    return run(["xprop", "-id", window, name], capture_output=True, text=True).stdout

def geometry(window):
    out = xdo("getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    try:
        return int(values["WIDTH"]), int(values["HEIGHT"])
    except (KeyError, ValueError):
        return None

def stop(p, limit=15.0):
    try:
        return p.wait(limit)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return None

def png_size(path):
    data = open(path, "rb").read(24)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])

def window_pixels(window):
    """The window's pixels as the X server shows them (xwd): width, height and a pixel reader."""
    r = run(["xwd", "-silent", "-id", window], capture_output=True)
    d = r.stdout
    if r.returncode != 0 or len(d) < 100:
        return None
    h = struct.unpack(">25I", d[:100])
    header_size, width, height, byte_order, bpp, stride, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    if bpp != 32:
        return None
    base = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"
    def pixel(x, y):
        v = struct.unpack_from(order + "I", d, base + y * stride + x * 4)[0]
        return (v >> 16) & 255, (v >> 8) & 255, v & 255
    return width, height, pixel

def drawn_to_the_corners(window):
    """The panel fills the window: its red title bar at the top left, its grey body (not the black
    of an undrawn part) at the bottom right."""
    px = window_pixels(window)
    if px is None:
        return False
    w, h, pixel = px
    r, g, b = pixel(5, 5)
    title = r > 120 and g < 110 and b < 110
    corner = sum(pixel(w - 40, h - 12)) > 20
    return title and corner

def red_pixels(window):
    """The window's size and the places (every row, every second column) of a strong red or orange
    below its own title bar: a box's frame and title bar, and whatever else is red (a selected
    row). Every row is looked at: a box's frame is a line one pixel high, which every second row
    would miss when it falls on an odd row."""
    px = window_pixels(window)
    if px is None:
        return None
    w, h, pixel = px
    found = set()
    for y in range(24, h - 2):
        for x in range(2, w - 2, 2):
            r, g, b = pixel(x, y)
            if r > 120 and r - g > 40 and r - b > 60:  # red to the orange end of a title bar
                found.add((x, y))
    return w, h, found

def box_centre(window, before=None):
    """Where the open box is: the middle of its red frame and title bar (the red that was not
    there before it opened), as (x, y, width, height of the window); None when no box shows."""
    now = red_pixels(window)
    if now is None:
        return None
    w, h, found = now
    if before is not None:
        found = found - before[2]
    if len(found) < 50:
        return None
    xs = [p[0] for p in found]
    ys = [p[1] for p in found]
    return (min(xs) + max(xs)) / 2.0, (min(ys) + max(ys)) / 2.0, w, h

def centred(found, slack=12):
    return found is not None and abs(found[0] - found[2] / 2.0) <= slack and abs(found[1] - found[3] / 2.0) <= slack

def whole_window_drawn(window):
    """The menu bar's grey along the whole width, and the container's body (not the black of an
    undrawn part) at the corners and the middle of the lower half."""
    px = window_pixels(window)
    if px is None:
        return False, "no picture"
    w, h, pixel = px
    bar = [pixel(x, 21) for x in (60, w // 3, w // 2, (2 * w) // 3, w - 60)]
    body = [pixel(x, y) for x, y in ((w - 40, h - 12), (40, h - 12), (w // 2, (3 * h) // 4), (w - 40, h // 2))]
    ok = all(90 < r < 200 and abs(r - g) < 12 and abs(r - b) < 12 for r, g, b in bar) and \
        all(sum(p) > 20 for p in body)
    return ok, "bar %s, body %s" % (bar, body)

shot_count = 0
def screenshot(window):
    """The window's picture as the program saves it on Ctrl+Alt+F4 (a file of the container's size)."""
    global shot_count
    shot = os.path.join(work, "screenshots", "_Zamo_Merrow_Monitoring.png")
    if os.path.exists(shot):
        os.remove(shot)
    # The server's keymap gives Ctrl+Alt+F<n> to terminal switching and swallows the press from
    # the keyboard (XTEST too), so this one chord is sent to the window as its key events.
    xdo("key", "--window", window, "ctrl+alt+F4")
    # The file is complete once its size stops changing and it decodes.
    def ready():
        try:
            a = os.path.getsize(shot)
            time.sleep(0.1)
            return a > 0 and os.path.getsize(shot) == a and png_size(shot) is not None
        except OSError:
            return False
    if not wait_for(ready, 10):
        return None
    shot_count += 1
    kept = os.path.join(work, "shot_%d.png" % shot_count)
    os.rename(shot, kept)
    if os.environ.get("KESH_ACCEPTANCE_KEEP"):
        shutil.copy(kept, os.environ["KESH_ACCEPTANCE_KEEP"] + "_%d.png" % shot_count)
    return kept

def table(p, limit=10.0):
    """What the program's table holds, from the text it writes on SIGUSR1."""
    try:
        os.remove(dump)
    except FileNotFoundError:
        pass
    try:
        os.kill(p.pid, signal.SIGUSR1)
    except ProcessLookupError:
        return None
    if not wait_for(lambda: os.path.exists(dump), limit):
        return None
    t = {"columns": [], "widths": [], "rows": []}
    for line in open(dump).read().split("\n"):
        f = line.split("\t")
        if f[0] == "columns":
            t["columns"] = f[1:]
        elif f[0] == "widths":
            t["widths"] = [int(x) for x in f[1:] if x.lstrip("-").isdigit()]
        elif f[0] == "row":
            t["rows"].append(f[1:])
    return t

def row_ids(t):
    return [int(r[0]) for r in (t or {}).get("rows", []) if r and r[0].lstrip("-").isdigit()]

def wait_rows(p, wanted, limit=15.0):
    """Waits until the table's rows are the wanted device ids; returns the ids last seen."""
    last = []
    def ok():
        nonlocal last
        last = row_ids(table(p))
        return last == wanted
    wait_for(ok, limit, 0.2)
    return last

def row_of(t, device):
    ids = row_ids(t)
    return ids.index(device) if device in ids else None

def column_x(t, k):
    widths = t["widths"]
    return TABLE_X + sum(widths[:k]) + widths[k] // 2

# inotify: counts the times a new configuration file is put in place (a save renames its
# temporary file over the old one).
libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
IN_MOVED_TO, IN_CLOSE_WRITE = 0x80, 0x8
def watch_saves():
    fd = libc.inotify_init1(os.O_NONBLOCK)
    libc.inotify_add_watch(fd, work.encode(), IN_MOVED_TO | IN_CLOSE_WRITE)
    return fd
def count_saves(fd):
    n = 0
    while True:
        try:
            buf = os.read(fd, 65536)
        except BlockingIOError:
            return n
        pos = 0
        while pos < len(buf):
            wd, mask, cookie, length = struct.unpack("iIII", buf[pos:pos + 16])
            name = buf[pos + 16:pos + 16 + length].rstrip(b"\0").decode()
            if name == "zamo_merrow_monitoring.config":
                n += 1
            pos += 16 + length

print("acceptance checks of zamo_fieldlink (display %s, network namespace)" % os.environ["DISPLAY"], flush=True)

# 1. Without a display the program says why and ends with 1, and leaves its configuration alone.
write_config(state_text(active=False))
before = open(config).read()
p = start(env_display=":1234")
code = stop(p, 20)
err = p.stderr.read()
check(code == 1, "without a display the program exits with 1 (got %s)" % code)
check("display" in err.lower(), "without a display the reason is printed on stderr")
logs = os.path.join(work, "logs")
check(os.path.isdir(logs) and any("display" in open(os.path.join(logs, f), errors="replace").read().lower()
                                  for f in os.listdir(logs)), "without a display the reason is in the log")
check(open(config).read() == before, "without a display the configuration file is left as it was")

# 2. The window, its title and icon; the table filling from the sender, judged by what it holds.
groups = [("First three", "1-3")]
write_config(state_text(active=False, current_filter=-1, groups=groups))
p = start()
w = window_of(p.pid)
check(w is not None, "the window appears with the title \"%s\"" % TITLE)
if w is None:
    stop(p)
    print("acceptance: %d checks failed" % len(failures)); sys.exit(1)
def has_icon():
    text = xprop(w, "_NET_WM_ICON")
    return "Icon (" in text or re.search(r"= \d", text)
check(bool(wait_for(has_icon, 10, 0.2)), "the window has an icon (_NET_WM_ICON)")
check('"zamo_fieldlink", "Zamo Fieldlink"' in xprop(w, "WM_CLASS"), "WM_CLASS names the program")
check(("= %d" % p.pid) in xprop(w, "_NET_WM_PID"), "_NET_WM_PID is the program's process id")
first_table = wait_for(lambda: (lambda t: t if t and t["columns"] else None)(table(p)), 15, 0.2)
check(first_table is not None and first_table["columns"][:2] == ["Strell ID", "Label"],
      "the table shows its columns (%s)" % (first_table["columns"][:3] if first_table else None))
check(screenshot(w) is not None, "Ctrl+Alt+F4 writes a screenshot")

s = sender(range(1, 9))
time.sleep(1.0)  # a time in which an active receiver would certainly ask
check(s.requests_seen == 0, "an inactive receiver takes nothing")
check(row_ids(table(p)) == [], "an inactive receiver's table stays empty")
# The "Active" switch at the top left of the panel, clicked with the pointer.
click(w, ACTIVE_X, ACTIVE_Y)
check(bool(wait_for(lambda: s.requests_seen > 0, 10)),
      "the active receiver asks the sender for all data (request_all_data)")
ids = wait_rows(p, list(range(1, 9)))
check(ids == list(range(1, 9)), "\"Active\" fills the table with the sender's devices 1 to 8 (rows %s)" % ids)
t = table(p)
labels = [r[1] for r in t["rows"]] if t else []
check(labels == ["Unit %d" % i for i in range(1, 9)], "each row shows its device's label (%s)" % labels[:3])

# 3. A second copy, started in a network namespace of its own, is refused in a box on the screen.
second = start(netns=True)
boxes = wait_for(lambda: search("--pid", str(second.pid), "--name", "^%s$" % BOX_CAPTION) or
                 [b for b in search("--name", "^%s$" % BOX_CAPTION)], 15, 0.1)
box_text = xprop(boxes[0], "_KESH_MESSAGE_TEXT") if boxes else ""
check(bool(boxes) and REFUSAL in box_text,
      "a second copy from another network namespace shows the refusal in a box")
check(second.poll() is None, "the box stays until it is answered")
if boxes:
    # As a user answers it: the box has the keyboard, Return closes it.
    xdo("windowfocus", "--sync", boxes[0])
    xdo("key", "Return")
code = stop(second, 15)
err = second.stderr.read()
check(code == 0 and REFUSAL in err, "the second copy then ends with 0 and the refusal on stderr (%s)" % code)
check(p.poll() is None, "the first copy runs on")

# 4. Remove Selection: the row's device leaves the table (its sender falls silent first, so that
# it does not come back; it would only expire on its own after 5 s).
s.ids = [i for i in range(1, 9) if i != 3]
silent_since = time.time()
t = table(p)
r = row_of(t, 3)
if check(r is not None, "device 3 is in the table before Remove Selection"):
    y = FIRST_ROW_Y + r * ROW_HEIGHT
    click(w, column_x(t, 0), y)                 # selects the row
    click(w, column_x(t, 0), y, button=3)       # its menu
    time.sleep(0.3)                             # the menu opens on the next frame
    click(w, column_x(t, 0) + 30, y + 9)        # its first entry, "Remove Selection"
    ids = wait_rows(p, [1, 2, 4, 5, 6, 7, 8], 4.0)
    gone_after = time.time() - silent_since
    check(ids == [1, 2, 4, 5, 6, 7, 8] and gone_after < 4.5,
          "Remove Selection takes device 3 out of the table (rows %s after %.1f s)" % (ids, gone_after))
s.ids = list(range(1, 9))
wait_rows(p, list(range(1, 9)))

# 5. Ctrl+S writes the file.
os.remove(config)
keys(w, "ctrl+s")
check(bool(wait_for(lambda: os.path.exists(config), 10)), "Ctrl+S writes the configuration file")
saved_first = read_config()

# 6. A column dragged wider by its separator in the header.
t = table(p)
old_width = t["widths"][0] if t else 0
if t:
    edge = TABLE_X + t["widths"][0] - 1
    xdo("mousemove", "--window", w, edge, HEADER_Y)
    xdo("mousedown", 1)
    for dx in (10, 20, 30, 40, 50, 60):
        xdo("mousemove", "--window", w, edge + dx, HEADER_Y)
        time.sleep(0.05)
    xdo("mouseup", 1)
new_width = wait_for(lambda: (lambda t: t["widths"][0] if t and t["widths"][0] != old_width else 0)(table(p)), 5, 0.2)
check(new_width and new_width > old_width + 30,
      "dragging the first column's separator widens it (%s -> %s)" % (old_width, new_width))

# 7. Ctrl+Q, then Enter: quits and saves once, with the dragged width.
watch = watch_saves()
red_before = red_pixels(w)
keys(w, "ctrl+q")
time.sleep(0.5)
check(p.poll() is None, "Ctrl+Q alone does not quit (the box asks)")
# The window grew with the column (about 1,412 x 534, a shape as wide as two screens side by
# side would be): the box is centred on the window all the same.
found = wait_for(lambda: box_centre(w, red_before), 5, 0.2)
check(centred(found), "the quit box is centred on the window (box middle and window size %s)" % (found,))
keys(w, "Return")
code = stop(p, 20)
check(code == 0, "Enter in the quit box ends the program with 0 (got %s)" % code)
check(count_saves(watch) == 1, "the quit saves the configuration once")
os.close(watch)
text = read_config()
check(stored_column_widths(text).get(0) == new_width,
      "the saved file holds the dragged width (%s)" % stored_column_widths(text).get(0))

# 8. A restart restores the settings and the width, and the filter group limits the rows.
check("<sfdn>\nFirst three\n</sfdn>" in text, "the saved file holds the filter group")
write_config(text.replace("<mmi_cfd>\n-1\n", "<mmi_cfd>\n0\n"))
p = start()
w = window_of(p.pid)
check(w is not None, "the program starts again")
if w is not None:
    ids = wait_rows(p, [1, 2, 3])
    check(ids == [1, 2, 3], "the current filter group limits the rows to devices 1 to 3 (rows %s)" % ids)
    t = table(p)
    check(t is not None and t["widths"][:1] == [new_width],
          "the dragged width is kept across the restart (%s)" % (t["widths"][:1] if t else None))
    os.remove(config)
    keys(w, "ctrl+s")
    wait_for(lambda: os.path.exists(config), 10)
    restored = read_config()
    check(restored == saved_first.replace("<mmi_cfd>\n-1\n", "<mmi_cfd>\n0\n").replace(
              "<tciw>\n%d\n</tciw>" % old_width, "<tciw>\n%d\n</tciw>" % new_width, 1),
          "after a restart the settings are those saved")
    # 9. SIGTERM quits without asking and saves like a normal quit.
    os.remove(config)
    watch = watch_saves()
    os.kill(p.pid, signal.SIGTERM)
    code = stop(p, 20)
    check(code == 0, "SIGTERM ends the program with 0 (got %s)" % code)
    check(count_saves(watch) == 1 and "<mmi_cfd>\n0\n" in read_config(),
          "SIGTERM saves the configuration once")
    os.close(watch)

# 10. SIGSEGV leaves a report.
p = start()
w = window_of(p.pid)
if w is not None:
    wait_for(lambda: table(p) is not None, 10)
    os.kill(p.pid, signal.SIGSEGV)
    code = stop(p, 20)
    check(code == -signal.SIGSEGV, "SIGSEGV ends the program by the signal (got %s)" % code)
    reports = [f for f in os.listdir(work) if re.fullmatch(r"zamo_report_\d+_\d+_\d+_\d+_\d+_\d+\.dmp", f)]
    check(len(reports) == 1, "SIGSEGV leaves one report named zamo_report_<UTC time>.dmp (%s)" % reports)
s.close()

# 10a. A label being typed in the last row survives a device above it going: the sender falls
# silent on device 1 while the label of device 4, the last row, is typed; the program forgets
# device 1 after 5 s of silence (its sweep looks once a second), which takes the last row's widget
# away. Return then ends the edit: the table shows the text on device 4 and on no other device (a
# receiver saves no devices, so the table is where it shows). Device 4 goes on being sent, without
# its label from the edit on (a label heard would overwrite the one typed).
write_config(state_text(active=True))
s = sender(range(1, 5))
p = start()
w = window_of(p.pid)
if check(w is not None, "the program starts as an active receiver"):
    ids = wait_rows(p, [1, 2, 3, 4])
    check(ids == [1, 2, 3, 4], "the table shows the sender's devices 1 to 4 (rows %s)" % ids)
    t = table(p)
    r = row_of(t, 4)
    if check(r == 3, "device 4 is in the last row (row %s)" % r):
        s.unlabelled = {4}
        click(w, column_x(t, 1), FIRST_ROW_Y + r * ROW_HEIGHT)   # starts editing the label
        time.sleep(0.3)
        keys(w, "ctrl+a")
        xdo("type", "--delay", 30, "Typed four")
        s.ids = [2, 3, 4]
        silent_since = time.time()
        ids = wait_rows(p, [2, 3, 4], 9.0)
        check(ids == [2, 3, 4], "device 1 expires while the label is typed (rows %s after %.1f s)" %
              (ids, time.time() - silent_since))
        keys(w, "Return")
        def labels_shown():
            t = table(p)
            return {int(r[0]): r[1] for r in (t or {}).get("rows", []) if r and r[0].isdigit() and len(r) > 1}
        shown = wait_for(lambda: (lambda l: l if l.get(4) == "Typed four" else None)(labels_shown()), 3, 0.2) \
            or labels_shown()
        check(shown == {2: "Unit 2", 3: "Unit 3", 4: "Typed four"},
              "the typed label is on device 4 only in the table (%s)" % shown)
    keys(w, "ctrl+alt+shift+q")
    code = stop(p, 20)
    check(code == 0, "the program of the label check quits with 0 (got %s)" % code)
else:
    stop(p)
s.close()

# 10b. Configuration files the program did not write itself. A file with a UTF-8 byte-order mark
# (and Windows line ends) is read whole: its groups are shown, nothing is kept, no box. A file of
# binary junk starts the defaults, is kept in a copy before anything saves over it, and a box and
# the log name the copy; the box is in the table's text (its "box" lines) until it is answered.
kept = config + ".kept"
def boxes_of(t_text):
    return [line.split("\t") for line in t_text.split("\n") if line.startswith("box\t")]
def dump_text(p):
    return open(dump, errors="replace").read() if table(p) is not None else None
def read_bytes(path):
    return open(path, "rb").read() if os.path.exists(path) else None
def stored_group_names(text):
    return re.findall(r"<sfdn>\r?\n(.*?)\r?\n</sfdn>", text)
if os.path.exists(kept):
    os.remove(kept)
bom_state = state_text(active=False, current_filter=-1, groups=[("Stage", "1-4"), ("Crew", "5-8")])
with open(config, "wb") as f:
    f.write(b"\xef\xbb\xbf" + bom_state.replace("\n", "\r\n").encode())
p = start()
w = window_of(p.pid)
if check(w is not None, "the program starts on a file with a byte-order mark"):
    text = wait_for(lambda: dump_text(p), 15, 0.2) or ""
    check(text.startswith("columns\t") and boxes_of(text) == [],
          "a file with a byte-order mark opens no box (%s)" % boxes_of(text))
    keys(w, "ctrl+alt+shift+q")
code = stop(p, 20)
check(code == 0, "the program on a file with a byte-order mark quits with 0 (got %s)" % code)
check(stored_group_names(read_config()) == ["Stage", "Crew"],
      "the groups of a file with a byte-order mark are read and saved (%s)" % stored_group_names(read_config()))
check(not os.path.exists(kept), "a file with a byte-order mark is read whole: no copy is kept")

junk = bytes((i * 7919 + 13) & 0xFF for i in range(6000))
with open(config, "wb") as f:
    f.write(junk)
p = start()
w = window_of(p.pid)
if check(w is not None, "the program starts on a file of binary junk"):
    text = wait_for(lambda: (lambda t: t if t and boxes_of(t) else None)(dump_text(p)), 15, 0.2) or ""
    box = boxes_of(text)
    check(len(box) == 1 and box[0][1] == "Configuration" and "was not read whole" in box[0][2]
          and 'kept in "zamo_merrow_monitoring.config.kept"' in box[0][2],
          "a box says the file was not read whole and names the kept copy (%s)" % (box[0][2][:160] if box else box))
    check(read_bytes(kept) == junk, "the copy holds the file as it was, before any save")
    check(read_bytes(config) == junk, "nothing is written over the file at start")
    check(any('zamo_merrow_monitoring.config.kept' in open(os.path.join(logs, f), errors="replace").read()
              for f in os.listdir(logs)), "the log names the kept copy")
    check(row_ids(table(p)) == [], "the program runs on the defaults (an empty table)")
    keys(w, "Return")
    gone = wait_for(lambda: (lambda t: t is not None and boxes_of(t) == [])(dump_text(p)), 10, 0.2)
    check(bool(gone), "Enter closes the box")
    os.kill(p.pid, signal.SIGTERM)
code = stop(p, 20)
check(code == 0, "the program on a junk file quits with 0 (got %s)" % code)
check(read_config().startswith("<mmi>") and stored_group_names(read_config()) == [],
      "the quit saves the defaults over the junk file")
check(read_bytes(kept) == junk, "the kept copy stays as it was after the save")
os.remove(kept)

# 11. Transmission mode: the script's listener reads the datagrams, none above 1,400 bytes; a
# label edited in the table goes out with its own device and into the saved file.
devices = [device_element(i, label="Transmitted unit number %d with a long label" % i) for i in range(1, 41)]
write_config(state_text(active=True, transmission=True, devices=devices))
data = listener_socket(DATA_PORT)
p = start()
w = window_of(p.pid)
requester = sender_socket()
sizes, ids, labels = [], set(), {}
def read_datagrams(seconds, ask=True):
    end = time.time() + seconds
    while time.time() < end:
        if ask:
            requester.sendto(b"request_all_data", (GROUP, REQUEST_PORT))
        t = time.time() + 0.3
        while time.time() < t:
            try:
                d = data.recv(65536)
            except socket.timeout:
                continue
            sizes.append(len(d))
            for record in re.findall(rb"<cmd>(.*?)</cmd>", d, re.S):
                i = re.search(rb"<cmd_ci>\s*(-?\d+)\s*</cmd_ci>", record)
                u = re.search(rb"<cmd_ud>\n(.*?)\n</cmd_ud>", record, re.S)
                if i:
                    ids.add(int(i.group(1)))
                    if u:
                        labels[int(i.group(1))] = u.group(1).decode(errors="replace")
read_datagrams(4)
check(len(sizes) > 1, "a transmission-mode configuration sends datagrams (%d read)" % len(sizes))
check(sizes and max(sizes) <= 1400, "every datagram holds at most 1,400 bytes (largest %s)" % (max(sizes) if sizes else "-"))
check(ids == set(range(1, 41)), "the datagrams carry every stored device (%d of 40)" % len(ids & set(range(1, 41))))
if w is not None:
    ids_shown = wait_rows(p, list(range(1, 41)))
    t = table(p)
    r = row_of(t, 5)
    if check(r is not None, "device 5 is in the transmitter's table"):
        click(w, column_x(t, 1), FIRST_ROW_Y + r * ROW_HEIGHT)   # starts editing the label
        time.sleep(0.3)
        keys(w, "ctrl+a")
        xdo("type", "--delay", 30, "Edited five")
        keys(w, "Return")
        labels.clear()
        def edited_out():
            read_datagrams(0.6)
            return labels.get(5) == "Edited five"
        check(bool(wait_for(edited_out, 10, 0)),
              "the edited label goes out with device 5 (%s)" % labels.get(5))
        check(all(v != "Edited five" for k, v in labels.items() if k != 5),
              "no other device carries the edited label")
    keys(w, "ctrl+alt+shift+q")
code = stop(p, 20)
check(code == 0, "Ctrl+Alt+Shift+Q quits at once (status %s)" % code)
after = read_config()
stored = stored_devices(after)
check(len(stored) == 40, "a transmission-mode save keeps the station's devices (%d)" % len(stored))
check(stored.get(5) == "Edited five" and stored.get(4, "").startswith("Transmitted unit number 4"),
      "the saved file holds the edited label on device 5 only (%s)" % stored.get(5))
data.close()
requester.close()

# 11b. A notice at start-up (a configuration with more filter groups than are kept) opens centred
# on the window, not over the menu bar: it is opened before the window has its size.
write_config(state_text(active=False, groups=[("G%d" % i, "1") for i in range(1001)]))
p = start()
w = window_of(p.pid)
if w is not None:
    found = wait_for(lambda: (lambda f: f if centred(f) else None)(box_centre(w)), 10, 0.2) or box_centre(w)
    check(centred(found), "the start-up notice is centred on the window (box middle and window size %s)" % (found,))
    if not centred(found) and os.environ.get("KESH_ACCEPTANCE_KEEP"):
        run(["xwd", "-silent", "-root", "-out", os.environ["KESH_ACCEPTANCE_KEEP"] + "_notice.xwd"])
    keys(w, "Return")
    keys(w, "ctrl+alt+shift+q")
code = stop(p, 20)
check(code == 0, "the program with the start-up notice quits with 0 (status %s)" % code)
for f in os.listdir(work):
    if f.startswith("zamo_merrow_monitoring.config.kept"):
        os.remove(os.path.join(work, f))

# 12. Under a window manager: maximise and restore are followed by the panel, the drawing and the
# pointer.
if any(shutil.which(tool) is None for tool in ("openbox", "wmctrl", "xwd")):
    note("openbox, wmctrl or xwd is not installed: the window-manager checks are skipped")
else:
    wm_log = open(os.path.join(work, "openbox.log"), "w+")
    # On a crowded machine openbox now and then fails to connect at its first try and ends at
    # once: it gets three tries.
    for attempt in range(3):
        wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=wm_log, stderr=subprocess.STDOUT)
        managed = wait_for(lambda: wm.poll() is not None or "window id" in run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout, 60, 0.1)
        if wm.poll() is None:
            break
        time.sleep(1)
    wm_log.seek(0)
    check(bool(managed) and wm.poll() is None,
          "openbox manages the display (status %s, %s)" % (wm.poll(), wm_log.read().strip()[-300:]))
    # Monitoring on from the start: the devices' "Last Seen" cells change all the time.
    write_config(state_text(active=True))
    s = sender(range(1, 6))
    p = start()
    w = window_of(p.pid)
    if w is not None:
        # The window settles at the panel's size, drawn from corner to corner.
        normal = wait_for(lambda: (lambda t, g: g if t and g and g[0] > 1000 and drawn_to_the_corners(w) else None)(
            table(p), geometry(w)), 15, 0.2)
        check(normal is not None, "under openbox the window shows the whole panel (%s)" % (geometry(w),))
        ids = wait_rows(p, [1, 2, 3, 4, 5])
        check(ids == [1, 2, 3, 4, 5], "under openbox the table shows the sender's devices (rows %s)" % ids)
        # Maximised with the pointer resting outside the old window, while only cells change: the
        # whole window is drawn at once, the menu bar, the controls and the headers included, not
        # only the changing cells inside the old size.
        xdo("mousemove", 1900, 1070)
        time.sleep(0.5)
        run(["wmctrl", "-i", "-r", w, "-b", "add,maximized_vert,maximized_horz"], capture_output=True)
        big = wait_for(lambda: (lambda g: g if g and normal and g[0] > normal[0] + 100 else None)(geometry(w)), 10, 0.1)
        check(big is not None, "maximising enlarges the window (%s)" % (big,))
        if big:
            time.sleep(3)
            drawn, seen = whole_window_drawn(w)
            check(drawn, "maximised with the pointer still, the whole window is drawn (%s)" % seen)
            if os.environ.get("KESH_ACCEPTANCE_KEEP"):
                run(["xwd", "-silent", "-root", "-out", os.environ["KESH_ACCEPTANCE_KEEP"] + "_maximised.xwd"])
            check(bool(wait_for(lambda: drawn_to_the_corners(w), 10, 0.2)),
                  "the panel follows the maximised window: drawn from its top left to its bottom right")
            time.sleep(0.5)  # frames at the maximised size
            check(geometry(w) == big, "the maximised window keeps its size (%s)" % (geometry(w),))
            # The pointer lands on what is drawn under it: "Active" at its place in the panel
            # switches monitoring off, and on again, which asks the sender for all data.
            click(w, ACTIVE_X, ACTIVE_Y)
            time.sleep(0.5)
            asked = s.requests_seen
            click(w, ACTIVE_X, ACTIVE_Y)
            check(bool(wait_for(lambda: s.requests_seen > asked, 10)),
                  "clicks on \"Active\" in the maximised window switch it off and on again")
            ids = wait_rows(p, [1, 2, 3, 4, 5])
            check(ids == [1, 2, 3, 4, 5], "the table shows the devices again (rows %s)" % ids)
            run(["wmctrl", "-i", "-r", w, "-b", "remove,maximized_vert,maximized_horz"],
                           capture_output=True)
            restored_size = wait_for(lambda: (lambda g: g if g == normal else None)(geometry(w)), 10, 0.1)
            check(restored_size == normal, "restoring gives the window its old size (%s, %s)" % (geometry(w), normal))
            time.sleep(0.5)
            check(geometry(w) == normal and bool(wait_for(lambda: drawn_to_the_corners(w), 10, 0.2)),
                  "the panel follows the restored window")
            # After a maximise and a restore the window still follows the table: the table's grip
            # (at the lower right of the window) dragged up and left shrinks the window with it.
            gx, gy = normal[0] - 14, normal[1] - 14
            xdo("mousemove", "--window", w, gx, gy)
            xdo("mousedown", 1)
            for k in range(1, 11):
                xdo("mousemove", "--window", w, gx - 20 * k, gy - 10 * k)
                time.sleep(0.05)
            xdo("mouseup", 1)
            smaller = wait_for(lambda: (lambda g: g if g and g[0] < normal[0] - 150 and g[1] < normal[1] - 60 else None)(
                geometry(w)), 10, 0.1)
            check(smaller is not None and abs(smaller[0] - (normal[0] - 200)) <= 8 and
                  abs(smaller[1] - (normal[1] - 100)) <= 8,
                  "the table's grip shrinks the window after a maximise and restore (%s -> %s)" % (normal, geometry(w)))
            time.sleep(0.5)
            g = geometry(w)
            check(g is not None and bool(wait_for(lambda: drawn_to_the_corners(w), 10, 0.2)),
                  "the shrunk window is drawn from corner to corner, with no dead area (%s)" % (g,))
        keys(w, "ctrl+alt+shift+q")
        check(stop(p, 20) == 0, "the program under openbox quits with 0")
    else:
        stop(p)
        check(False, "the window appears under openbox")
    s.close()

    # 13. Still under openbox, what a user sees of three gestures: a column separator dragged, a
    # label edited in place, a slider dragged by absolute pointer moves (as XTest, a tablet or a
    # remote desktop move it). Each is read on the screen and in the saved file or the table text.
    write_config(state_text(active=True))
    s = sender(range(1, 5))
    p = start()
    w = window_of(p.pid)
    if check(w is not None, "the program starts for the gesture checks"):
        ids = wait_rows(p, [1, 2, 3, 4])
        check(ids == [1, 2, 3, 4], "the table shows the sender's devices 1 to 4 (rows %s)" % ids)
        xdo("windowfocus", "--sync", w)
        def keep_picture(name):
            """The window as the server shows it, kept (xwd) with KESH_ACCEPTANCE_KEEP."""
            if os.environ.get("KESH_ACCEPTANCE_KEEP"):
                run(["xwd", "-silent", "-id", w, "-out", os.environ["KESH_ACCEPTANCE_KEEP"] + "_" + name + ".xwd"])
        def header_separators():
            """The x of each grey line between two header cells (a row of the header clear of the
            titles)."""
            px = window_pixels(w)
            if px is None:
                return []
            width, _, pixel = px
            y = HEADER_Y - 9
            return [x for x in range(TABLE_X, width - 2) if
                    (lambda r, g, b: 35 < r < 80 and r == g == b)(*pixel(x, y)) and sum(pixel(x - 1, y)) == 0]
        def saved():
            """Ctrl+S and the file it writes; the checks go on once the table's text shows the
            devices (it now and then lists no rows for a moment)."""
            if os.path.exists(config):
                os.remove(config)
            keys(w, "ctrl+s")
            wait_for(lambda: os.path.exists(config), 10)
            wait_rows(p, [1, 2, 3, 4], 5)
            return read_config()
        t = table(p)
        # (a) The separator right of "Moving Light Count" dragged 10 pixels left.
        k = t["columns"].index("Moving Light Count") if t and "Moving Light Count" in t["columns"] else None
        if check(k is not None, "the table has a \"Moving Light Count\" column"):
            old_w = t["widths"][k]
            edge = TABLE_X + sum(t["widths"][:k + 1]) - 1
            check(edge in header_separators(), "its right separator shows at x %d (%s)" % (edge, header_separators()[:6]))
            keep_picture("column_before")
            xdo("mousemove", "--window", w, edge, HEADER_Y)
            xdo("mousedown", 1)
            for dx in (2, 4, 6, 8, 10):
                xdo("mousemove", "--window", w, edge - dx, HEADER_Y)
                time.sleep(0.05)
            xdo("mouseup", 1)
            narrowed = wait_for(lambda: (lambda t: t["widths"][k] if t and t["widths"][k] != old_w else 0)(table(p)), 5, 0.2)
            check(narrowed == old_w - 10, "the column narrows by 10 pixels in the table (%s -> %s)" % (old_w, narrowed))
            seps = wait_for(lambda: (lambda l: l if edge - 10 in l else None)(header_separators()), 3, 0.2) or \
                header_separators()
            check(edge - 10 in seps and edge not in seps,
                  "on the screen its separator moved 10 pixels left (%s)" % seps[:6])
            keep_picture("column_narrowed")
            check(stored_column_widths(saved()).get(k) == old_w - 10,
                  "the saved file holds the narrowed width (%s)" % stored_column_widths(read_config()).get(k))
            # Reset Column Width, from a cell's menu, gives back the stored default width. A right
            # click at a moment the table has no rows laid out opens no menu: it is tried again, at
            # most three times.
            entry_x, entry_y = column_x(t, 0) + 30, FIRST_ROW_Y + 36  # the entry below the separator
            def entry_area():
                """The pixels where the entry shows once the menu is open."""
                px = window_pixels(w)
                return [px[2](x, y) for y in range(entry_y - 4, entry_y + 5) for x in range(entry_x - 20, entry_x + 60)] \
                    if px else []
            def menu_shown(before):
                now = entry_area()
                return len(now) == len(before) and sum(a != b for a, b in zip(now, before)) > 60
            reset = 0
            for attempt in range(3):
                wait_rows(p, [1, 2, 3, 4], 5)
                before_menu = entry_area()
                click(w, column_x(t, 0), FIRST_ROW_Y, button=3)
                if not wait_for(lambda: menu_shown(before_menu) and (time.sleep(0.15) or menu_shown(before_menu)), 5, 0.1):
                    continue
                click(w, entry_x, entry_y)
                reset = wait_for(lambda: (lambda t: t["widths"][k] if t and t["widths"][k] == old_w else 0)(
                    table(p)), 3, 0.2)
                if reset:
                    break
            if attempt:
                note("the cell's menu was opened %d times" % (attempt + 1))
            check(reset == old_w, "Reset Column Width gives the column its width back (%s)" % reset)
            seps = wait_for(lambda: (lambda l: l if edge in l else None)(header_separators()), 3, 0.2) or \
                header_separators()
            check(edge in seps, "on the screen its separator is back at x %d (%s)" % (edge, seps[:6]))
            keep_picture("column_reset")
            check(stored_column_widths(saved()).get(k) == old_w,
                  "the saved file holds the width given back (%s)" % stored_column_widths(read_config()).get(k))
        # (b) A label edited in place to a longer text shows whole in its cell. (The table's text
        # now and then lists no rows for a moment: it is read until it shows device 4.)
        t = wait_for(lambda: (lambda t: t if row_of(t, 4) is not None else None)(table(p)), 5, 0.2) or table(p)
        r = row_of(t, 4)
        if check(r is not None, "device 4 is in the table for the label edit (rows %s)" % row_ids(t)):
            y = FIRST_ROW_Y + r * ROW_HEIGHT
            x0, x1 = TABLE_X + t["widths"][0], TABLE_X + t["widths"][0] + t["widths"][1] - 1
            def text_extent():
                """The first and last column of bright text pixels in the label's cell."""
                px = window_pixels(w)
                if px is None:
                    return None
                _, _, pixel = px
                xs = [x for x in range(x0, x1) for yy in range(y - 6, y + 7) if min(pixel(x, yy)) > 150]
                return (min(xs), max(xs)) if xs else None
            before = text_extent()
            keep_picture("label_before")
            s.unlabelled = {4}  # from now on the sender leaves the label to the one typed
            click(w, column_x(t, 1), y)   # starts editing the label
            time.sleep(0.3)
            keys(w, "ctrl+a")
            longer = "A much longer label"
            xdo("type", "--delay", 30, longer)
            keys(w, "Return")
            def shown_label():
                t2 = table(p)
                rr = row_of(t2, 4)
                return t2["rows"][rr][1] if rr is not None and len(t2["rows"][rr]) > 1 else None
            label_now = wait_for(lambda: (lambda l: l if l == longer else None)(shown_label()), 5, 0.2) or shown_label()
            check(label_now == longer, "the table holds the longer label (%s)" % label_now)
            time.sleep(0.3)
            after = wait_for(lambda: (lambda e: e if e and before and e[1] - e[0] > 3 * (before[1] - before[0]) else None)(
                text_extent()), 3, 0.2) or text_extent()
            check(before is not None and after is not None and after[1] - after[0] >= 95 and
                  after[1] - after[0] > 3 * (before[1] - before[0]),
                  "on the screen the longer label shows whole in its cell (text from x %s, was %s)" % (after, before))
            keep_picture("label_after")
        # (c) "Max Residual" dragged 40 pixels right by absolute moves in steps of 4: the value moves
        # in proportion (200 mm on a slider 200 long over 0..1000 mm), not a step's worth taken
        # again from the press point at every step.
        residual = lambda text: float((re.search(r"<mmi_mr>\s*(-?[\d.eE+-]+)\s*</mmi_mr>", text) or [0, "nan"])[1])
        start_mr = residual(saved())
        keep_picture("slider_before")
        SLIDER_X, SLIDER_Y = 700, 89
        xdo("mousemove", "--window", w, SLIDER_X, SLIDER_Y)
        xdo("mousedown", 1)
        for step in range(1, 11):
            xdo("mousemove", "--window", w, SLIDER_X + 4 * step, SLIDER_Y)
            time.sleep(0.03)
        xdo("mouseup", 1)
        time.sleep(0.3)
        end_mr = residual(saved())
        check(abs((end_mr - start_mr) - 0.2) <= 0.006,
              "a 40-pixel drag by absolute moves changes Max Residual in proportion (%.3f -> %.3f m, 0.2 wanted)" %
              (start_mr, end_mr))
        keep_picture("slider_after")
        keys(w, "ctrl+alt+shift+q")
        check(stop(p, 20) == 0, "the program of the gesture checks quits with 0")
    else:
        stop(p)
    s.close()
    wm.terminate()
    stop(wm, 10)

if failures and os.environ.get("KESH_ACCEPTANCE_KEEP"):
    # The program's logs of the run, for a look at what went wrong.
    shutil.copytree(os.path.join(work, "logs"), os.environ["KESH_ACCEPTANCE_KEEP"] + "_logs", dirs_exist_ok=True)
print("acceptance: %s" % ("all checks passed" if not failures else "%d checks failed" % len(failures)), flush=True)
sys.exit(1 if failures else 0)
PYTHON
