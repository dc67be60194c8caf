#!/usr/bin/env python3
"""Prints the standing of the benchmark comparisons from Google Benchmark JSON output.

Comparisons are named "compare/<topic>/ours/<args>" and "compare/<topic>/peer_<who>/<args>".
For every peer the table gives both rates (items per second of thread CPU time, the best of the
repetitions) and the ratio ours / peer: above 1 ours is faster. The best repetition of each side
is the one least disturbed by other work on the machine; the ratio of the medians is shown beside
it. Goals, where there is one, are checked against the ratio of the best repetitions. The end-to-end benchmarks ("end_to_end/...") are listed with their counters.

Frame comparisons are named "compare_frame/<topic>/ours/<args>" (or "ours_<how>" for ours drawn another
way) and "compare_frame/<topic>/peer_<who>/<args>"
(real time per frame, and the counter "process_cpu_ms_per_frame"). For them the table gives the medians
of each side's repetitions and the ratio of the medians ours / peer for the time per frame and for the
process CPU time per frame: below 1 ours is cheaper. Their goals are upper bounds of those ratios.

usage: report.py RESULT.json [RESULT.json ...]
"""
import json
import re
import statistics
import sys

# (topic, peer) -> least ratio ours / peer asked for.
GOALS = {
    ("parse_merge", "pugixml_parse_only"): 1.5,
    ("log_writer", "spdlog_file_sink"): 1.0,
}

# (topic, peer) -> greatest ratio ours / peer of the medians allowed, for the time per frame and the
# process CPU time per frame.
FRAME_GOALS = {
    ("panel_table", "imgui"): 1.0,
}

NAME = re.compile(r"^compare/(?P<topic>[^/]+)/(?P<side>ours|peer_[^/]+)(?P<args>(/[^/]+)*?)"
                  r"(/repeats:\d+)?(/real_time)?$")


def load(paths):
    runs = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        # The machine's load (1-minute average) as the run began, kept with each of its results.
        load_avg = data.get("context", {}).get("load_avg") or [None]
        for run in data.get("benchmarks", []):
            run["_load"] = load_avg[0]
            runs.append(run)
    return runs


def load_range(runs):
    """The machine's 1-minute load over some runs, as "a-b" (or "-")."""
    loads = [r["_load"] for r in runs if r.get("_load") is not None]
    if not loads:
        return "-"
    return f"{min(loads):.1f}" if max(loads) - min(loads) < 0.05 else f"{min(loads):.1f}-{max(loads):.1f}"


def rate(run):
    return run.get("items_per_second")


def fmt_rate(r):
    if r is None:
        return "-"
    for unit, scale in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if r >= scale:
            return f"{r / scale:.2f}{unit}/s"
    return f"{r:.1f}/s"


def grouped(runs, name, add):
    """The runs named after `name`, by (topic, args) and side: add(sides, side, run) files each
    run that ran into its key's sides; the errors are noted apart, (topic, args) -> side -> text."""
    table = {}
    errors = {}
    for run in runs:
        if run.get("run_type", "iteration") != "iteration":
            continue
        m = name.match(run.get("run_name", run["name"]))
        if not m:
            continue
        key = (m["topic"], m["args"].lstrip("/"))
        if run.get("error_occurred"):
            errors.setdefault(key, {})[m["side"]] = run.get("error_message", "error")
            continue
        add(table.setdefault(key, {}), m["side"], run)
    # Keys whose runs all went unfiled stay out, as if they had not run.
    return {k: v for k, v in table.items() if v}, errors


def natural_key(k):
    return [k[0]] + [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", k[1])]


def print_rows(rows):
    widths = [max(len(str(r[i])) for r in rows) for i in range(len(rows[0]))]
    for i, r in enumerate(rows):
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))


def comparisons(runs):
    # (topic, args) -> side -> list of rates; errors noted apart.
    def add(sides, side, run):
        r = rate(run)
        if r:
            sides.setdefault(side, []).append(r)
    return grouped(runs, NAME, add)


def print_comparisons(runs):
    table, errors = comparisons(runs)
    keys = sorted(set(table) | set(errors), key=natural_key)
    if not keys:
        print("no comparisons ran")
        return True
    rows = [("topic", "arguments", "peer", "ours", "peer rate", "ours/peer", "(medians)", "goal", "")]
    all_met = True
    for key in keys:
        sides = table.get(key, {})
        errs = errors.get(key, {})
        peers = sorted({s for s in list(sides) + list(errs) if s != "ours"})
        ours = sides.get("ours")
        for peer in peers:
            who = peer[len("peer_"):]
            goal = GOALS.get((key[0], who))
            theirs = sides.get(peer)
            if "ours" in errs or peer in errs or not ours or not theirs:
                why = errs.get("ours") or errs.get(peer) or "missing"
                rows.append((key[0], key[1], who, "-", "-", "error", "", f">= {goal}" if goal else "", why))
                if goal:
                    all_met = False
                continue
            o = max(ours)
            p = max(theirs)
            ratio = o / p
            median_ratio = statistics.median(ours) / statistics.median(theirs)
            verdict = ""
            if goal is not None:
                met = ratio >= goal
                all_met = all_met and met
                verdict = "met" if met else "NOT MET"
            rows.append((key[0], key[1], who, fmt_rate(o), fmt_rate(p), f"{ratio:.2f}", f"{median_ratio:.2f}",
                         f">= {goal}" if goal is not None else "", verdict))
    print_rows(rows)
    return all_met


