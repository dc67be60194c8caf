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
# program's CPU at rest is measured first (scripts/cpu_at_rest.sh, needs trk_monitor).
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
  # kernel counts for it: at most 2 % of a core (it uses well under 1 % when nothing moves).
  cpu_status=0
  scripts/cpu_at_rest.sh --build "$build" --seconds 10 --rest-only --check || cpu_status=$?
  export KESH_ACCEPTANCE_INSIDE=1
  timeout 300 unshare -n bash "$0" "$build"
  status=$?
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

for n in 61 62 63 64 65 66 67 68 69; do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display_number=$n; break; fi
done
[ -n "$display_number" ] || skip "no free display number for Xvfb"
Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display_number"
for i in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || skip "Xvfb did not start"

python3 - "$work" <<'PYTHON'
import ctypes, ctypes.util, os, re, signal, socket, struct, subprocess, sys, time, zlib

work = sys.argv[1]
program = os.path.join(work, "zamo_fieldlink")
config = os.path.join(work, "zamo_merrow_monitoring.config")
TITLE = "Zamo Merrow Monitoring"
GROUP, DATA_PORT, REQUEST_PORT = "236.10.10.11", 61061, 61062
# Where the panel's "Active" switch sits in the window (below the title and menu bars).
ACTIVE_X, ACTIVE_Y = 70, 60
# The first pixel row of the table's body in a screenshot of the window.
TABLE_BODY_Y = 160
failures = []

