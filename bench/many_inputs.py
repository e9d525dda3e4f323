#!/usr/bin/env python3
"""One run over many small inputs given by --files0-from, against floor_many.

Usage: bench/many_inputs.py [--runs R] [--file NAME.cif] [--program CIFSPLIT] BUILD_DIR N [N ...]

Makes N inputs in BUILD_DIR/many_inputs/in (named from the run's folder,
../in/N.cif; each one data block of a corpus
file, default Cottone.cif: 8 blocks of 8.5 to 12.7 KB, in turn), a list of their
paths each ended by a NUL, then times R alternating runs of each, in a fresh
empty folder each: `cifsplit --files0-from LIST` and `floor_many LIST`.
Prints the median wall time, its spread (lowest to highest), the ratio of the
medians, and cifsplit's peak RSS against the list's own bytes. The inputs
are removed afterwards. --program times another build of cifsplit (by
default BUILD_DIR/cifsplit) against the same floor.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time


def make_inputs(corpus_file, folder, count):
    text = open(corpus_file, 'rb').read()
    starts = [m.start() for m in re.finditer(rb'(?m)^data_', text)]
    blocks = [text[s:(starts[i + 1] if i + 1 < len(starts) else len(text))] for i, s in enumerate(starts)]
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        with open(os.path.join(folder, f'{i}.cif'), 'wb') as f:
            f.write(blocks[i % len(blocks)])
        paths.append(f'../in/{i}.cif')  # from the run's folder: a short list, as a user's would be
    return paths, sum(len(blocks[i % len(blocks)]) for i in range(count))


def timed(argv, cwd):
    """Wall seconds and peak RSS in KiB of one run, the RSS by /usr/bin/time
    (a fork of this script would count the script's own pages)."""
    start = time.monotonic()
    run = subprocess.run(['/usr/bin/time', '-f', '%M', *argv], cwd=cwd, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.monotonic() - start
    if run.returncode != 0:
        sys.exit(f'many_inputs: {argv[0]} failed in {cwd}: {run.stderr}')
    return elapsed, int(run.stderr.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--file', default='Cottone.cif')
    parser.add_argument('--program')
    parser.add_argument('build')
    parser.add_argument('counts', type=int, nargs='+')
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    corpus = os.environ.get('CIFSPLIT_CORPUS_DIR',
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'shared', 'corpus'))
    work = os.path.join(build, 'many_inputs')
    for count in options.counts:
        shutil.rmtree(work, ignore_errors=True)
        paths, input_bytes = make_inputs(os.path.join(corpus, options.file), os.path.join(work, 'in'), count)
        listing = os.path.join(work, 'list0')
        with open(listing, 'wb') as f:
            f.write(b''.join(p.encode() + b'\0' for p in paths))
        list_bytes = os.path.getsize(listing)
        commands = {
            'cifsplit': [os.path.abspath(options.program or os.path.join(build, 'cifsplit')), '--files0-from', listing],
            'floor_many': [os.path.join(build, 'bench', 'floor_many'), listing],
        }
        times = {name: [] for name in commands}
        rss = {name: [] for name in commands}
        out = os.path.join(work, 'out')
        subprocess.run(['sync'], check=True)
        for run in range(options.runs + 1):  # the first round warms the caches, untimed
            order = list(commands) if run % 2 == 0 else list(reversed(commands))
            for name in order:
                shutil.rmtree(out, ignore_errors=True)
                os.mkdir(out)
                elapsed, peak = timed(commands[name], out)
                made = len(os.listdir(out))
                if run > 0:
                    times[name].append(elapsed)
                    rss[name].append(peak)
        shutil.rmtree(out, ignore_errors=True)
        print(f'== {count} inputs ({input_bytes} bytes, {made} files made), list {list_bytes} bytes, '
              f'{options.runs} alternating runs each')
        for name in commands:
            t = times[name]
            print(f'  {name:10s} median {statistics.median(t):.3f} s  ({min(t):.3f} to {max(t):.3f})  '
                  f'peak RSS {max(rss[name]) / 1024:.2f} MiB')
        ratio = statistics.median(times['cifsplit']) / statistics.median(times['floor_many'])
        beyond = max(rss['cifsplit']) * 1024 - list_bytes
        print(f'  ratio of medians {ratio:.3f}; cifsplit peak beyond the list {beyond / 2**20:.2f} MiB')
    shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
