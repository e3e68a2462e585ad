#!/usr/bin/env python3
"""Joins the benchmark outputs of scripts/bench.sh into one results file.

Reads <dir>/{input,render,host}.json (Google Benchmark, median aggregates)
and <dir>/java.json (KelvoBenchmark), computes each ratio against its
reference from the same run, adds the machine and the date, writes the
results file and prints a summary table.
"""
import datetime
import json
import os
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
        "note": "medians over repetitions; native ratios from CPU time (render thread: wall time); "
                "library log sent to /dev/null",
        "results": rows,
    }
    with open(result_path, "w") as f:
        json.dump(result, f, indent=2)
        f.write("\n")

    m = result["machine"]
    print("machine: %s, %s CPUs; date: %s" % (m["model"], m["cpus"], result["date"]))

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