FRAME_NAME = re.compile(r"^compare_frame/(?P<topic>[^/]+)/(?P<side>ours(_[a-z_]+)?|peer_[^/]+)(?P<args>(/[^/]+)*?)"
                        r"(/iterations:\d+)?(/repeats:\d+)?(/real_time)?$")

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def frame_comparisons(runs):
    # (topic, args) -> side -> {"time": [ms per frame], "cpu": [ms per frame], "runs": [...]};
    # errors noted apart.
    def add(sides, side, run):
        entry = sides.setdefault(side, {"time": [], "cpu": [], "runs": []})
        entry["runs"].append(run)
        entry["time"].append(run["real_time"] * UNIT_MS.get(run.get("time_unit", "ns"), 1e-6))
        if "process_cpu_ms_per_frame" in run:
            entry["cpu"].append(run["process_cpu_ms_per_frame"])
    return grouped(runs, FRAME_NAME, add)


def print_frame_comparisons(runs):
    table, errors = frame_comparisons(runs)
    keys = sorted(set(table) | set(errors), key=natural_key)
    if not keys:
        return True
    print()
    rows = [("topic", "arguments", "ours", "peer", "ours ms/frame", "peer ms/frame", "ours/peer time",
             "ours CPU ms/frame", "peer CPU ms/frame", "ours/peer CPU", "goal", "", "load")]
    all_met = True
    for key in keys:
        sides = table.get(key, {})
        errs = errors.get(key, {})
        names = set(sides) | set(errs)
        peers = sorted(s for s in names if s.startswith("peer_"))
        # Every way of ours (a side "ours_<how>" is ours drawn another way) beside every peer.
        for side, peer in [(o, p) for o in sorted(s for s in names if s.startswith("ours")) for p in peers]:
            who = peer[len("peer_"):]
            how = side[len("ours_"):] if side != "ours" else "frame"
            goal = FRAME_GOALS.get((key[0], who))
            goal_text = f"<= {goal}" if goal is not None else ""
            ours = sides.get(side)
            theirs = sides.get(peer)
            if side in errs or peer in errs or not ours or not theirs:
                why = errs.get(side) or errs.get(peer) or "missing"
                rows.append((key[0], key[1], how, who, "-", "-", "error", "-", "-", "error", goal_text, why, "-"))
                all_met = all_met and (goal is None or key[1].endswith("live:1"))
                continue
            med = statistics.median
            ot, pt = med(ours["time"]), med(theirs["time"])
            oc = med(ours["cpu"]) if ours["cpu"] else None
            pc = med(theirs["cpu"]) if theirs["cpu"] else None
            time_ratio = ot / pt
            cpu_ratio = oc / pc if oc is not None and pc else None
            verdict = ""
            if goal is not None:
                met = time_ratio <= goal and cpu_ratio is not None and cpu_ratio <= goal
                # The live workload's goal is shown, not enforced (yet).
                enforced = not key[1].endswith("live:1")
                all_met = all_met and (met or not enforced)
                verdict = "met" if met else "NOT MET" if enforced else "NOT MET (not enforced)"
            rows.append((key[0], key[1], how, who, f"{ot:.2f}", f"{pt:.2f}", f"{time_ratio:.2f}",
                         f"{oc:.2f}" if oc is not None else "-", f"{pc:.2f}" if pc is not None else "-",
                         f"{cpu_ratio:.2f}" if cpu_ratio is not None else "-", goal_text, verdict,
                         load_range(ours["runs"] + theirs["runs"])))
    print_rows(rows)
    print("frames: medians of the alternating repetitions of each side; ours/peer below 1 is cheaper for ours;")
    print("ours 'frame': a whole frame drawn every time; 'program': the program's frame pass, which draws")
    print("only around the cells a refresh changed; live:0 moves only the ages ('Last Seen') between frames,")
    print("live:1 every value column of every device (a live system; its goal is not enforced)")
    return all_met


