#!/usr/bin/python3
"""Benchmark: visible text of every .html/.htm file under /usr/share/doc, by `w3m -dump -T text/html` (one process
per file, as a filter would run it) and by our dlopen host (one process, one manager for all files), in the same
run; then the same on the largest file alone (one process each, best of three). Prints MB/s of each, the ratio
(ours / w3m) of wall-clock time and of CPU time (user and system; the figure that holds on a loaded machine) and the
number of documents our parser flagged as timed out (must be 0).
Usage: html_text_bench.py [HOST] [ROOT]   (HOST: the release build's htmldocreader/htmlhost)"""
import json
import os
import resource
import subprocess
import sys
import tempfile
import time


def documents(root):
    seen, files = set(), []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith((".html", ".htm")) and os.path.isfile(path):
                real = os.path.realpath(path)
                if real not in seen:
                    seen.add(real)
                    files.append(path)
    return sorted(files)


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(args, **kw):
    """Wall-clock and CPU seconds of one child process, and its result."""
    start, cpu = time.perf_counter(), children_cpu()
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)
    return (time.perf_counter() - start, children_cpu() - cpu), done


def w3m_seconds(files):
    wall = cpu = 0.0
    for path in files:
        (w, c), _ = timed(["w3m", "-dump", "-T", "text/html", path])
        wall += w
        cpu += c
    return wall, cpu


def ours(host, files):
    with tempfile.NamedTemporaryFile("w", delete=False) as listing:
        listing.write("\n".join(files) + "\n")
    try:
        seconds, done = timed([host, "--summary", "--list", listing.name])
    finally:
        os.unlink(listing.name)
    lines = [json.loads(line) for line in done.stdout.decode("utf-8").split("\n") if line]
    failed = sum(1 for r in lines if not r["ok"]) + (len(files) - len(lines))
    timeouts = sum(1 for r in lines if r.get("timed_out"))
    return seconds, timeouts, failed


def report(label, size, w3m, mine, timeouts, failed):
    mb = size / 1e6
    print("%s: %d bytes; w3m %.2f s = %.1f MB/s (CPU %.2f s); ours %.3f s = %.1f MB/s (CPU %.3f s); ratio %.1f, "
          "CPU ratio %.1f; time-outs %d; failures %d" %
          (label, size, w3m[0], mb / w3m[0], w3m[1], mine[0], mb / mine[0], mine[1], w3m[0] / mine[0],
           w3m[1] / mine[1], timeouts, failed))
    return timeouts == 0 and failed == 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    host = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "../../build/release/htmldocreader/htmlhost")
    root = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/doc"
    files = documents(root)
    size = sum(os.path.getsize(p) for p in files)
    print("documents: %d, %.1f MB" % (len(files), size / 1e6))
    ok = report("all documents", size, w3m_seconds(files), *ours(host, files))
    largest = max(files, key=os.path.getsize)
    # Rounds alternate the two readers, so a change in the machine's load falls on both; the best of each counts.
    w3m_runs, runs = [], []
    for _ in range(3):
        w3m_runs.append(w3m_seconds([largest]))
        runs.append(ours(host, [largest]))
    w3m = (min(r[0] for r in w3m_runs), min(r[1] for r in w3m_runs))
    mine = (min(r[0][0] for r in runs), min(r[0][1] for r in runs))
    ok &= report("largest (%s)" % largest, os.path.getsize(largest), w3m, mine, max(r[1] for r in runs),
                 max(r[2] for r in runs))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
