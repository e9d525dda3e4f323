#!/usr/bin/env python3
"""Runs cifsplit, the floor and the replay side by side on the same inputs and reports.

Usage: compare.py [--pin CPU] [--cli] [--no-replay] BUILD_DIR [MB ...]   (default sizes: 100 1000)
  --pin CPU     run every program under `taskset -c CPU`: all on one core
  --cli         give cifsplit the input as its argument (`cifsplit FILE`), not by the dialogue
  --no-replay   leave the replay out
Environment: BENCH_RUNS (timed runs of each program per size, default 5, at least 5).

For each size the input is built once (BUILD_DIR/in/<MB>.cif). One untimed run
of cifsplit goes to BUILD_DIR/kept, which the replay makes again in every one of
its runs; one untimed run of the floor follows, so that all read the input from
the page cache. Then the programs run in turn (the order rotates each round),
each in a fresh empty folder BUILD_DIR/out that is removed after the run. Wall
time is taken around /usr/bin/time -v, which gives the peak resident memory,
user and system time; the replay's wall time is its own timer's, which leaves
out its reading of the kept files.
"""

import argparse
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


def command(build, which, mb, cli):
    """The command line and the standard input of one program."""
    rel_input = f"../in/{mb}"
    if which == "cifsplit":
        if cli:
            return [os.path.join(build, "cifsplit"), rel_input + ".cif"], b""
        return [os.path.join(build, "cifsplit")], f"{rel_input}\n1\n0\n".encode()
    if which == "replay":
        return [os.path.join(build, "bench", "replay"), "../kept", rel_input + ".cif"], b""
    if which == "floor_rename":
        return [os.path.join(build, "bench", "floor"), "--rename", rel_input + ".cif"], b""
    return [os.path.join(build, "bench", "floor"), rel_input + ".cif"], b""


def run_once(build, which, mb, opts, folder="out", keep=False):
    out = os.path.join(build, folder)
    fresh_dir(out)
    os.sync()  # the last run's writeback does not land in this one
    report = os.path.join(build, "time.txt")
    cmd, answers = command(build, which, mb, opts.cli)
    pin = ["taskset", "-c", str(opts.pin)] if opts.pin is not None else []
    start = time.perf_counter()
    proc = subprocess.run(pin + ["/usr/bin/time", "-v", "-o", report] + cmd, cwd=out, input=answers,
                          stdout=subprocess.PIPE if which == "replay" else subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{which} failed at {mb} MB: {proc.stderr.decode(errors='replace')}")
    if which == "replay":
        wall = float(re.search(rb"timed ([\d.]+) s", proc.stdout).group(1))
    with open(report) as f:
        rss, user, system = elapsed_rss(f.read())
    files = len(os.listdir(out))
    if not keep:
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


def bench_size(build, mb, runs, opts):
    os.makedirs(os.path.join(build, "in"), exist_ok=True)
    path = os.path.join(build, "in", f"{mb}.cif")
    made = subprocess.run([sys.executable, os.path.join(HERE, "make_input.py"), str(mb), path],
                          check=True, capture_output=True, text=True).stdout.split()
    size, lines = int(made[0]), int(made[2])
    programs = ["cifsplit", "floor", "floor_rename"] + ([] if opts.no_replay else ["replay"])
    print(f"\n== {mb} MB input: {size} bytes, {lines} lines; {runs} runs each, in turn"
          + (f"; all pinned to CPU {opts.pin}" if opts.pin is not None else ""), flush=True)
    # Warm-up; cifsplit's output stays as the files that the replay makes again.
    run_once(build, "cifsplit", mb, opts, folder="kept", keep=True)
    for which in programs[1:]:
        run_once(build, which, mb, opts)
    results = {which: [] for which in programs}
    for i in range(runs):
        # The order rotates each round, so that none always follows another.
        shift = i % len(programs)
        for which in programs[shift:] + programs[:shift]:
            results[which].append(run_once(build, which, mb, opts))
    os.remove(path)
    shutil.rmtree(os.path.join(build, "kept"))
    stats = {w: summary(r) for w, r in results.items()}
    for which in programs:
        s = stats[which]
        print(f"  {which:8s} median {s['median_wall']:.3f} s (min {s['min_wall']:.3f}, max {s['max_wall']:.3f})"
              f"  {size / 1e6 / s['median_wall']:7.1f} MB/s  user {s['median_user']:.2f} s"
              f"  sys {s['median_sys']:.2f} s  peak RSS {s['peak_rss_kb']} KB  files {s['files']}")
        s["mb_per_s"] = size / 1e6 / s["median_wall"]
        s["walls"] = [r["wall"] for r in results[which]]
    # cifsplit writes each file under a hidden name and renames it once whole:
    # the floor that does the same is the one it is held to.
    ratio = stats["cifsplit"]["median_wall"] / stats["floor_rename"]["median_wall"]
    plain_ratio = stats["cifsplit"]["median_wall"] / stats["floor"]["median_wall"]
    # On one core the rules' time adds to the file system's: the target is looser there.
    target = 1.05 if opts.pin is not None else 1.0
    print(f"  ratio cifsplit/floor without renames {plain_ratio:.2f}; the renames' own cost: floor_rename/floor "
          f"{stats['floor_rename']['median_wall'] / stats['floor']['median_wall']:.2f}")
    print(f"  ratio cifsplit/floor_rename {ratio:.2f}  (target <= {target}: {'holds' if ratio <= target else 'MISSED'})"
          f"  cifsplit peak RSS {'<=' if stats['cifsplit']['peak_rss_kb'] <= 4096 else '>'} 4 MB", flush=True)
    result = {"mb": mb, "bytes": size, "lines": lines, "pinned_cpu": opts.pin, "ratio": ratio,
              "ratio_plain_floor": plain_ratio, **stats}
    if "replay" in stats:
        result["ratio_replay"] = stats["cifsplit"]["median_wall"] / stats["replay"]["median_wall"]
        print(f"  ratio cifsplit/replay {result['ratio_replay']:.2f}  (the replay makes cifsplit's own"
              f" {stats['replay']['files']} files again)", flush=True)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pin", type=int, metavar="CPU")
    parser.add_argument("--cli", action="store_true")
    parser.add_argument("--no-replay", action="store_true")
    parser.add_argument("build")
    parser.add_argument("sizes", nargs="*", type=int)
    opts = parser.parse_args()
    if opts.pin is not None and not shutil.which("taskset"):
        sys.exit("compare.py: --pin needs taskset (util-linux), which is not installed")
    build = os.path.abspath(opts.build)
    sizes = opts.sizes or [100, 1000]
    runs = max(5, int(os.environ.get("BENCH_RUNS", "5")))
    print(f"cores (nproc): {os.cpu_count()} online, {len(os.sched_getaffinity(0))} usable")
    all_results = [bench_size(build, mb, runs, opts) for mb in sizes]
    if len(all_results) > 1:
        base = all_results[0]
        for r in all_results[1:]:
            shown = [w for w in ("cifsplit", "floor", "floor_rename", "replay") if w in r]
            print(f"\nscaling {r['mb']} MB / {base['mb']} MB: "
                  + ", ".join(f"{w} {r[w]['median_wall'] / base[w]['median_wall']:.1f}x" for w in shown)
                  + f" (input {r['bytes'] / base['bytes']:.1f}x)")
    with open(os.path.join(build, "results.json"), "w") as f:
        json.dump(all_results, f, indent=1)


if __name__ == "__main__":
    main()
