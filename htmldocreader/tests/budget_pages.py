#!/usr/bin/env python3
"""The time budget and reuse of one manager, through the dlopen host:
- with a 1 s limit, a page of 100,000 unclosed styled spans (followed by closing tags that match none of them, so
  the walk is long) returns within 1.5 s of CPU (see below), flagged as timed out, its visible text a prefix of the page's
  known text;
- one manager parses a page left inside an unclosed <script>, the host frees its results, and the next page comes
  out whole.
The CPU allowance is 1.5 s; a sanitized build may pass a larger one (its first pass alone is slower).
Usage: budget_pages.py HOST [ALLOWED_CPU_MS]"""
import json
import os
import subprocess
import sys
import tempfile


def run(host, pages, *options):
    paths = []
    try:
        for page in pages:
            with tempfile.NamedTemporaryFile("wb", suffix=".html", delete=False) as f:
                f.write(page.encode("utf-8"))
                paths.append(f.name)
        out = subprocess.run([host, *options, *paths], check=True, capture_output=True).stdout
    finally:
        for p in paths:
            os.unlink(p)
    return [json.loads(line) for line in out.decode("utf-8").split("\n") if line]


def main():
    host = sys.argv[1]
    allowed = float(sys.argv[2]) if len(sys.argv) > 2 else 1500
    ok = True
    spans = "".join('<span style="color:#00000%d">w%d ' % (i % 2 + 1, i) for i in range(100000))
    page = spans + "</i>" * 100000 + "end"
    known = "".join("w%d " % i for i in range(100000)) + "end"
    [r] = run(host, [page], "--set", "MaxThreadTime=20")  # 10 % of 20 s / 200: 1 s
    print("spans: timed out %d, cpu %.0f ms, wall %.0f ms, parse time %d ms, text %d bytes" %
          (r["timed_out"], r["cpu_ms"], r["wall_ms"], r["time_ms"], r["text_length"]))
    if r["wall_ms"] > allowed:
        print("note: wall time above 1.5 s on a loaded machine; the budget is CPU time")
    ok &= r["ok"] and r["timed_out"] == 1 and r["cpu_ms"] <= allowed
    ok &= known.startswith(r["text"]) and len(r["text"]) > 0
    print("prefix of the known text:", known.startswith(r["text"]))

    first, second = run(host, ["<p>a</p><script>var x = 1; document.write('<b>');", "<p>whole page</p><b>b</b>"])
    print("reuse: first %r, second %r" % (first["text"], second["text"]))
    ok &= first["text"] == "a\r\n" and second["text"] == "whole page\r\nb"
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
