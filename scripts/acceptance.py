#!/usr/bin/env python3
"""End-to-end checks of the built program: its window on a real X server driven with real X input
(xdotool), its configuration file, its datagrams and its crash report.

    scripts/acceptance.py --work DIR [--case NAME ...]     (run by scripts/acceptance.sh)
    scripts/acceptance.py --list

scripts/acceptance.sh runs this inside a network namespace of its own where only loopback exists,
with an X server of its own (DISPLAY), and gives it a folder (--work) holding a copy of the program,
its skin and its icon. Each case gets folders of its own, each with the program, its skin, its
runtime folder (the one-copy lock), its configuration, logs and table text, so that nothing one
case leaves behind is seen by the next. Cases run in the order --list gives; --case runs the named
ones only.

A case starts a fresh program where it needs one. Cases that can share a program take it from a
fixture: the fixture makes it in a known state, checks it is still so before it hands it on, and
drops it after a case that failed or spent it (quit it, changed what the next case relies on), and
before a case that does not use it. So a case's failure never changes the next case's result.

The datagrams of the checks are sent and read by a sender and a listener of this script, written
from the wire format, not by the program's code. The table is judged by what it holds (the text the
program writes on SIGUSR1), and every wait has a deadline instead of a fixed sleep. The cases under
a window manager run under openbox (skipped, with a note, when openbox, wmctrl or xwd is missing).
With KESH_ACCEPTANCE_KEEP=PREFIX the screenshots, window pictures and the logs of failed cases are
kept under that prefix.
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import traceback

TITLE = "Zamo Merrow Monitoring"
BOX_CAPTION = "Zamo Fieldlink"
REFUSAL = "Another instance of Zamo Fieldlink is already running"
CONFIG_NAME = "zamo_merrow_monitoring.config"
GROUP, DATA_PORT, REQUEST_PORT = "236.10.10.11", 61061, 61062
# Places in the window (window coordinates, below the title and menu bars): the panel's "Active"
# switch, the table's left edge, the middle of its header row and of its first row, a row's height.
ACTIVE_X, ACTIVE_Y = 70, 60
TABLE_X, HEADER_Y, FIRST_ROW_Y, ROW_HEIGHT = 6, 144, 168, 16
# The longest a case may take, its fixtures' making included: a case that hangs fails alone.
CASE_LIMIT = 180
KEEP = os.environ.get("KESH_ACCEPTANCE_KEEP", "")


# ---- tools ---------------------------------------------------------------------------------------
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


def stop(p, limit=15.0):
    """The exit status of the process once it ends within `limit` seconds; else it is killed and
    the answer is None."""
    try:
        return p.wait(limit)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return None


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


def stored_group_names(text):
    return re.findall(r"<sfdn>\r?\n(.*?)\r?\n</sfdn>", text)


def stored_residual(text):
    return float((re.search(r"<mmi_mr>\s*(-?[\d.eE+-]+)\s*</mmi_mr>", text) or [0, "nan"])[1])


# ---- the sender and the listener -----------------------------------------------------------------
def stored_table_size(text):
    """The table size (width, height) a saved configuration holds, or None."""
    m = re.search(r"<mmi_ts>\s*(\d+) (\d+)\s*</mmi_ts>", text)
    return (int(m.group(1)), int(m.group(2))) if m else None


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
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            ids = list(self.ids)
            if ids:
                self.out.sendto("".join(device_element(i, with_label=i not in self.unlabelled) for i in ids).encode(),
                                (GROUP, DATA_PORT))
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


class listener:
    """Reads the program's datagrams (asking for all data as it goes, when told to): their sizes,
    the device ids and the labels they carry."""
    def __init__(self):
        self.data = listener_socket(DATA_PORT)
        self.requester = sender_socket()
        self.sizes, self.ids, self.labels = [], set(), {}

    def read(self, seconds, ask=True):
        end = time.time() + seconds
        while time.time() < end:
            if ask:
                self.requester.sendto(b"request_all_data", (GROUP, REQUEST_PORT))
            t = time.time() + 0.3
            while time.time() < t:
                try:
                    d = self.data.recv(65536)
                except socket.timeout:
                    continue
                self.sizes.append(len(d))
                for record in re.findall(rb"<cmd>(.*?)</cmd>", d, re.S):
                    i = re.search(rb"<cmd_ci>\s*(-?\d+)\s*</cmd_ci>", record)
                    u = re.search(rb"<cmd_ud>\n(.*?)\n</cmd_ud>", record, re.S)
                    if i:
                        self.ids.add(int(i.group(1)))
                        if u:
                            self.labels[int(i.group(1))] = u.group(1).decode(errors="replace")

    def close(self):
        self.data.close()
        self.requester.close()


# ---- X: windows, input, pictures -----------------------------------------------------------------
def search(*args):
    r = run(["xdotool", "search"] + list(args), capture_output=True, text=True)
    return r.stdout.split()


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


def drag(window, x, y, moves, pause):
    """Presses the left button at (x, y) of the window, moves through `moves` (window coordinates)
    with a pause after each, and lets go."""
    xdo("mousemove", "--window", window, x, y)
    xdo("mousedown", 1)
    for mx, my in moves:
        xdo("mousemove", "--window", window, mx, my)
        time.sleep(pause)
    xdo("mouseup", 1)


def xprop(window, name):
    return run(["xprop", "-id", window, name], capture_output=True, text=True).stdout


def geometry(window):
    out = xdo("getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    try:
        return int(values["WIDTH"]), int(values["HEIGHT"])
    except (KeyError, ValueError):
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


def keep_picture(window, name, root=False):
    """The window (or the whole screen) as the server shows it, kept (xwd) with KESH_ACCEPTANCE_KEEP."""
    if KEEP:
        run(["xwd", "-silent"] + (["-root"] if root else ["-id", window]) + ["-out", KEEP + "_" + name + ".xwd"])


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


def header_separators(window):
    """The x of each grey line between two header cells (a row of the header clear of the titles)."""
    px = window_pixels(window)
    if px is None:
        return []
    width, _, pixel = px
    y = HEADER_Y - 9
    return [x for x in range(TABLE_X, width - 2) if
            (lambda r, g, b: 35 < r < 80 and r == g == b)(*pixel(x, y)) and sum(pixel(x - 1, y)) == 0]


# ---- the table as the program writes it on SIGUSR1 -----------------------------------------------
def row_ids(t):
    return [int(r[0]) for r in (t or {}).get("rows", []) if r and r[0].lstrip("-").isdigit()]


def row_of(t, device):
    ids = row_ids(t)
    return ids.index(device) if device in ids else None


def column_x(t, k):
    widths = t["widths"]
    return TABLE_X + sum(widths[:k]) + widths[k] // 2


def boxes_of(t_text):
    return [line.split("\t") for line in t_text.split("\n") if line.startswith("box\t")]


# ---- saves: inotify counts the times a new configuration file is put in place (a save renames
# its temporary file over the old one) -------------------------------------------------------------
libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
IN_MOVED_TO, IN_CLOSE_WRITE = 0x80, 0x8


class save_watch:
    def __init__(self, f):
        self.fd = libc.inotify_init1(os.O_NONBLOCK)
        libc.inotify_add_watch(self.fd, f.path.encode(), IN_MOVED_TO | IN_CLOSE_WRITE)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.close(self.fd)

    def count(self):
        n = 0
        while True:
            try:
                buf = os.read(self.fd, 65536)
            except BlockingIOError:
                return n
            pos = 0
            while pos < len(buf):
                wd, mask, cookie, length = struct.unpack("iIII", buf[pos:pos + 16])
                name = buf[pos + 16:pos + 16 + length].rstrip(b"\0").decode()
                if name == CONFIG_NAME:
                    n += 1
                pos += 16 + length


# ---- a folder of the program's own and a copy started in it --------------------------------------
class folder:
    """The program (a hard link to the run's copy), its skin and icon, and a runtime folder of its
    own (the one-copy lock); the program keeps its configuration, logs, table text, screenshots and
    crash reports here."""
    def __init__(self, work, path):
        os.makedirs(path)
        self.path = path
        self.program = os.path.join(path, "zamo_fieldlink")
        os.link(os.path.join(work, "zamo_fieldlink"), self.program)
        os.symlink(os.path.join(work, "skin"), os.path.join(path, "skin"))
        if os.path.exists(os.path.join(work, "zamo.ico")):
            os.link(os.path.join(work, "zamo.ico"), os.path.join(path, "zamo.ico"))
        self.run = os.path.join(path, "run")
        os.mkdir(self.run, 0o700)
        self.config = os.path.join(path, CONFIG_NAME)
        self.kept = self.config + ".kept"
        self.dump = os.path.join(path, "zamo_table.txt")
        self.logs = os.path.join(path, "logs")
        self.started = 0

    def write_config(self, content):
        with open(self.config, "wb" if isinstance(content, bytes) else "w") as f:
            f.write(content)

    def read_config(self):
        return open(self.config).read().replace("\r\n", "\n") if os.path.exists(self.config) else ""

    def remove_config(self):
        if os.path.exists(self.config):
            os.remove(self.config)

    def log_texts(self):
        if not os.path.isdir(self.logs):
            return []
        return [open(os.path.join(self.logs, f), errors="replace").read() for f in os.listdir(self.logs)]


def read_bytes(path):
    return open(path, "rb").read() if os.path.exists(path) else None


class program:
    """A copy of the program started in a folder. Its standard error goes to a file there (a pipe
    nobody reads would stop a program that writes much)."""
    def __init__(self, f, display=None, netns=False):
        env = dict(os.environ)
        env["XDG_RUNTIME_DIR"] = f.run
        if display is not None:
            env["DISPLAY"] = display
        f.started += 1
        self.folder = f
        self.stderr_path = os.path.join(f.path, "stderr_%d.txt" % f.started)
        command = (["unshare", "-n"] if netns else []) + [f.program]
        with open(self.stderr_path, "w") as err:
            self.p = subprocess.Popen(command, cwd=f.path, env=env, stdout=subprocess.DEVNULL, stderr=err)
        self.pid = self.p.pid
        self.w = None

    def window(self, limit=20.0):
        ids = wait_for(lambda: search("--pid", str(self.pid), "--name", "^%s$" % TITLE), limit, 0.1)
        self.w = ids[0] if ids else None
        return self.w

    def alive(self):
        return self.p.poll() is None

    def stop(self, limit=15.0):
        return stop(self.p, limit)

    def kill(self):
        if self.alive():
            self.p.kill()
        self.p.wait()

    def stderr(self):
        return open(self.stderr_path, errors="replace").read()

    def table(self, limit=10.0):
        """What the program's table holds, from the text it writes on SIGUSR1."""
        text = self.table_text(limit)
        if text is None:
            return None
        t = {"columns": [], "widths": [], "rows": [], "size": None}
        for line in text.split("\n"):
            f = line.split("\t")
            if f[0] == "columns":
                t["columns"] = f[1:]
            elif f[0] == "widths":
                t["widths"] = [int(x) for x in f[1:] if x.lstrip("-").isdigit()]
            elif f[0] == "size" and len(f) == 3 and f[1].isdigit() and f[2].isdigit():
                t["size"] = (int(f[1]), int(f[2]))
            elif f[0] == "row":
                t["rows"].append(f[1:])
        return t

    def table_text(self, limit=10.0):
        """The table's text as the program writes it on SIGUSR1 (its "box" lines included)."""
        dump = self.folder.dump
        try:
            os.remove(dump)
        except FileNotFoundError:
            pass
        try:
            os.kill(self.pid, signal.SIGUSR1)
        except ProcessLookupError:
            return None
        if not wait_for(lambda: os.path.exists(dump), limit):
            return None
        return open(dump, errors="replace").read()

    def wait_rows(self, wanted, limit=15.0):
        """Waits until the table's rows are the wanted device ids; returns the ids last seen."""
        last = []

        def ok():
            nonlocal last
            last = row_ids(self.table())
            return last == wanted
        wait_for(ok, limit, 0.2)
        return last

    def shown_labels(self):
        """device id -> label of the table's rows."""
        t = self.table()
        return {int(r[0]): r[1] for r in (t or {}).get("rows", []) if r and r[0].isdigit() and len(r) > 1}

    def saved(self, wanted_rows=None):
        """Ctrl+S and the file it writes; with `wanted_rows` the checks go on once the table's text
        shows those devices (it now and then lists no rows for a moment)."""
        self.folder.remove_config()
        keys(self.w, "ctrl+s")
        wait_for(lambda: os.path.exists(self.folder.config), 10)
        if wanted_rows is not None:
            self.wait_rows(wanted_rows, 5)
        return self.folder.read_config()

    def screenshot(self):
        """The window's picture as the program saves it on Ctrl+Alt+F4 (a file of the container's
        size)."""
        shot = os.path.join(self.folder.path, "screenshots", "_Zamo_Merrow_Monitoring.png")
        if os.path.exists(shot):
            os.remove(shot)
        # The server's keymap gives Ctrl+Alt+F<n> to terminal switching and swallows the press from
        # the keyboard (XTEST too), so this one chord is sent to the window as its key events.
        xdo("key", "--window", self.w, "ctrl+alt+F4")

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
        if KEEP:
            shutil.copy(shot, KEEP + "_screenshot.png")
        return shot

    def edit_label(self, t, row, text):
        """Clicks the label cell of the row, which starts editing it, and types the text over it."""
        click(self.w, column_x(t, 1), FIRST_ROW_Y + row * ROW_HEIGHT)
        time.sleep(0.3)
        keys(self.w, "ctrl+a")
        xdo("type", "--delay", 30, text)


# ---- cases and fixtures --------------------------------------------------------------------------
class case_stopped(Exception):
    """A check the rest of the case needs failed: the case ends here."""


class case_skipped(Exception):
    """What the case needs is not installed here."""


class case_timeout(Exception):
    pass


class case_run:
    """One case as it runs: its checks, its folders, and what it started (ended when it ends)."""
    def __init__(self, name, work):
        self.name = name
        self.work = work
        self.failures = []
        self.checks = 0
        self.folders = []
        self.programs = []
        self.closers = []
        self.fixtures = {}
        self.spent = set()

    def check(self, ok, what):
        self.checks += 1
        print(("  ok    " if ok else "  FAIL  ") + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def require(self, ok, what):
        """A check the rest of the case builds on: when it fails, the case ends."""
        if not self.check(ok, what):
            raise case_stopped(what)

    def note(self, what):
        print("  note  " + what, flush=True)

    def folder(self):
        f = new_folder(self.work, self.name)
        self.folders.append(f)
        return f

    def start(self, f, **options):
        p = program(f, **options)
        self.programs.append(p)
        return p

    def sender(self, ids):
        s = sender(ids)
        self.closers.append(s.close)
        return s

    def receiver(self, ids, window_check):
        """A folder of the case with monitoring on in its configuration, a sender of the devices
        `ids`, and the program started there with its window shown (the check `window_check`)."""
        f = self.folder()
        f.write_config(state_text(active=True))
        r = held(f, self.sender(ids), self.start(f), list(ids))
        r.w = r.p.window()
        self.require(r.w is not None, window_check)
        return r

    def listener(self):
        r = listener()
        self.closers.append(r.close)
        return r

    def spend(self, name):
        """The case leaves the fixture otherwise than it found it: it is dropped after the case."""
        self.spent.add(name)

    def end(self):
        for close in reversed(self.closers):
            close()
        for p in self.programs:
            p.kill()


folder_count = 0


def new_folder(work, name):
    global folder_count
    folder_count += 1
    return folder(work, os.path.join(work, "cases", "%02d_%s" % (folder_count, name)))


class fixture:
    """Something cases use in turn: made on first use, checked before each use (made again when it
    is no longer as promised), dropped after a case that failed or spent it, and before a case that
    does not use it."""
    def __init__(self, work):
        self.work = work
        self.value = None

    def get(self, c):
        if self.value is not None and not self.ready(self.value):
            c.note("the %s was not as the last case left it: a fresh one is made" % self.what)
            self.drop()
        if self.value is None:
            self.make(c)
        return self.value

    def drop(self):
        if self.value is not None:
            value, self.value = self.value, None
            self.release(value)


class held:
    """A running program with its folder, window, sender and the ids the sender sends."""
    def __init__(self, f, s, p, ids):
        self.f, self.s, self.p, self.ids, self.w = f, s, p, ids, None


class program_fixture(fixture):
    """A program in its own folder fed by a sender of the given devices, its window shown and its
    table holding the devices."""
    what, ids, groups, window_check, rows_check = "", [], (), "", ""

    def make(self, c):
        f = new_folder(self.work, self.name)
        c.folders.append(f)
        f.write_config(state_text(active=True, current_filter=-1, groups=self.groups))
        self.value = v = held(f, sender(self.ids), program(f), self.ids)
        v.w = v.p.window()
        c.require(v.w is not None, self.window_check)
        ids = v.p.wait_rows(self.ids)
        c.require(ids == self.ids, self.rows_check % ids)

    def ready(self, v):
        return v.p.alive() and v.p.wait_rows(self.ids, 5) == self.ids

    def release(self, v):
        v.s.close()
        v.p.kill()


class receiver_fixture(program_fixture):
    """An active receiver of the sender's devices 1 to 8, with the filter group "First three"
    (devices 1 to 3) stored, not current."""
    name, what, ids = "receiver", "receiver", list(range(1, 9))
    groups = [("First three", "1-3")]
    window_check = "the program starts as an active receiver of devices 1 to 8"
    rows_check = "the receiver's table shows the sender's devices 1 to 8 (rows %s)"


class openbox_fixture(fixture):
    """openbox managing the display."""
    name, what = "openbox", "window manager"

    def make(self, c):
        missing = [tool for tool in ("openbox", "wmctrl", "xwd") if shutil.which(tool) is None]
        if missing:
            raise case_skipped("%s not installed: the window-manager checks are skipped" % " and ".join(missing))
        log = open(os.path.join(self.work, "openbox.log"), "w+")
        # On a crowded machine openbox now and then fails to connect at its first try and ends at
        # once: it gets three tries.
        for attempt in range(3):
            wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=log, stderr=subprocess.STDOUT)
            managed = wait_for(lambda: wm.poll() is not None or "window id" in run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout, 60, 0.1)
            if wm.poll() is None:
                break
            time.sleep(1)
        self.value = (wm, log)
        log.seek(0)
        c.require(bool(managed) and wm.poll() is None,
                  "openbox manages the display (status %s, %s)" % (wm.poll(), log.read().strip()[-300:]))

    def ready(self, value):
        return value[0].poll() is None

    def release(self, value):
        wm, log = value
        wm.terminate()
        stop(wm, 10)
        log.close()


class gestures_fixture(program_fixture):
    """Under openbox, an active receiver of the sender's devices 1 to 4, its window focused."""
    name, what, ids = "gestures", "program of the gesture checks", [1, 2, 3, 4]
    window_check = "the program starts for the gesture checks"
    rows_check = "the table shows the sender's devices 1 to 4 (rows %s)"

    def make(self, c):
        program_fixture.make(self, c)
        xdo("windowfocus", "--sync", self.value.w)


class screen:
    """A second X server with a screen of the given size, managed by openbox, made the display of
    the script's X tools (xdotool, wmctrl, xwd) until the case ends."""
    def __init__(self, c, size):
        missing = [tool for tool in ("openbox", "wmctrl", "xwd") if shutil.which(tool) is None]
        if missing:
            raise case_skipped("%s not installed: the window-manager checks are skipped" % " and ".join(missing))
        self.display, self.server, self.wm = None, None, None
        self.before = os.environ.get("DISPLAY")
        c.closers.append(self.close)
        for n in range(60, 90):
            if os.path.exists("/tmp/.X%d-lock" % n):
                continue
            server = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", size + "x24", "-nolisten", "tcp",
                                       "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            env = dict(os.environ, DISPLAY=":%d" % n)
            if wait_for(lambda: server.poll() is not None or
                        run(["xdpyinfo"], env=env, capture_output=True).returncode == 0, 15, 0.1) and \
                    server.poll() is None:
                self.display, self.server = ":%d" % n, server
                break
            server.kill()
            server.wait()
        c.require(self.display is not None, "an X server with a %s screen starts" % size)
        os.environ["DISPLAY"] = self.display
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        managed = wait_for(lambda: self.wm.poll() is not None or "window id" in run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout, 60, 0.1)
        c.require(bool(managed) and self.wm.poll() is None, "openbox manages the %s screen" % size)

    def close(self):
        if self.before is not None:
            os.environ["DISPLAY"] = self.before
        for p in (self.wm, self.server):
            if p is not None and p.poll() is None:
                p.terminate()
                stop(p, 10)


def table_size(p):
    t = p.table()
    return t["size"] if t else None


def maximise(w, on):
    run(["wmctrl", "-i", "-r", w, "-b", ("add" if on else "remove") + ",maximized_vert,maximized_horz"],
        capture_output=True)


FIXTURES = [receiver_fixture, openbox_fixture, gestures_fixture]
CASES = []


def case(*fixtures):
    """Adds the function to the cases, with the fixtures it uses (made in this order)."""
    def add(function):
        CASES.append((function.__name__, function, fixtures))
        return function
    return add


# ---- the cases -----------------------------------------------------------------------------------
@case()
def no_display(c):
    """Without a display the program says why and ends with 1, and leaves its configuration alone."""
    f = c.folder()
    f.write_config(state_text(active=False))
    before = read_bytes(f.config)
    p = c.start(f, display=":1234")
    code = p.stop(20)
    err = p.stderr()
    c.check(code == 1, "without a display the program exits with 1 (got %s)" % code)
    c.check("display" in err.lower(), "without a display the reason is printed on stderr")
    c.check(any("display" in text.lower() for text in f.log_texts()), "without a display the reason is in the log")
    c.check(read_bytes(f.config) == before, "without a display the configuration file is left as it was")


@case()
def window(c):
    """The window, its title and icon; an inactive receiver takes nothing; "Active" clicked with the
    pointer fills the table from the sender, judged by what it holds."""
    f = c.folder()
    f.write_config(state_text(active=False, current_filter=-1, groups=[("First three", "1-3")]))
    p = c.start(f)
    w = p.window()
    c.require(w is not None, "the window appears with the title \"%s\"" % TITLE)

    def has_icon():
        text = xprop(w, "_NET_WM_ICON")
        return "Icon (" in text or re.search(r"= \d", text)
    c.check(bool(wait_for(has_icon, 10, 0.2)), "the window has an icon (_NET_WM_ICON)")
    c.check('"zamo_fieldlink", "Zamo Fieldlink"' in xprop(w, "WM_CLASS"), "WM_CLASS names the program")
    c.check(("= %d" % p.pid) in xprop(w, "_NET_WM_PID"), "_NET_WM_PID is the program's process id")
    first_table = wait_for(lambda: (lambda t: t if t and t["columns"] else None)(p.table()), 15, 0.2)
    c.check(first_table is not None and first_table["columns"][:2] == ["Strell ID", "Label"],
            "the table shows its columns (%s)" % (first_table["columns"][:3] if first_table else None))
    c.check(p.screenshot() is not None, "Ctrl+Alt+F4 writes a screenshot")

    s = c.sender(range(1, 9))
    time.sleep(1.0)  # a time in which an active receiver would certainly ask
    c.check(s.requests_seen == 0, "an inactive receiver takes nothing")
    c.check(row_ids(p.table()) == [], "an inactive receiver's table stays empty")
    # The "Active" switch at the top left of the panel, clicked with the pointer.
    click(w, ACTIVE_X, ACTIVE_Y)
    c.check(bool(wait_for(lambda: s.requests_seen > 0, 10)),
            "the active receiver asks the sender for all data (request_all_data)")
    ids = p.wait_rows(list(range(1, 9)))
    c.check(ids == list(range(1, 9)), "\"Active\" fills the table with the sender's devices 1 to 8 (rows %s)" % ids)
    t = p.table()
    labels = [r[1] for r in t["rows"]] if t else []
    c.check(labels == ["Unit %d" % i for i in range(1, 9)], "each row shows its device's label (%s)" % labels[:3])


@case("receiver")
def second_copy(c):
    """A second copy, started in a network namespace of its own, is refused in a box on the screen;
    the first copy runs on."""
    r = c.fixtures["receiver"]
    second = c.start(r.f, netns=True)
    boxes = wait_for(lambda: search("--pid", str(second.pid), "--name", "^%s$" % BOX_CAPTION) or
                     search("--name", "^%s$" % BOX_CAPTION), 15, 0.1)
    box_text = xprop(boxes[0], "_KESH_MESSAGE_TEXT") if boxes else ""
    c.check(bool(boxes) and REFUSAL in box_text,
            "a second copy from another network namespace shows the refusal in a box")
    c.check(second.alive(), "the box stays until it is answered")
    if boxes:
        # As a user answers it: the box has the keyboard, Return closes it.
        xdo("windowfocus", "--sync", boxes[0])
        xdo("key", "Return")
    code = second.stop(15)
    c.check(code == 0 and REFUSAL in second.stderr(),
            "the second copy then ends with 0 and the refusal on stderr (%s)" % code)
    c.check(r.p.alive(), "the first copy runs on")


@case("receiver")
def remove_selection(c):
    """Remove Selection: the row's device leaves the table (its sender falls silent first, so that
    it does not come back; it would only expire on its own after 5 s)."""
    r = c.fixtures["receiver"]
    p, w = r.p, r.w
    r.s.ids = [i for i in range(1, 9) if i != 3]
    silent_since = time.time()
    t = p.table()
    row = row_of(t, 3)
    c.require(row is not None, "device 3 is in the table before Remove Selection")
    y = FIRST_ROW_Y + row * ROW_HEIGHT
    click(w, column_x(t, 0), y)                 # selects the row
    click(w, column_x(t, 0), y, button=3)       # its menu
    time.sleep(0.3)                             # the menu opens on the next frame
    click(w, column_x(t, 0) + 30, y + 9)        # its first entry, "Remove Selection"
    ids = p.wait_rows([1, 2, 4, 5, 6, 7, 8], 4.0)
    gone_after = time.time() - silent_since
    c.check(ids == [1, 2, 4, 5, 6, 7, 8] and gone_after < 4.5,
            "Remove Selection takes device 3 out of the table (rows %s after %.1f s)" % (ids, gone_after))
    # The device is sent again and comes back: the receiver is as the case found it.
    r.s.ids = list(range(1, 9))
    p.wait_rows(list(range(1, 9)))


@case("receiver")
def save_quit_restart(c):
    """Ctrl+S writes the file; a column dragged wider by its separator; Ctrl+Q asks in a box centred
    on the window, Enter quits and saves once with the dragged width; a restart restores the settings
    and the width, and the filter group made current limits the rows."""
    r = c.fixtures["receiver"]
    c.spend("receiver")
    f, p, w = r.f, r.p, r.w
    f.remove_config()
    keys(w, "ctrl+s")
    c.check(bool(wait_for(lambda: os.path.exists(f.config), 10)), "Ctrl+S writes the configuration file")
    saved_first = f.read_config()

    # A column dragged wider by its separator in the header.
    t = p.table()
    old_width = t["widths"][0] if t else 0
    if t:
        edge = TABLE_X + t["widths"][0] - 1
        drag(w, edge, HEADER_Y, [(edge + dx, HEADER_Y) for dx in (10, 20, 30, 40, 50, 60)], 0.05)
    new_width = wait_for(lambda: (lambda t: t["widths"][0] if t and t["widths"][0] != old_width else 0)(p.table()), 5, 0.2)
    c.check(new_width and new_width > old_width + 30,
            "dragging the first column's separator widens it (%s -> %s)" % (old_width, new_width))

    # Ctrl+Q, then Enter: quits and saves once, with the dragged width.
    with save_watch(f) as watch:
        red_before = red_pixels(w)
        keys(w, "ctrl+q")
        time.sleep(0.5)
        c.check(p.alive(), "Ctrl+Q alone does not quit (the box asks)")
        # The window grew with the column (about 1,412 x 534, a shape as wide as two screens side by
        # side would be): the box is centred on the window all the same.
        found = wait_for(lambda: box_centre(w, red_before), 5, 0.2)
        c.check(centred(found), "the quit box is centred on the window (box middle and window size %s)" % (found,))
        keys(w, "Return")
        code = p.stop(20)
        c.check(code == 0, "Enter in the quit box ends the program with 0 (got %s)" % code)
        c.check(watch.count() == 1, "the quit saves the configuration once")
    text = f.read_config()
    c.check(stored_column_widths(text).get(0) == new_width,
            "the saved file holds the dragged width (%s)" % stored_column_widths(text).get(0))

    # A restart restores the settings and the width, and the filter group limits the rows.
    c.check("<sfdn>\nFirst three\n</sfdn>" in text, "the saved file holds the filter group")
    f.write_config(text.replace("<mmi_cfd>\n-1\n", "<mmi_cfd>\n0\n"))
    p = c.start(f)
    w = p.window()
    c.require(w is not None, "the program starts again")
    ids = p.wait_rows([1, 2, 3])
    c.check(ids == [1, 2, 3], "the current filter group limits the rows to devices 1 to 3 (rows %s)" % ids)
    t = p.table()
    c.check(t is not None and t["widths"][:1] == [new_width],
            "the dragged width is kept across the restart (%s)" % (t["widths"][:1] if t else None))
    restored = p.saved()
    c.check(restored == saved_first.replace("<mmi_cfd>\n-1\n", "<mmi_cfd>\n0\n").replace(
                "<tciw>\n%d\n</tciw>" % old_width, "<tciw>\n%d\n</tciw>" % new_width, 1),
            "after a restart the settings are those saved")


@case("receiver")
def sigterm(c):
    """SIGTERM quits without asking and saves like a normal quit: the settings the program runs
    with (its filter group, monitoring on)."""
    r = c.fixtures["receiver"]
    c.spend("receiver")
    r.f.remove_config()
    with save_watch(r.f) as watch:
        os.kill(r.p.pid, signal.SIGTERM)
        code = r.p.stop(20)
        c.check(code == 0, "SIGTERM ends the program with 0 (got %s)" % code)
        text = r.f.read_config()
        c.check(watch.count() == 1 and "<sfdn>\nFirst three\n</sfdn>" in text and "<mmi_active>\n1\n" in text,
                "SIGTERM saves the configuration once")


@case()
def crash_report(c):
    """SIGSEGV ends the program by the signal and leaves a report."""
    f = c.folder()
    f.write_config(state_text(active=False))
    p = c.start(f)
    c.require(p.window() is not None, "the program starts for the crash")
    wait_for(lambda: p.table() is not None, 10)
    os.kill(p.pid, signal.SIGSEGV)
    code = p.stop(20)
    c.check(code == -signal.SIGSEGV, "SIGSEGV ends the program by the signal (got %s)" % code)
    reports = [name for name in os.listdir(f.path) if re.fullmatch(r"zamo_report_\d+_\d+_\d+_\d+_\d+_\d+\.dmp", name)]
    c.check(len(reports) == 1, "SIGSEGV leaves one report named zamo_report_<UTC time>.dmp (%s)" % reports)


@case()
def label_during_expiry(c):
    """A label being typed in the last row survives a device above it going: the sender falls silent
    on device 1 while the label of device 4, the last row, is typed; the program forgets device 1
    after 5 s of silence (its sweep looks once a second), which takes the last row's widget away.
    Return then ends the edit: the table shows the text on device 4 and on no other device (a
    receiver saves no devices, so the table is where it shows). Device 4 goes on being sent, without
    its label from the edit on (a label heard would overwrite the one typed)."""
    r = c.receiver(range(1, 5), "the program starts as an active receiver")
    p, w, s = r.p, r.w, r.s
    ids = p.wait_rows([1, 2, 3, 4])
    c.check(ids == [1, 2, 3, 4], "the table shows the sender's devices 1 to 4 (rows %s)" % ids)
    t = p.table()
    row = row_of(t, 4)
    if c.check(row == 3, "device 4 is in the last row (row %s)" % row):
        s.unlabelled = {4}
        p.edit_label(t, row, "Typed four")
        s.ids = [2, 3, 4]
        silent_since = time.time()
        ids = p.wait_rows([2, 3, 4], 9.0)
        c.check(ids == [2, 3, 4], "device 1 expires while the label is typed (rows %s after %.1f s)" %
                (ids, time.time() - silent_since))
        keys(w, "Return")
        shown = wait_for(lambda: (lambda l: l if l.get(4) == "Typed four" else None)(p.shown_labels()), 3, 0.2) \
            or p.shown_labels()
        c.check(shown == {2: "Unit 2", 3: "Unit 3", 4: "Typed four"},
                "the typed label is on device 4 only in the table (%s)" % shown)
    keys(w, "ctrl+alt+shift+q")
    code = p.stop(20)
    c.check(code == 0, "the program of the label check quits with 0 (got %s)" % code)


@case()
def config_bom(c):
    """A configuration file with a UTF-8 byte-order mark (and Windows line ends), which the program
    did not write itself, is read whole: its groups are shown, nothing is kept, no box."""
    f = c.folder()
    bom_state = state_text(active=False, current_filter=-1, groups=[("Stage", "1-4"), ("Crew", "5-8")])
    f.write_config(b"\xef\xbb\xbf" + bom_state.replace("\n", "\r\n").encode())
    p = c.start(f)
    w = p.window()
    if c.check(w is not None, "the program starts on a file with a byte-order mark"):
        text = wait_for(lambda: p.table_text(), 15, 0.2) or ""
        c.check(text.startswith("columns\t") and boxes_of(text) == [],
                "a file with a byte-order mark opens no box (%s)" % boxes_of(text))
        keys(w, "ctrl+alt+shift+q")
    code = p.stop(20)
    c.check(code == 0, "the program on a file with a byte-order mark quits with 0 (got %s)" % code)
    groups = stored_group_names(f.read_config())
    c.check(groups == ["Stage", "Crew"], "the groups of a file with a byte-order mark are read and saved (%s)" % groups)
    c.check(not os.path.exists(f.kept), "a file with a byte-order mark is read whole: no copy is kept")


@case()
def config_junk(c):
    """A configuration file of binary junk starts the defaults, is kept in a copy before anything
    saves over it, and a box and the log name the copy; the box is in the table's text (its "box"
    lines) until it is answered."""
    f = c.folder()
    junk = bytes((i * 7919 + 13) & 0xFF for i in range(6000))
    f.write_config(junk)
    p = c.start(f)
    w = p.window()
    if c.check(w is not None, "the program starts on a file of binary junk"):
        text = wait_for(lambda: (lambda t: t if t and boxes_of(t) else None)(p.table_text()), 15, 0.2) or ""
        box = boxes_of(text)
        c.check(len(box) == 1 and box[0][1] == "Configuration" and "was not read whole" in box[0][2]
                and 'kept in "zamo_merrow_monitoring.config.kept"' in box[0][2],
                "a box says the file was not read whole and names the kept copy (%s)" % (box[0][2][:160] if box else box))
        c.check(read_bytes(f.kept) == junk, "the copy holds the file as it was, before any save")
        c.check(read_bytes(f.config) == junk, "nothing is written over the file at start")
        c.check(any("zamo_merrow_monitoring.config.kept" in text for text in f.log_texts()), "the log names the kept copy")
        c.check(row_ids(p.table()) == [], "the program runs on the defaults (an empty table)")
        keys(w, "Return")
        gone = wait_for(lambda: (lambda t: t is not None and boxes_of(t) == [])(p.table_text()), 10, 0.2)
        c.check(bool(gone), "Enter closes the box")
        os.kill(p.pid, signal.SIGTERM)
    code = p.stop(20)
    c.check(code == 0, "the program on a junk file quits with 0 (got %s)" % code)
    c.check(f.read_config().startswith("<mmi>") and stored_group_names(f.read_config()) == [],
            "the quit saves the defaults over the junk file")
    c.check(read_bytes(f.kept) == junk, "the kept copy stays as it was after the save")


@case()
def transmission(c):
    """Transmission mode: the script's listener reads the datagrams, none above 1,400 bytes; a label
    edited in the table goes out with its own device and into the saved file."""
    f = c.folder()
    devices = [device_element(i, label="Transmitted unit number %d with a long label" % i) for i in range(1, 41)]
    f.write_config(state_text(active=True, transmission=True, devices=devices))
    heard = c.listener()
    p = c.start(f)
    w = p.window()
    heard.read(4)
    sizes = heard.sizes
    c.check(len(sizes) > 1, "a transmission-mode configuration sends datagrams (%d read)" % len(sizes))
    c.check(sizes and max(sizes) <= 1400, "every datagram holds at most 1,400 bytes (largest %s)" % (max(sizes) if sizes else "-"))
    c.check(heard.ids == set(range(1, 41)), "the datagrams carry every stored device (%d of 40)" % len(heard.ids & set(range(1, 41))))
    if w is not None:
        p.wait_rows(list(range(1, 41)))
        t = p.table()
        row = row_of(t, 5)
        if c.check(row is not None, "device 5 is in the transmitter's table"):
            p.edit_label(t, row, "Edited five")
            keys(w, "Return")
            heard.labels.clear()

            def edited_out():
                heard.read(0.6)
                return heard.labels.get(5) == "Edited five"
            c.check(bool(wait_for(edited_out, 10, 0)),
                    "the edited label goes out with device 5 (%s)" % heard.labels.get(5))
            c.check(all(v != "Edited five" for k, v in heard.labels.items() if k != 5),
                    "no other device carries the edited label")
        keys(w, "ctrl+alt+shift+q")
    code = p.stop(20)
    c.check(code == 0, "Ctrl+Alt+Shift+Q quits at once (status %s)" % code)
    stored = stored_devices(f.read_config())
    c.check(len(stored) == 40, "a transmission-mode save keeps the station's devices (%d)" % len(stored))
    c.check(stored.get(5) == "Edited five" and stored.get(4, "").startswith("Transmitted unit number 4"),
            "the saved file holds the edited label on device 5 only (%s)" % stored.get(5))


@case()
def startup_notice(c):
    """A notice at start-up (a configuration with more filter groups than are kept) opens centred on
    the window, not over the menu bar: it is opened before the window has its size."""
    f = c.folder()
    f.write_config(state_text(active=False, groups=[("G%d" % i, "1") for i in range(1001)]))
    p = c.start(f)
    w = p.window()
    if w is not None:
        found = wait_for(lambda: (lambda b: b if centred(b) else None)(box_centre(w)), 10, 0.2) or box_centre(w)
        c.check(centred(found), "the start-up notice is centred on the window (box middle and window size %s)" % (found,))
        if not centred(found):
            keep_picture(w, "notice", root=True)
        keys(w, "Return")
        keys(w, "ctrl+alt+shift+q")
    code = p.stop(20)
    c.check(code == 0, "the program with the start-up notice quits with 0 (status %s)" % code)


@case("openbox")
def maximise_restore(c):
    """Under a window manager, maximise and restore are followed by the panel, the drawing and the
    pointer; after them the table's grip still resizes the window."""
    # Monitoring on from the start: the devices' "Last Seen" cells change all the time.
    r = c.receiver(range(1, 6), "the window appears under openbox")
    p, w, s = r.p, r.w, r.s
    # The window settles at the panel's size, drawn from corner to corner.
    normal = wait_for(lambda: (lambda t, g: g if t and g and g[0] > 1000 and drawn_to_the_corners(w) else None)(
        p.table(), geometry(w)), 15, 0.2)
    c.check(normal is not None, "under openbox the window shows the whole panel (%s)" % (geometry(w),))
    ids = p.wait_rows([1, 2, 3, 4, 5])
    c.check(ids == [1, 2, 3, 4, 5], "under openbox the table shows the sender's devices (rows %s)" % ids)
    # Maximised with the pointer resting outside the old window, while only cells change: the whole
    # window is drawn at once, the menu bar, the controls and the headers included, not only the
    # changing cells inside the old size.
    xdo("mousemove", 1900, 1070)
    time.sleep(0.5)
    run(["wmctrl", "-i", "-r", w, "-b", "add,maximized_vert,maximized_horz"], capture_output=True)
    big = wait_for(lambda: (lambda g: g if g and normal and g[0] > normal[0] + 100 else None)(geometry(w)), 10, 0.1)
    if c.check(big is not None, "maximising enlarges the window (%s)" % (big,)):
        time.sleep(3)
        drawn, seen = whole_window_drawn(w)
        c.check(drawn, "maximised with the pointer still, the whole window is drawn (%s)" % seen)
        keep_picture(w, "maximised", root=True)
        c.check(bool(wait_for(lambda: drawn_to_the_corners(w), 10, 0.2)),
                "the panel follows the maximised window: drawn from its top left to its bottom right")
        time.sleep(0.5)  # frames at the maximised size
        c.check(geometry(w) == big, "the maximised window keeps its size (%s)" % (geometry(w),))
        # The pointer lands on what is drawn under it: "Active" at its place in the panel switches
        # monitoring off, and on again, which asks the sender for all data.
        click(w, ACTIVE_X, ACTIVE_Y)
        time.sleep(0.5)
        asked = s.requests_seen
        click(w, ACTIVE_X, ACTIVE_Y)
        c.check(bool(wait_for(lambda: s.requests_seen > asked, 10)),
                "clicks on \"Active\" in the maximised window switch it off and on again")
        ids = p.wait_rows([1, 2, 3, 4, 5])
        c.check(ids == [1, 2, 3, 4, 5], "the table shows the devices again (rows %s)" % ids)
        run(["wmctrl", "-i", "-r", w, "-b", "remove,maximized_vert,maximized_horz"], capture_output=True)
        restored_size = wait_for(lambda: (lambda g: g if g == normal else None)(geometry(w)), 10, 0.1)
        c.check(restored_size == normal, "restoring gives the window its old size (%s, %s)" % (geometry(w), normal))
        time.sleep(0.5)
        c.check(geometry(w) == normal and bool(wait_for(lambda: drawn_to_the_corners(w), 10, 0.2)),
                "the panel follows the restored window")
        # After a maximise and a restore the window still follows the table: the table's grip (at
        # the lower right of the window) dragged up and left shrinks the window with it.
        if normal is not None:
            gx, gy = normal[0] - 14, normal[1] - 14
            drag(w, gx, gy, [(gx - 20 * k, gy - 10 * k) for k in range(1, 11)], 0.05)
        smaller = wait_for(lambda: (lambda g: g if g and normal and g[0] < normal[0] - 150 and g[1] < normal[1] - 60 else None)(
            geometry(w)), 10, 0.1)
        c.check(smaller is not None and abs(smaller[0] - (normal[0] - 200)) <= 8 and
                abs(smaller[1] - (normal[1] - 100)) <= 8,
                "the table's grip shrinks the window after a maximise and restore (%s -> %s)" % (normal, geometry(w)))
        time.sleep(0.5)
        g = geometry(w)
        c.check(g is not None and bool(wait_for(lambda: drawn_to_the_corners(w), 10, 0.2)),
                "the shrunk window is drawn from corner to corner, with no dead area (%s)" % (g,))
    keys(w, "ctrl+alt+shift+q")
    c.check(p.stop(20) == 0, "the program under openbox quits with 0")


@case("openbox", "gestures")
def column_separator(c):
    """Under openbox, the separator right of "Moving Light Count" dragged 10 pixels left narrows the
    column on the screen, in the table and in the saved file; Reset Column Width, from a cell's
    menu, gives back the stored default width."""
    g = c.fixtures["gestures"]
    p, w = g.p, g.w
    t = p.table()
    k = t["columns"].index("Moving Light Count") if t and "Moving Light Count" in t["columns"] else None
    c.require(k is not None, "the table has a \"Moving Light Count\" column")
    old_w = t["widths"][k]
    edge = TABLE_X + sum(t["widths"][:k + 1]) - 1
    c.check(edge in header_separators(w), "its right separator shows at x %d (%s)" % (edge, header_separators(w)[:6]))
    keep_picture(w, "column_before")
    drag(w, edge, HEADER_Y, [(edge - dx, HEADER_Y) for dx in (2, 4, 6, 8, 10)], 0.05)
    # Until the width is back the program is not as the next case wants it.
    c.spend("gestures")
    narrowed = wait_for(lambda: (lambda t: t["widths"][k] if t and t["widths"][k] != old_w else 0)(p.table()), 5, 0.2)
    c.check(narrowed == old_w - 10, "the column narrows by 10 pixels in the table (%s -> %s)" % (old_w, narrowed))
    seps = wait_for(lambda: (lambda l: l if edge - 10 in l else None)(header_separators(w)), 3, 0.2) or \
        header_separators(w)
    c.check(edge - 10 in seps and edge not in seps, "on the screen its separator moved 10 pixels left (%s)" % seps[:6])
    keep_picture(w, "column_narrowed")
    text = p.saved(g.ids)
    c.check(stored_column_widths(text).get(k) == old_w - 10,
            "the saved file holds the narrowed width (%s)" % stored_column_widths(text).get(k))
    # Reset Column Width, from a cell's menu. A right click at a moment the table has no rows laid
    # out opens no menu: it is tried again, at most three times.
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
        p.wait_rows(g.ids, 5)
        before_menu = entry_area()
        click(w, column_x(t, 0), FIRST_ROW_Y, button=3)
        if not wait_for(lambda: menu_shown(before_menu) and (time.sleep(0.15) or menu_shown(before_menu)), 5, 0.1):
            continue
        click(w, entry_x, entry_y)
        reset = wait_for(lambda: (lambda t: t["widths"][k] if t and t["widths"][k] == old_w else 0)(p.table()), 3, 0.2)
        if reset:
            break
    if attempt:
        c.note("the cell's menu was opened %d times" % (attempt + 1))
    c.check(reset == old_w, "Reset Column Width gives the column its width back (%s)" % reset)
    seps = wait_for(lambda: (lambda l: l if edge in l else None)(header_separators(w)), 3, 0.2) or header_separators(w)
    c.check(edge in seps, "on the screen its separator is back at x %d (%s)" % (edge, seps[:6]))
    keep_picture(w, "column_reset")
    text = p.saved(g.ids)
    c.check(stored_column_widths(text).get(k) == old_w,
            "the saved file holds the width given back (%s)" % stored_column_widths(text).get(k))
    if reset == old_w:
        c.spent.discard("gestures")


@case("openbox", "gestures")
def label_longer(c):
    """Under openbox, a label edited in place to a longer text shows whole in its cell."""
    g = c.fixtures["gestures"]
    p, w, s = g.p, g.w, g.s
    # (The table's text now and then lists no rows for a moment: it is read until it shows device 4.)
    t = wait_for(lambda: (lambda t: t if row_of(t, 4) is not None else None)(p.table()), 5, 0.2) or p.table()
    row = row_of(t, 4)
    c.require(row is not None, "device 4 is in the table for the label edit (rows %s)" % row_ids(t))
    y = FIRST_ROW_Y + row * ROW_HEIGHT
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
    keep_picture(w, "label_before")
    s.unlabelled = {4}  # from now on the sender leaves the label to the one typed
    c.spend("gestures")
    longer = "A much longer label"
    p.edit_label(t, row, longer)
    keys(w, "Return")
    label_now = wait_for(lambda: (lambda l: l if l == longer else None)(p.shown_labels().get(4)), 5, 0.2) or \
        p.shown_labels().get(4)
    c.check(label_now == longer, "the table holds the longer label (%s)" % label_now)
    time.sleep(0.3)
    after = wait_for(lambda: (lambda e: e if e and before and e[1] - e[0] > 3 * (before[1] - before[0]) else None)(
        text_extent()), 3, 0.2) or text_extent()
    c.check(before is not None and after is not None and after[1] - after[0] >= 95 and
            after[1] - after[0] > 3 * (before[1] - before[0]),
            "on the screen the longer label shows whole in its cell (text from x %s, was %s)" % (after, before))
    keep_picture(w, "label_after")
    # The sender's label, heard again, takes the typed one's place: the program is as it was.
    s.unlabelled = set()
    if wait_for(lambda: p.shown_labels().get(4) == "Unit 4", 5, 0.2):
        c.spent.discard("gestures")


@case("openbox", "gestures")
def slider_drag(c):
    """Under openbox, "Max Residual" dragged 40 pixels right by absolute moves in steps of 4 (as
    XTest, a tablet or a remote desktop move it): the value moves in proportion (200 mm on a slider
    200 long over 0..1000 mm), not a step's worth taken again from the press point at every step."""
    g = c.fixtures["gestures"]
    c.spend("gestures")
    p, w = g.p, g.w
    start_mr = stored_residual(p.saved(g.ids))
    keep_picture(w, "slider_before")
    slider_x, slider_y = 700, 89
    drag(w, slider_x, slider_y, [(slider_x + 4 * step, slider_y) for step in range(1, 11)], 0.03)
    time.sleep(0.3)
    end_mr = stored_residual(p.saved(g.ids))
    c.check(abs((end_mr - start_mr) - 0.2) <= 0.006,
            "a 40-pixel drag by absolute moves changes Max Residual in proportion (%.3f -> %.3f m, 0.2 wanted)" %
            (start_mr, end_mr))
    keep_picture(w, "slider_after")
    keys(w, "ctrl+alt+shift+q")
    c.check(p.stop(20) == 0, "the program of the gesture checks quits with 0")


@case()
def combo_first_character(c):
    """Typed into the open drop-down of the filter-group combo with real X input, the search keeps
    its first character, a capital typed with Shift or not: "Ra" finds "Rack" alone and "St" finds
    "Stage" alone (without their first characters "a" would find "Stage" first and "t" would find
    "No Filter" first); Down takes the first row found and Enter closes the drop-down, and the rows
    of the group chosen show."""
    f = c.folder()
    f.write_config(state_text(active=True, current_filter=-1, groups=[("Stage", "2,4"), ("Rack", "1,3")]))
    p = c.start(f)
    s = c.sender(range(1, 5))
    w = p.window()
    c.require(w is not None, "the program starts with the filter groups \"Stage\" and \"Rack\"")
    ids = p.wait_rows([1, 2, 3, 4])
    c.require(ids == [1, 2, 3, 4], "the table shows the sender's devices 1 to 4 (rows %s)" % ids)
    combo_x, combo_y = 540, 74  # the filter-group combo, right of "Search Filter"
    for typed, rows in (("Ra", [1, 3]), ("St", [2, 4])):
        click(w, combo_x, combo_y)  # opens the drop-down, its list taking the keys
        time.sleep(0.5)
        xdo("windowfocus", "--sync", w)
        xdo("type", "--delay", 60, "--", typed)
        time.sleep(0.3)
        keep_picture(w, "combo_typed_" + typed)
        xdo("key", "Down")
        time.sleep(0.2)
        xdo("key", "Return")
        got = p.wait_rows(rows, 5)
        c.check(got == rows, "\"%s\" typed into the drop-down chooses the group of devices %s (rows %s)" %
                (typed, rows, got))
    keys(w, "ctrl+alt+shift+q")
    c.check(p.stop(20) == 0, "the program of the combo check quits with 0")
    s.close()


@case("openbox")
def window_manager_sizes(c):
    """Under openbox on a 1920 x 1080 screen, the table takes the sizes the window manager gives:
    maximised it fills the window less the panel above it, restored it has its size from before,
    and resized by `xdotool windowsize` it fills the window again; the quit stores the last of
    these (the window has that size), not the maximised one."""
    r = c.receiver(range(1, 6), "the window appears under openbox")
    p, w = r.p, r.w
    normal = wait_for(lambda: (lambda t, g: g if t and t["size"] and g and drawn_to_the_corners(w) else None)(
        p.table(), geometry(w)), 15, 0.2)
    c.require(normal is not None, "under openbox the window shows the whole panel (%s)" % (geometry(w),))
    start = table_size(p)
    around = (normal[0] - start[0], normal[1] - start[1])
    c.check(start == (1340, 400), "the table starts at its stored 1340 x 400 (%s)" % (start,))

    def fills(g):
        return g is not None and table_size(p) == (g[0] - around[0], g[1] - around[1])
    maximise(w, True)
    big = wait_for(lambda: (lambda g: g if g and g[0] > normal[0] + 100 and fills(g) else None)(geometry(w)), 10, 0.2)
    c.check(big is not None, "maximised, the table fills the window less the panel above it (window %s, table %s)" %
            (geometry(w), table_size(p)))
    time.sleep(1)
    keep_picture(w, "maximised_1920x1080", root=True)
    c.check(bool(wait_for(lambda: drawn_to_the_corners(w), 10, 0.2)), "the maximised window is drawn to its corners")
    maximise(w, False)
    back = wait_for(lambda: geometry(w) == normal and table_size(p) == start, 10, 0.2)
    c.check(bool(back), "restored, the window and the table have their sizes from before (%s, %s)" %
            (geometry(w), table_size(p)))
    xdo("windowsize", w, 1600, 800)
    sized = wait_for(lambda: geometry(w) == (1600, 800) and fills((1600, 800)), 10, 0.2)
    c.check(bool(sized), "after `xdotool windowsize 1600 800` the table fills the window (%s, table %s)" %
            (geometry(w), table_size(p)))
    time.sleep(1)
    c.check(geometry(w) == (1600, 800), "the window keeps the size it was given (%s)" % (geometry(w),))
    keep_picture(w, "windowsize_1600x800", root=True)
    keys(w, "ctrl+alt+shift+q")
    c.check(p.stop(20) == 0, "the program quits with 0")
    wanted = (1600 - around[0], 800 - around[1])
    c.check(stored_table_size(r.f.read_config()) == wanted,
            "the quit stores the size the window manager gave (%s, %s wanted)" %
            (stored_table_size(r.f.read_config()), wanted))


@case("openbox")
def column_least_width(c):
    """Under openbox, with no device in the table: the "Strell ID" separator dragged to the window's
    left edge leaves the column 40 pixels wide, its separator where the pointer takes it again (a
    drag back widens it); a stored width of 1 is read as 40."""
    f = c.folder()
    f.write_config(state_text(active=False))
    p = c.start(f)
    w = p.window()
    c.require(w is not None, "the program starts with an empty table")
    t = wait_for(lambda: (lambda t: t if t and t["widths"] else None)(p.table()), 15, 0.2)
    c.require(t is not None and t["rows"] == [], "the table shows its columns and no row")
    xdo("windowfocus", "--sync", w)
    edge = TABLE_X + t["widths"][0] - 1
    drag(w, edge, HEADER_Y, [(x, HEADER_Y) for x in range(edge - 20, -1, -20)] + [(0, HEADER_Y)], 0.03)
    narrowed = wait_for(lambda: (lambda t: t["widths"][0] if t and t["widths"][0] != 120 else 0)(p.table()), 5, 0.2)
    c.check(narrowed == 40, "dragged to the far left, \"Strell ID\" keeps 40 pixels (%s)" % narrowed)
    edge = TABLE_X + 40 - 1
    seps = wait_for(lambda: (lambda l: l if edge in l else None)(header_separators(w)), 3, 0.2) or header_separators(w)
    c.check(edge in seps, "on the screen its separator shows at x %d (%s)" % (edge, seps[:4]))
    keep_picture(w, "column_least_width")
    drag(w, edge, HEADER_Y, [(edge + dx, HEADER_Y) for dx in (10, 20, 30)], 0.05)
    widened = wait_for(lambda: (lambda t: t["widths"][0] if t and t["widths"][0] != 40 else 0)(p.table()), 5, 0.2)
    c.check(widened == 70, "its separator is grabbed again and widens it by 30 pixels (%s)" % widened)
    text = p.saved()
    keys(w, "ctrl+alt+shift+q")
    c.check(p.stop(20) == 0, "the program quits with 0")
    c.require(stored_column_widths(text).get(0) == 70, "the saved file holds 70 (%s)" % stored_column_widths(text).get(0))
    f.write_config(text.replace("<tciw>\n70\n</tciw>", "<tciw>\n1\n</tciw>", 1))
    p = c.start(f)
    w = p.window()
    c.require(w is not None, "the program starts again")
    t = wait_for(lambda: (lambda t: t if t and t["widths"] else None)(p.table()), 15, 0.2)
    c.check(t is not None and t["widths"][0] == 40,
            "a stored width of 1 is shown as 40 (%s)" % (t["widths"][:1] if t else None))
    keys(w, "ctrl+alt+shift+q")
    c.check(p.stop(20) == 0, "the program started again quits with 0")


@case()
def small_screen(c):
    """On a 1024 x 768 screen under openbox, a stored table of 1900 x 1000 is shown cut to the screen
    and stays stored as it was; maximised, the table fills the window (no empty panel beside or
    below it)."""
    scr = screen(c, "1024x768")
    f = c.folder()
    f.write_config(state_text(active=True, extra=tag("mmi_ts", "1900 1000")))
    s = c.sender(range(1, 6))
    p = c.start(f, display=scr.display)
    w = p.window()
    c.require(w is not None, "the window appears on the 1024 x 768 screen")
    normal = wait_for(lambda: (lambda t, g: g if t and t["size"] and g else None)(p.table(), geometry(w)), 15, 0.2)
    c.require(normal is not None, "the table is shown (%s)" % (geometry(w),))
    shown = table_size(p)
    c.check(normal[0] <= 1024 and normal[1] <= 768 and shown[0] < 1900 and shown[1] < 1000,
            "the window and the table are cut to the screen (window %s, table %s)" % (normal, shown))
    around = (normal[0] - shown[0], normal[1] - shown[1])
    maximise(w, True)
    time.sleep(1)
    filled = wait_for(lambda: (lambda g: g if g and table_size(p) == (g[0] - around[0], g[1] - around[1]) else None)(
        geometry(w)), 10, 0.2)
    c.check(filled is not None, "maximised, the table fills the window (window %s, table %s)" %
            (geometry(w), table_size(p)))
    keep_picture(w, "maximised_1024x768", root=True)
    c.check(bool(wait_for(lambda: drawn_to_the_corners(w), 10, 0.2)), "the maximised window is drawn to its corners")
    keys(w, "ctrl+alt+shift+q")
    c.check(p.stop(20) == 0, "the program on the small screen quits with 0")
    c.check(stored_table_size(f.read_config()) == (1900, 1000),
            "the stored 1900 x 1000 stays as it was (%s)" % (stored_table_size(f.read_config()),))


# ---- running them --------------------------------------------------------------------------------
def only_loopback():
    """True when this process's network namespace holds loopback alone: nothing sent here reaches
    a real network."""
    return [name for _, name in socket.if_nameindex()] == ["lo"]


def on_alarm(signum, frame):
    raise case_timeout()


def main():
    names = [name for name, _, _ in CASES]
    parser = argparse.ArgumentParser(description="End-to-end checks of the built program (run by scripts/acceptance.sh).")
    parser.add_argument("--work", help="folder with the program's copy, its skin and icon")
    parser.add_argument("--case", action="append", default=[], metavar="NAME", help="run this case (repeatable)")
    parser.add_argument("--list", action="store_true", help="name the cases, in the order they run")
    args = parser.parse_args()
    unknown = [n for n in args.case if n not in names]
    if unknown:
        print("acceptance: no such case: %s (see --list)" % ", ".join(unknown), file=sys.stderr)
        return 2
    if args.list:
        print("\n".join(names))
        return 0
    if not args.work:
        parser.error("--work is needed")
    if not only_loopback():
        print("acceptance: refused: this network namespace has more than loopback; "
              "run scripts/acceptance.sh, which makes one of its own", file=sys.stderr)
        return 2
    work = os.path.abspath(args.work)
    chosen = [entry for entry in CASES if not args.case or entry[0] in args.case]
    fixtures = {kind.name: kind(work) for kind in FIXTURES}
    signal.signal(signal.SIGALRM, on_alarm)
    print("acceptance checks of zamo_fieldlink (display %s, network namespace)" % os.environ.get("DISPLAY"), flush=True)
    results = []
    try:
        for name, function, uses in chosen:
            # What the case does not use goes first: one program on the screen at a time.
            for other in fixtures.values():
                if other.name not in uses:
                    other.drop()
            print("case %s" % name, flush=True)
            c = case_run(name, work)
            began = time.time()
            result = "PASS"
            signal.alarm(CASE_LIMIT)
            try:
                for use in uses:
                    c.fixtures[use] = fixtures[use].get(c)
                function(c)
            except case_stopped:
                pass
            except case_skipped as why:
                c.note(str(why))
                result = "SKIP"
            except case_timeout:
                c.check(False, "the case ends within %d s" % CASE_LIMIT)
            except Exception:
                c.check(False, "the case runs to its end:\n" + traceback.format_exc())
            finally:
                signal.alarm(0)
                c.end()
            if c.failures:
                result = "FAIL"
            for use in uses:
                if c.failures or use in c.spent:
                    fixtures[use].drop()
            if c.failures and KEEP:
                # The program's logs of the case, for a look at what went wrong.
                for f in c.folders:
                    if os.path.isdir(f.logs):
                        shutil.copytree(f.logs, "%s_%s_logs/%s" % (KEEP, name, os.path.basename(f.path)),
                                        dirs_exist_ok=True)
            results.append((name, result, c.checks, len(c.failures), time.time() - began))
    finally:
        for other in fixtures.values():
            other.drop()
    failed = sum(r[3] for r in results)
    print()
    print("case\tresult\tchecks\tseconds")
    for name, result, checks, failures, seconds in results:
        print("%s\t%s\t%d%s\t%.1f" % (name, result, checks, " (%d failed)" % failures if failures else "", seconds))
    print("acceptance: %s" % ("all checks passed" if not failed else "%d checks failed" % failed), flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