OWN_NAME = re.compile(r"^compare_own/(?P<topic>[^/]+)/(?P<side>ours(_[a-z_]+)?|peer_[^/]+)(?P<args>(/[^/]+)*?)"
                      r"(/iterations:\d+)?(/repeats:\d+)?(/real_time)?$")

# (topic, peer, workload) -> greatest ratio of the medians ours / peer of the toolkits' own work
# per frame: with every visible value changing at most ImGui's, with only the ages changing far
# below it (a quarter).
OWN_GOALS = {
    ("panel_table", "imgui", "live:1"): 1.0,
    ("panel_table", "imgui", "live:0"): 0.25,
}
# A pass that draws only what changed never costs more than a whole frame.
PASS_GOAL = 1.0


def own_work(runs):
    # (topic, args) -> side -> list of runs; errors noted apart.
    def add(sides, side, run):
        if "own_cpu_ms_per_frame" in run:
            sides.setdefault(side, []).append(run)
    return grouped(runs, OWN_NAME, add)


def print_own_work(runs):
    """The toolkits' own frame work without the GL driver: ours (the program's pass and a whole
    frame) against ImGui's, ratio of the medians of alternating runs. Goals shown, not enforced."""
    table, errors = own_work(runs)
    keys = sorted(set(table) | set(errors), key=natural_key)
    if not keys:
        return
    print()
    rows = [("own work", "arguments", "ours", "ours CPU ms/frame", "ImGui CPU ms/frame", "ours/ImGui", "goal", "",
             "load")]
    med = statistics.median
    for key in keys:
        sides = table.get(key, {})
        errs = errors.get(key, {})
        workload = key[1].split("/")[-1]
        peer = sides.get("peer_imgui")
        for side in ("ours_program", "ours"):
            how = "program" if side == "ours_program" else "frame"
            goal = OWN_GOALS.get((key[0], "imgui", workload)) if side == "ours_program" else None
            goal_text = f"<= {goal}" if goal is not None else ""
            ours = sides.get(side)
            if side in errs or "peer_imgui" in errs or not ours or not peer:
                why = errs.get(side) or errs.get("peer_imgui") or "missing"
                rows.append((key[0], key[1], how, "-", "-", "error", goal_text, why, "-"))
                continue
            o = med(r["own_cpu_ms_per_frame"] for r in ours)
            p = med(r["own_cpu_ms_per_frame"] for r in peer)
            ratio = o / p if p else float("inf")
            verdict = ("met" if ratio <= goal else "NOT MET") if goal is not None else ""
            rows.append((key[0], key[1], how, f"{o:.3f}", f"{p:.3f}", f"{ratio:.2f}", goal_text,
                         verdict + (" (not enforced)" if goal is not None else ""), load_range(ours + peer)))
    print_rows(rows)
    print("own work: the main thread's CPU time for each toolkit's own work of a frame, without the GL driver")
    print("(ours run with GALLIUM_NOOP=1): ours from the refresh through the frame pass that builds the vertex")
    print("ranges of what changed ('program') or a whole frame ('frame'), ImGui's from NewFrame through Render;")
    print("medians of alternating runs, one process each; load: the machine's 1-minute load as the runs began")

    # The program's pass against a whole frame, in own work and in whole frames with the driver.
    print()
    frames, _ = frame_comparisons(runs)
    rows = [("pass vs whole frame", "arguments", "own work: pass/frame", "with GL: pass/frame (time)",
             "with GL: pass/frame (CPU)", "goal", "", "load")]
    for key in sorted(set(table) | set(frames), key=natural_key):
        own = table.get(key, {})
        ratios = []
        texts = []
        if own.get("ours_program") and own.get("ours"):
            r = med(x["own_cpu_ms_per_frame"] for x in own["ours_program"]) / med(
                x["own_cpu_ms_per_frame"] for x in own["ours"])
            ratios.append(r)
            texts.append(f"{r:.2f}")
        else:
            texts.append("-")
        whole = frames.get(key, {})
        if whole.get("ours_program") and whole.get("ours"):
            rt = med(whole["ours_program"]["time"]) / med(whole["ours"]["time"])
            ratios.append(rt)
            texts.append(f"{rt:.2f}")
            if whole["ours_program"]["cpu"] and whole["ours"]["cpu"]:
                rc = med(whole["ours_program"]["cpu"]) / med(whole["ours"]["cpu"])
                ratios.append(rc)
                texts.append(f"{rc:.2f}")
            else:
                texts.append("-")
        else:
            texts += ["-", "-"]
        if not ratios:
            continue
        verdict = "met" if max(ratios) <= PASS_GOAL else "NOT MET"
        loads = own.get("ours_program", []) + own.get("ours", []) + whole.get("ours_program", {}).get("runs", []) + \
            whole.get("ours", {}).get("runs", [])
        rows.append((key[0], key[1], *texts, f"<= {PASS_GOAL}", verdict + " (not enforced)", load_range(loads)))
    print_rows(rows)
    print("pass vs whole frame: the program's frame pass (drawing only around what changed) over a whole frame,")
    print("ratio of medians; at most 1 everywhere")


