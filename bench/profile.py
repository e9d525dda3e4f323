#!/usr/bin/env python3
"""Where cifsplit's time goes, next to the floor's.

Usage: profile.py BUILD_DIR PROF_BUILD_DIR SOURCE_DIR [CALLGRIND_MB [PERF_MB]]
(defaults 10 and 100). PROF_BUILD_DIR holds the same Release programs built with
-g, whose line tables let callgrind charge inlined rules to their own sources.

1. callgrind (user-space instructions only) over a CALLGRIND_MB input and one of
   half that size: instructions per input line of both programs (the slope
   between the two, so start-up falls out), and cifsplit's self cost by source
   file and its hottest source lines over the larger.
2. perf with the cpu-clock software event over a PERF_MB input, when perf can
   record here: the share of user code and of the read, write, openat (file
   creation) and close system calls, kernel time included.
"""

import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

SYSCALLS = [
    ("read (input)", "ksys_read"),
    ("write (output)", "ksys_write"),
    ("openat (create files)", "__x64_sys_openat"),
    ("close", "__x64_sys_close"),
]


def make_input(build, mb):
    os.makedirs(os.path.join(build, "in"), exist_ok=True)
    path = os.path.join(build, "in", f"{mb}.cif")
    made = subprocess.run([sys.executable, os.path.join(HERE, "make_input.py"), str(mb), path],
                          check=True, capture_output=True, text=True).stdout.split()
    return path, int(made[2])


def command(bins, which, mb):
    if which == "cifsplit":
        return [os.path.join(bins, "cifsplit")], f"../in/{mb}\n1\n0\n".encode()
    return [os.path.join(bins, "bench", "floor"), f"../in/{mb}.cif"], b""


def in_fresh_dir(build, prefix, which, mb, bins=None):
    out = os.path.join(build, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    cmd, answers = command(bins or build, which, mb)
    subprocess.run(prefix + cmd, cwd=out, input=answers, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(out)


def self_costs(data):
    """Self instructions by source file and by source line, from a callgrind file
    written with --compress-strings=no --compress-pos=no; the file of inlined code
    counts, so the rules show even where the compiler has inlined them."""
    by_file, by_line = {}, {}
    fl = fi = ""
    skip_next = False
    with open(data, errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line:
                continue
            if line[0].isdigit():
                if skip_next:  # the inclusive cost of a call, not this function's own
                    skip_next = False
                    continue
                pos, *events = line.split()
                ir = int(events[0]) if events else 0
                src = fi or fl
                by_file[src] = by_file.get(src, 0) + ir
                by_line[(src, int(pos))] = by_line.get((src, int(pos)), 0) + ir
            elif line.startswith("fl="):
                fl, fi = line[3:], ""
            elif line.startswith(("fi=", "fe=")):
                fi = line[3:]
            elif line.startswith("fn="):
                fi = ""
            elif line.startswith("calls="):
                skip_next = True
    return by_file, by_line


def source_text(path, number):
    try:
        with open(path, errors="replace") as f:
            for i, text in enumerate(f, 1):
                if i == number:
                    return text.strip()[:70]
    except OSError:
        pass
    return ""


def run_callgrind(build, prof_build, which, mb, data):
    in_fresh_dir(build, ["valgrind", "--tool=callgrind", "--compress-strings=no",
                         "--compress-pos=no", f"--callgrind-out-file={data}"],
                 which, mb, prof_build)
    return self_costs(data)


def callgrind(build, prof_build, src, mb):
    # The cost of a line is the slope between two sizes: start-up and the
    # dialogue fall out of it.
    half = max(mb // 2, 1)
    half_path, half_lines = make_input(build, half)
    path, lines = make_input(build, mb)
    print(f"\n== callgrind over {mb} MB ({lines} input lines) and {half} MB ({half_lines}); "
          "user-space instructions")
    for which in ("cifsplit", "floor"):
        data = os.path.join(build, f"callgrind.{which}.out")
        half_total = sum(run_callgrind(build, prof_build, which, half, data)[0].values())
        by_file, by_line = run_callgrind(build, prof_build, which, mb, data)
        total = sum(by_file.values())
        slope = (total - half_total) / (lines - half_lines) if lines != half_lines else total / lines
        print(f"  {which:8s} {total:,} instructions, {slope:.0f} per input line "
              f"(the slope; {total / lines:.0f} with start-up)")
        if which != "cifsplit":
            continue
        print("    self cost by source file (inlined code counted where it is written):")
        for name, cost in sorted(by_file.items(), key=lambda kv: -kv[1])[:12]:
            shown = os.path.relpath(name, src) if name.startswith(src) else name
            if shown == "???":  # no line table: name the functions instead
                continue
            print(f"    {cost / lines:8.1f}/line {100 * cost / total:5.1f}%  {shown}")
        print("    hottest source lines:")
        for (name, number), cost in sorted(by_line.items(), key=lambda kv: -kv[1])[:15]:
            if not name.startswith(src):
                continue
            print(f"    {cost / lines:8.1f}/line {100 * cost / total:5.1f}%  "
                  f"{os.path.relpath(name, src)}:{number}  {source_text(name, number)}")
    os.remove(path)
    if half_path != path:
        os.remove(half_path)


def perf_works():
    try:
        probe = subprocess.run(["perf", "record", "-e", "cpu-clock", "-o", "/dev/null", "true"],
                               capture_output=True)
        return probe.returncode == 0
    except FileNotFoundError:
        return False


def perf(build, mb):
    if not perf_works():
        print("\n(perf cannot record here: no breakdown with kernel time)")
        return
    path, _ = make_input(build, mb)
    print(f"\n== perf (cpu-clock, user and kernel) over {mb} MB: share of samples")
    for which in ("cifsplit", "floor"):
        data = os.path.join(build, f"perf.{which}.data")
        in_fresh_dir(build, ["perf", "record", "-q", "-e", "cpu-clock", "-F", "10000", "-g", "-o", data],
                     which, mb)
        report = subprocess.run(["perf", "report", "-i", data, "--children", "--sort", "sym",
                                 "--stdio", "-g", "none"], capture_output=True, text=True).stdout
        user = 0.0
        shares = {}
        for m in re.finditer(r"^\s+([\d.]+)%\s+([\d.]+)%\s+\[(.)\] (.+?)\s*$", report, re.M):
            children, self_share, space, sym = float(m.group(1)), float(m.group(2)), m.group(3), m.group(4)
            if space == ".":
                user += self_share
            shares.setdefault(sym, children)
        parts = [f"user code {user:.1f}%"]
        parts += [f"{label} {shares.get(sym, 0.0):.1f}%" for label, sym in SYSCALLS]
        print(f"  {which:8s} " + ", ".join(parts))
        if which == "cifsplit":
            top = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "sym",
                                  "--stdio", "-g", "none"], capture_output=True, text=True).stdout
            rows = re.findall(r"^\s+([\d.]+)%\s+(\[.\] .+?)\s*$", top, re.M)[:12]
            print("    hottest symbols (self): " + "; ".join(f"{s} {p}%" for p, s in rows))
    os.remove(path)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    prof_build = os.path.abspath(sys.argv[2])
    src = os.path.abspath(sys.argv[3]) + os.sep
    callgrind(build, prof_build, src, int(sys.argv[4]) if len(sys.argv) > 4 else 10)
    perf(build, int(sys.argv[5]) if len(sys.argv) > 5 else 100)


if __name__ == "__main__":
    main()
