#!/usr/bin/env python3
"""Joins the benchmark outputs of scripts/bench.sh into one results file.

Reads <dir>/{input,render,host}.json (Google Benchmark, median aggregates),
<dir>/stroke-{gl,software}-<n>.json (the stroke benchmark as built on GL and
on the software path, run in turn, one repetition a run) with the render
thread's log lines in <dir>/stroke-{gl,software}.log, and <dir>/java.json
(KelvoBenchmark), computes each ratio against its reference from the same
run, adds the machine, the GL renderer and the date, writes the results file
and prints a summary table.
"""
import datetime
import json
import os
import re
import statistics
import subprocess
import sys


def lscpu():
    info = {}
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True, check=True).stdout.splitlines():
            key, _, value = line.partition(":")
            info[key.strip()] = value.strip()
    except (OSError, subprocess.CalledProcessError):
        pass
    return {"model": info.get("Model name", "unknown"), "cpus": os.cpu_count(),
            "architecture": info.get("Architecture", "unknown")}


def medians(path):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"]).split("/")[0]
        out[name] = b
    return out, data.get("context", {})


def stroke_runs(folder, path):
    """Per run (in order), each benchmark's entry keyed by its full name."""
    runs = []
    n = 1
    while os.path.exists(os.path.join(folder, "stroke-%s-%d.json" % (path, n))):
        with open(os.path.join(folder, "stroke-%s-%d.json" % (path, n))) as f:
            data = json.load(f)
        runs.append({b["name"]: b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"})
        n += 1
    if not runs:
        sys.exit("no %s/stroke-%s-1.json" % (folder, path))
    return runs


def microseconds(b):
    return b["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]


def gl_renderer(log_path):
    """What the stand-in render thread says it runs on, from its log line."""
    try:
        with open(log_path) as f:
            for line in f:
                m = re.search(r"render thread [^:]*: (OpenGL ES .*)$", line.rstrip("\n"))
                if m:
                    return m.group(1)
    except OSError:
        pass
    return None


def main():
    folder, result_path, command = sys.argv[1], sys.argv[2], sys.argv[3]
    rows = []

    def row(group, name, value, unit, reference_name, reference_value, ratio, target, met):
        rows.append({"group": group, "name": name, "value": value, "unit": unit, "reference": reference_name,
                     "reference_value": reference_value, "ratio": ratio, "target": target, "met": met})

    inp, context = medians(os.path.join(folder, "input.json"))
    for name, ref, label in (("BM_KalmanTransformPenEvent", "BM_KalmanReference", "PenKalmanFilter::transformPenEvent"),
                             ("BM_BeautifierOnTouchGetResult", "BM_BeautifierReference",
                              "PointBeautifier::OnTouch + GetResult"),
                             ("BM_BeautifierOnTouchGetResult", "BM_BeautifierReferenceWithLog",
                              "PointBeautifier::OnTouch + GetResult (reference logs too)")):
        m, r = inp[name]["cpu_time"], inp[ref]["cpu_time"]
        ratio = m / r
        row("input", label + " per move event (8 historical)", m, "ns CPU", ref, r, ratio, "<= 3x", ratio <= 3.0)
    for name, label in (("BM_KalmanTransformPenEvent", "Kalman filtered samples per second"),
                        ("BM_BeautifierOnTouchGetResult", "beautifier samples per second")):
        ips = inp[name]["items_per_second"]
        target = ">= 2M/s" if "Kalman" in name else None
        row("input", label, ips, "samples/s (CPU)", None, None, None, target, ips >= 2e6 if target else None)

    ren, _ = medians(os.path.join(folder, "render.json"))
    ours, ref = ren["BM_RenderThreadThroughput"]["items_per_second"], ren["BM_LockFreeThroughput"]["items_per_second"]
    row("render", "tasks posted and run per second", ours, "tasks/s", "lock-free queue hand-off", ref, ours / ref,
        ">= 0.5x", ours / ref >= 0.5)
    for key in ("median_us", "p99_us"):
        o, r = ren["BM_RenderThreadIdleDelay"][key], ren["BM_LockFreeIdleDelay"][key]
        row("render", "PostTask to run() delay, idle thread, " + key.replace("_us", ""), o, "us",
            "lock-free queue hand-off", r, o / r, None, None)

    host, _ = medians(os.path.join(folder, "host.json"))
    o, r = host["BM_RegistryGetPenRemovePen"]["cpu_time"], host["BM_RawDlopenCreateDelete"]["cpu_time"]
    row("host", "GetPen + RemovePen (Marker3, no queue)", o, "ns CPU", "dlopen+dlsym+createPenInst+delete+dlclose", r,
        o / r, "<= 1.5x", o / r <= 1.5)
    o, r = host["BM_PenCanvasHit"]["cpu_time"], host["BM_MapLookupReference"]["cpu_time"]
    row("host", "PenGLDataManager::GetPenCanvas on a hit", o, "ns CPU", "std::map lookup of the same key", r, o / r,
        None, None)

    for name, label in (("BM_IsLivePen", "PenManagerST::IsLivePen (the bridge's handle check)"),
                        ("BM_CriticalSectionEnterLeave", "CriticalSection Enter + Leave (its lock)")):
        row("host", label, host[name]["cpu_time"], "ns CPU", None, None, None, None, None)

    # The same binary built twice, GL against the software path, in wall time
    # (the drawing is on the render thread): medians over the runs, and the
    # median of the ratios of the runs made one after the other.
    gl, sw = stroke_runs(folder, "gl"), stroke_runs(folder, "software")
    renderer = gl_renderer(os.path.join(folder, "stroke-gl.log"))
    software_renderer = gl_renderer(os.path.join(folder, "stroke-software.log"))
    inked = {}
    for bench, what in (("BM_StrokePerEvent", "InkPen Draw of one event + render thread drawing it "
                                              "(signature.trace), %s canvas"),
                        ("BM_StrokeReadback", "pen-up ReadPixels of the whole %s canvas")):
        for size in ("800/400", "1080/1920"):
            label = size.replace("/", "x")
            name = "%s/%s/real_time" % (bench, size)
            o = [microseconds(run[name]) for run in gl]
            r = [microseconds(run[name]) for run in sw]
            row("stroke", what % label, statistics.median(o), "us (GL)", "software path", statistics.median(r),
                statistics.median([a / b for a, b in zip(o, r)]), None, None)
            if bench == "BM_StrokeReadback":
                inked[label] = {"gl": gl[-1][name].get("inked_pixels"), "software": sw[-1][name].get("inked_pixels")}

    with open(os.path.join(folder, "java.json")) as f:
        java = json.load(f)
    for j in java["results"]:
        t = j["target_max_ratio"]
        row("java", j["name"], j["ns_per_call"], "ns", "native_empty", j["reference_ns_per_call"], j["ratio"],
            None if t is None else "<= %gx" % t, j["met"])

    result = {
        "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "command": command,
        "machine": lscpu(),
        "benchmark_library": context.get("library_build_type"),
        "jvm": java.get("jvm"),
        "gl_renderer": renderer,
        "stroke": {"pen": "InkPen, size 7 px, colour #1E4FC8", "trace": "traces/signature.trace",
                   "trace_events": gl[0]["BM_StrokePerEvent/800/400/real_time"].get("trace_events"),
                   "runs": {"gl": len(gl), "software": len(sw)},
                   "gl_build": "build/bench (KELVO_STANDIN_GL=ON)",
                   "software_build": "build/bench-software (KELVO_STANDIN_GL=OFF)",
                   "software_build_logged_gl": software_renderer,
                   "inked_pixels_after_the_trace": inked},
        "note": "medians over repetitions; native ratios from CPU time (render thread and stroke: wall time); "
                "stroke: GL and software runs in turn, the ratio the median of the pairs' ratios; "
                "library log sent to /dev/null (stroke runs: through a filter keeping the render thread's lines)",
        "results": rows,
    }
    with open(result_path, "w") as f:
        json.dump(result, f, indent=2)
        f.write("\n")

    m = result["machine"]
    print("machine: %s, %s CPUs; date: %s" % (m["model"], m["cpus"], result["date"]))
    print("stroke on GL: %s; software path: memory pixels" % (renderer or "no GL renderer logged"))
    if renderer is None:
        print("warning: the GL build's render thread logged no OpenGL ES context (%s)"
              % os.path.join(folder, "stroke-gl.log"))
    if software_renderer is not None:
        print("warning: the software build's render thread logged a GL context: " + software_renderer)
    for label, counts in inked.items():
        if counts["gl"] != counts["software"]:
            print("warning: after the trace the %s canvases differ in inked pixels: GL %s, software %s"
                  % (label, counts["gl"], counts["software"]))

    def fmt(v):
        if v is None:
            return "-"
        if v >= 1e5:
            return "%.3gM" % (v / 1e6)
        return "%.4g" % v

    print("| what | measured | reference | ratio | target | met |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        ratio = "-" if r["ratio"] is None else "%.2f" % r["ratio"]
        met = "-" if r["met"] is None else ("yes" if r["met"] else "no")
        ref = "-" if r["reference"] is None else "%s %s" % (fmt(r["reference_value"]), r["reference"])
        print("| %s | %s %s | %s | %s | %s | %s |" % (r["name"], fmt(r["value"]), r["unit"], ref, ratio,
                                                     r["target"] or "-", met))
    print("results: " + result_path)


if __name__ == "__main__":
    main()