def check(ok, what):
    print(("  ok    " if ok else "  FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok

# ---- the wire format: "mmi_cmd" elements of "cmd" records, each value on its own line ----------
def tag(name, value):
    return "<%s>\n%s\n</%s>\n" % (name, value, name)

def device_element(i, label=None, cameras=5, residual=0.001):
    record = (tag("cmd_ci", i) + tag("cmd_ud", label or ("Unit %d" % i)) + tag("ml_c", 3) +
              tag("cmd_nr", cameras) + tag("cmd_mr", residual) + tag("cmd_v", 0.75) +
              tag("cmd_fgn", "") + tag("cmd_kfs", 0.5) + tag("cmd_kfe", 0.02) +
              tag("cmd_kfl", 1000) + tag("cmd_lts", 5))
    return tag("mmi_cmd", "<cmd>\n" + record + "</cmd>\n")

def state_text(active, transmission=False, current_filter=-1, groups=(), devices=()):
    body = (tag("mmi_active", 1 if active else 0) + tag("mmi_cfd", current_filter) +
            tag("mmi_tm", 0 if transmission else 1) + tag("mmi_sf", 50))
    for d in devices:
        body += d
    for name, text in groups:
        body += tag("mmi_fd", "<sfd>\n" + tag("sfdn", name) + tag("sfdf", text) + "</sfd>\n")
    return "<mmi>\n" + body + "</mmi>\n"

def write_config(text):
    with open(config, "w") as f:
        f.write(text)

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

# ---- the program and its window --------------------------------------------------------------------
def start(env_display=None):
    env = dict(os.environ)
    if env_display is not None:
        env["DISPLAY"] = env_display
    return subprocess.Popen([program], cwd=work, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)

def window_of(pid, limit=15.0):
    end = time.time() + limit
    while time.time() < end:
        r = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", "^%s$" % TITLE],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    return None

def keys(window, *combos):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    for c in combos:
        subprocess.run(["xdotool", "key", c], capture_output=True)
        time.sleep(0.3)

def xprop(window, name):
    return subprocess.run(["xprop", "-id", window, name], capture_output=True, text=True).stdout

def stop(p, limit=10.0):
    try:
        return p.wait(limit)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return None

def screenshot(window):
    shot = os.path.join(work, "screenshots", "_Zamo_Merrow_Monitoring.png")
    if os.path.exists(shot):
        os.remove(shot)
    # The server's keymap gives Ctrl+Alt+F<n> to terminal switching and swallows the press from
    # the keyboard (XTEST too), so this one chord is sent to the window as its key events.
    subprocess.run(["xdotool", "key", "--window", window, "ctrl+alt+F4"], capture_output=True)
    end = time.time() + 5
    while time.time() < end and not os.path.exists(shot):
        time.sleep(0.1)
    time.sleep(0.3)
    if not os.path.exists(shot):
        return None
    # Each picture is kept under its own name (the next one would replace it).
    global shot_count
    shot_count += 1
    kept = os.path.join(work, "shot_%d.png" % shot_count)
    os.rename(shot, kept)
    if os.environ.get("KESH_ACCEPTANCE_KEEP"):
        subprocess.run(["cp", kept, os.environ["KESH_ACCEPTANCE_KEEP"]])
    return kept
shot_count = 0

def png_pixels(path):
    # Just enough of PNG for the program's own 8-bit RGB/RGBA screenshots.
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, w, h, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    bpp = 4 if ctype == 6 else 3
    stride = w * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return w, h, bpp, rows

def busy_rows(path):
    # Rows of the table's body (below its header) holding text-like detail: many changes of
    # brightness along the row.
    px = png_pixels(path)
    if px is None:
        return -1
    w, h, bpp, rows = px
    count = 0
    for r in rows[TABLE_BODY_Y:]:
        changes = sum(1 for x in range(bpp, w * bpp, bpp) if abs(r[x] - r[x - bpp]) > 60)
        if changes > 12:
            count += 1
    return count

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
    try:
        buf = os.read(fd, 65536)
    except BlockingIOError:
        return 0
    pos = 0
    while pos < len(buf):
        wd, mask, cookie, length = struct.unpack("iIII", buf[pos:pos + 16])
        name = buf[pos + 16:pos + 16 + length].rstrip(b"\0").decode()
        if name == "zamo_merrow_monitoring.config":
            n += 1
        pos += 16 + length
    return n

class sender:
    """Sends devices 1..count to the group every 50 ms and answers nothing; notes the requests."""
    def __init__(self, count):
        self.out = sender_socket()
        self.requests = listener_socket(REQUEST_PORT)
        self.count = count
        self.seen_request = False
    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            packet = "".join(device_element(i) for i in range(1, self.count + 1))
            self.out.sendto(packet.encode(), (GROUP, DATA_PORT))
            try:
                data = self.requests.recv(2048)
                if b"request_all_data" in data:
                    self.seen_request = True
            except socket.timeout:
                pass
            time.sleep(0.05)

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

# 2. The window, its title and icon; the table filling from the sender; a filter group.
groups = [("First three", "1-3")]
write_config(state_text(active=False, current_filter=-1, groups=groups))
p = start()
w = window_of(p.pid)
check(w is not None, "the window appears with the title \"%s\"" % TITLE)
if w is None:
    stop(p)
    print("acceptance: %d checks failed" % len(failures)); sys.exit(1)
def has_icon(window, limit=10.0):
    # The window is mapped before its GL context and icon are set: wait for the icon.
    end = time.time() + limit
    while time.time() < end:
        text = xprop(window, "_NET_WM_ICON")
        if "Icon (" in text or re.search(r"= \d", text):
            return True
        time.sleep(0.2)
    return False
check(has_icon(w), "the window has an icon (_NET_WM_ICON)")
check('"zamo_fieldlink", "Zamo Fieldlink"' in xprop(w, "WM_CLASS"), "WM_CLASS names the program")
check(("= %d" % p.pid) in xprop(w, "_NET_WM_PID"), "_NET_WM_PID is the program's process id")

time.sleep(1.0)
check(screenshot(w) is not None, "Ctrl+Alt+F4 writes a screenshot")
s = sender(8)
s.pump(1.0)
check(not s.seen_request, "an inactive receiver takes nothing")
# The "Active" switch at the top left of the panel, clicked with the pointer.
subprocess.run(["xdotool", "mousemove", "--window", w, str(ACTIVE_X), str(ACTIVE_Y), "click", "1"],
               capture_output=True)
s.pump(3.0)
check(s.seen_request, "the active receiver asks the sender for all data (request_all_data)")
full_shot = screenshot(w)
full_rows = busy_rows(full_shot) if full_shot else -1
check(full_rows > 0, "\"Active\" fills the table from the sender (%d rows of detail)" % full_rows)

# 3. A second start is refused while the first runs on.
second = subprocess.run([program], cwd=work, capture_output=True, text=True, timeout=20)
check(second.returncode == 0 and "Another instance of Zamo Fieldlink is already running" in second.stderr,
      "a second start prints the refusal and exits 0")
check(p.poll() is None, "the first copy runs on")

# 4. Ctrl+S writes the file.
os.remove(config)
keys(w, "ctrl+s")
time.sleep(0.5)
check(os.path.exists(config), "Ctrl+S writes the configuration file")
saved_first = open(config).read() if os.path.exists(config) else ""

# 5. Ctrl+Q, then Enter: quits and saves once.
watch = watch_saves()
keys(w, "ctrl+q")
time.sleep(0.5)
check(p.poll() is None, "Ctrl+Q alone does not quit (the box asks)")
keys(w, "Return")
code = stop(p, 15)
time.sleep(0.2)
check(code == 0, "Enter in the quit box ends the program with 0 (got %s)" % code)
check(count_saves(watch) == 1, "the quit saves the configuration once")
os.close(watch)

# 6. A restart restores the settings, and the filter group limits the rows.
text = open(config).read()
check("<sfdn>\nFirst three\n</sfdn>" in text.replace("\r\n", "\n"), "the saved file holds the filter group")
write_config(text.replace("<mmi_cfd>\r\n-1\r\n", "<mmi_cfd>\r\n0\r\n").replace("<mmi_cfd>\n-1\n", "<mmi_cfd>\n0\n"))
p = start()
w = window_of(p.pid)
check(w is not None, "the program starts again")
if w is not None:
    s.pump(3.0)
    filtered_shot = screenshot(w)
    filtered_rows = busy_rows(filtered_shot) if filtered_shot else -1
    check(0 < filtered_rows < full_rows,
          "the current filter group limits the rows (%d rows of detail, %d unfiltered)" % (filtered_rows, full_rows))
    keys(w, "ctrl+s")
    time.sleep(0.5)
    restored = open(config).read().replace("\r\n", "\n")
    check(restored == saved_first.replace("\r\n", "\n").replace("<mmi_cfd>\n-1\n", "<mmi_cfd>\n0\n"),
          "after a restart the settings are those saved")
    # 7. SIGSEGV leaves a report.
    os.kill(p.pid, signal.SIGSEGV)
    code = stop(p, 15)
    check(code == -signal.SIGSEGV, "SIGSEGV ends the program by the signal (got %s)" % code)
    reports = [f for f in os.listdir(work) if re.fullmatch(r"zamo_report_\d+_\d+_\d+_\d+_\d+_\d+\.dmp", f)]
    check(len(reports) == 1, "SIGSEGV leaves one report named zamo_report_<UTC time>.dmp (%s)" % reports)

# 8. Transmission mode: the script's listener reads the datagrams, none above 1,400 bytes. The
# sender's request listener goes first: the program takes the request port for itself.
s.requests.close()
s.out.close()
devices = [device_element(i, label="Transmitted unit number %d with a long label" % i) for i in range(1, 41)]
write_config(state_text(active=True, transmission=True, devices=devices))
data = listener_socket(DATA_PORT)
p = start()
w = window_of(p.pid)
requester = sender_socket()
sizes, ids = [], set()
end = time.time() + 4
while time.time() < end:
    requester.sendto(b"request_all_data", (GROUP, REQUEST_PORT))
    t = time.time() + 0.3
    while time.time() < t:
        try:
            d = data.recv(65536)
        except socket.timeout:
            continue
        sizes.append(len(d))
        ids.update(int(x) for x in re.findall(rb"<cmd_ci>\s*(-?\d+)\s*</cmd_ci>", d))
check(len(sizes) > 1, "a transmission-mode configuration sends datagrams (%d read)" % len(sizes))
check(sizes and max(sizes) <= 1400, "every datagram holds at most 1,400 bytes (largest %s)" % (max(sizes) if sizes else "-"))
check(ids == set(range(1, 41)), "the datagrams carry every stored device (%d of 40)" % len(ids & set(range(1, 41))))
if w is not None:
    keys(w, "ctrl+alt+shift+q")
code = stop(p, 15)
check(code == 0, "Ctrl+Alt+Shift+Q quits at once (status %s)" % code)
after = open(config).read()
check(after.count("<mmi_cmd>") == 40, "a transmission-mode save keeps the station's devices")

print("acceptance: %s" % ("all checks passed" if not failures else "%d checks failed" % len(failures)), flush=True)
sys.exit(1 if failures else 0)
PYTHON