E2E_COUNTERS = [
    ("datagrams_sent_per_s", "sent/s", "{:.0f}"),
    ("lost_datagrams", "lost", "{:.0f}"),
    ("kernel_drops", "kernel drops", "{:.0f}"),
    ("kernel_drops_run", "kernel drops (whole run)", "{:.0f}"),
    ("kernel_drops_fill", "kernel drops while the table fills", "{:.0f}"),
    ("fill_ms", "table filled after ms", "{:.0f}"),
    ("tx_cycles_per_s", "tx cycles/s", "{:.1f}"),
    ("rx_cycles_per_s", "rx cycles/s", "{:.1f}"),
    ("latency_first_ms_mean", "latency first ms (mean)", "{:.1f}"),
    ("latency_last_ms_mean", "latency last ms (mean)", "{:.1f}"),
    ("latency_last_ms_max", "latency last ms (max)", "{:.1f}"),
    ("tx_cpu_percent", "tx CPU %", "{:.0f}"),
    ("rx_cpu_percent", "rx CPU %", "{:.0f}"),
    ("feeder_cpu_percent", "feeder CPU %", "{:.0f}"),
    ("panel_cpu_percent", "panel CPU %", "{:.0f}"),
    ("rx_lock_wait_ms_max", "rx mutex wait ms (max)", "{:.2f}"),
    ("tx_lock_wait_ms_max", "tx mutex wait ms (max)", "{:.2f}"),
    ("lock_probes", "mutex probes (each side)", "{:.0f}"),
    ("rx_lock_waits_over_5ms", "rx mutex waits over 5 ms", "{:.0f}"),
    ("tx_lock_waits_over_5ms", "tx mutex waits over 5 ms", "{:.0f}"),
    ("probe_oversleep_ms_max", "probe 0.5-ms sleep late ms (max)", "{:.2f}"),
    ("probe_oversleeps_over_5ms", "probe sleeps late over 5 ms", "{:.0f}"),
    ("panel_copy_ms_mean", "panel copy ms (mean)", "{:.2f}"),
    ("panel_copy_ms_max", "panel copy ms (max)", "{:.2f}"),
    ("tx_devices_mib", "tx devices MiB", "{:.1f}"),
    ("rx_devices_mib", "rx devices MiB", "{:.1f}"),
    ("peak_resident_mib", "peak resident MiB", "{:.0f}"),
]


def print_end_to_end(runs):
    cases = [r for r in runs if r["name"].startswith("end_to_end/") and r.get("run_type", "iteration") == "iteration"]
    if not cases:
        return True
    print()
    ok = True
    for c in cases:
        if c.get("error_occurred"):
            print(f"{c['name']}: skipped: {c.get('error_message', '')}")
            ok = False
    cases = [c for c in cases if not c.get("error_occurred")]
    if not cases:
        return ok
    rows = [["end to end"] + [re.sub(r"^end_to_end/", "", c["name"]).replace("/iterations:1", "")
                              .replace("/real_time", "") for c in cases]]
    for key, label, f in E2E_COUNTERS:
        rows.append([label] + [f.format(c[key]) if key in c else "-" for c in cases])
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for i, r in enumerate(rows):
        print("  ".join(c.ljust(w) if j == 0 else c.rjust(w) for j, (c, w) in enumerate(zip(r, widths))))
        if i == 0:
            print("  ".join("-" * w for w in widths))
    for c in cases:
        if c.get("lost_datagrams", 0) != 0:
            ok = False
    # The receiver of unchanging devices: a light load, and nothing lost
    # while its table fills.
    for c in cases:
        if not c["name"].startswith("end_to_end/unchanging/"):
            continue
        cpu = c.get("rx_cpu_percent", float("nan"))
        drops = c.get("kernel_drops_fill", float("nan"))
        met = cpu <= 30 and drops == 0
        print(f"goal (unchanging, {c['name'].split('/')[2]}): rx CPU <= 30 % and no kernel drop while the table "
              f"fills: {cpu:.0f} %, {drops:.0f} drops: {'met' if met else 'NOT met'}")
        ok = ok and met
    return ok


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    runs = load(argv[1:])
    met = print_comparisons(runs)
    met = print_frame_comparisons(runs) and met
    print_own_work(runs)
    lossless = print_end_to_end(runs)
    print()
    print("ratios: ours / peer in items per second of thread CPU time, best repetition of each side "
          "(medians in brackets); above 1 ours is faster")
    return 0 if met and lossless else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
