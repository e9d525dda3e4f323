#!/usr/bin/env python3
"""Runs cifsplit and the floor side by side on the same inputs and reports.

Usage: compare.py BUILD_DIR [MB ...]      (default sizes: 100 1000)
Environment: BENCH_RUNS (timed runs of each program per size, default 5, at least 5).

For each size the input is built once (BUILD_DIR/in/<MB>.cif), then the two
programs run alternately, each in a fresh empty folder BUILD_DIR/out that is
removed after the run. One untimed run of each comes first, so that both read
the input from the page cache. Wall time is taken around /usr/bin/time -v,
which gives the peak resident memory, user and system time.
"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def elapsed_rss(report):
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
    user = float(re.search(r"User time \(seconds\): ([\d.]+)", report).group(1))
    system = float(re.search(r"System time \(seconds\): ([\d.]+)", report).group(1))
    return rss, user, system


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def run_once(build, which, mb):
    out = os.path.join(build, "out")
    fresh_dir(out)
    os.sync()  # the last run's writeback does not land in this one
    report = os.path.join(build, "time.txt")
    rel_input = f"../in/{mb}"
    if which == "cifsplit":
        cmd = [os.path.join(build, "cifsplit")]
        answers = f"{rel_input}\n1\n0\n".encode()
    else:
        cmd = [os.path.join(build, "bench", "floor"), rel_input + ".cif"]
        answers = b""
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-v", "-o", report] + cmd, cwd=out, input=answers,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{which} failed at {mb} MB: {proc.stderr.decode(errors='replace')}")
    with open(report) as f:
        rss, user, system = elapsed_rss(f.read())
    files = len(os.listdir(out))
    shutil.rmtree(out)
    return {"wall": wall, "rss_kb": rss, "user": user, "sys": system, "files": files}


def summary(runs):
    return {
        "median_wall": statistics.median(r["wall"] for r in runs),
        "min_wall": min(r["wall"] for r in runs),
        "max_wall": max(r["wall"] for r in runs),
        "median_user": statistics.median(r["user"] for r in runs),
        "median_sys": statistics.median(r["sys"] for r in runs),
        "peak_rss_kb": max(r["rss_kb"] for r in runs),
        "files": runs[-1]["files"],
    }


def bench_size(build, mb, runs):
    os.makedirs(os.path.join(build, "in"), exist_ok=True)
    path = os.path.join(build, "in", f"{mb}.cif")
    made = subprocess.run([sys.executable, os.path.join(HERE, "make_input.py"), str(mb), path],
                          check=True, capture_output=True, text=True).stdout.split()
    size, lines = int(made[0]), int(made[2])
    print(f"\n== {mb} MB input: {size} bytes, {lines} lines; {runs} runs each, alternating", flush=True)
    for which in ("cifsplit", "floor"):
        run_once(build, which, mb)  # warm-up
    results = {"cifsplit": [], "floor": []}
    for i in range(runs):
        # The order swaps each round, so that neither always follows the other.
        order = ("cifsplit", "floor") if i % 2 == 0 else ("floor", "cifsplit")
        for which in order:
            results[which].append(run_once(build, which, mb))
    os.remove(path)
    stats = {w: summary(r) for w, r in results.items()}
    for which in ("cifsplit", "floor"):
        s = stats[which]
        print(f"  {which:8s} median {s['median_wall']:.3f} s (min {s['min_wall']:.3f}, max {s['max_wall']:.3f})"
              f"  {size / 1e6 / s['median_wall']:7.1f} MB/s  user {s['median_user']:.2f} s"
              f"  sys {s['median_sys']:.2f} s  peak RSS {s['peak_rss_kb']} KB  files {s['files']}")
        s["mb_per_s"] = size / 1e6 / s["median_wall"]
        s["walls"] = [r["wall"] for r in results[which]]
    ratio = stats["cifsplit"]["median_wall"] / stats["floor"]["median_wall"]
    print(f"  ratio cifsplit/floor {ratio:.2f}  (target <= 1.0: {'holds' if ratio <= 1.0 else 'MISSED'})"
          f"  cifsplit peak RSS {'<=' if stats['cifsplit']['peak_rss_kb'] <= 4096 else '>'} 4 MB", flush=True)
    return {"mb": mb, "bytes": size, "lines": lines, "ratio": ratio, **stats}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [100, 1000]
    runs = max(5, int(os.environ.get("BENCH_RUNS", "5")))
    print(f"cores (nproc): {os.cpu_count()} online, {len(os.sched_getaffinity(0))} usable")
    all_results = [bench_size(build, mb, runs) for mb in sizes]
    if len(all_results) > 1:
        base = all_results[0]
        for r in all_results[1:]:
            print(f"\nscaling {r['mb']} MB / {base['mb']} MB:"
                  f" cifsplit {r['cifsplit']['median_wall'] / base['cifsplit']['median_wall']:.1f}x,"
                  f" floor {r['floor']['median_wall'] / base['floor']['median_wall']:.1f}x"
                  f" (input {r['bytes'] / base['bytes']:.1f}x)")
    with open(os.path.join(build, "results.json"), "w") as f:
        json.dump(all_results, f, indent=1)


if __name__ == "__main__":
    main()
