#!/usr/bin/env python3
"""Benchmark: visible text of every .html/.htm file under /usr/share/doc, by `w3m -dump -T text/html` (one process
per file, as a filter would run it) and by our dlopen host (one process, one manager for all files), in the same
run; then the same on the largest file alone (one process each, best of three). Prints MB/s of each, the ratio
(ours / w3m) and the number of documents our parser flagged as timed out (must be 0).
Usage: html_text_bench.py [HOST] [ROOT]   (HOST: the release build's htmldocreader/htmlhost)"""
import json
import os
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


def timed(args, **kw):
    start = time.perf_counter()
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)
    return time.perf_counter() - start, done


def w3m_seconds(files):
    total = 0.0
    for path in files:
        seconds, _ = timed(["w3m", "-dump", "-T", "text/html", path])
        total += seconds
    return total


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
    print("%s: %d bytes; w3m %.2f s = %.1f MB/s; ours %.3f s = %.1f MB/s; ratio %.1f; time-outs %d; failures %d" %
          (label, size, w3m, mb / w3m, mine, mb / mine, w3m / mine, timeouts, failed))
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
    w3m = min(w3m_seconds([largest]) for _ in range(3))
    runs = [ours(host, [largest]) for _ in range(3)]
    best = min(runs)
    ok &= report("largest (%s)" % largest, os.path.getsize(largest), w3m, *best)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
