#!/usr/bin/python3
"""The time budget and reuse of one manager, through the dlopen host:
- with a 1 s limit, a page of 100,000 unclosed styled spans (followed by closing tags that match none of them, so
  the walk is long) returns within 1.5 s of CPU (see below), flagged as timed out, its visible text a prefix of the page's
  known text;
- one manager parses a page left inside an unclosed <script>, the host frees its results, and the next page comes
  out whole;
- 800 KB of CSS "background:" words, in a style attribute and in a style block, are read whole within 1.5 times a
  2 s limit (the last colour word, black, hides the black text);
- 50,000 comments that no "-->" closes (each ends at its '>') are read whole within a 2 s limit: the search for
  "-->" is not repeated for each of them;
- a 20 MB style attribute is read in bounded memory (the host's peak resident size stays within a few times the
  document's size), whole or, where the build is too slow for that, stopped within 1.5 times the default limit.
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
        lines, _ = run_measured(host, paths, *options)
    finally:
        for p in paths:
            os.unlink(p)
    return lines


def run_measured(host, paths, *options):
    """The host's lines and its peak resident size in MB (which starts from this script's own size)."""
    child = subprocess.Popen([host, *options, *paths], stdout=subprocess.PIPE)
    out = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, host)
    return [json.loads(line) for line in out.decode("utf-8").split("\n") if line], usage.ru_maxrss / 1024


def css_pages(host):
    ok = True
    words = "white " * (800000 // 6)
    pages = {"attribute": "<p style='background: %sblack'>secret</p>" % words,
             "style block": "<style>p { background: %sblack }</style><p>secret</p>" % words}
    for name, page in pages.items():
        [r] = run(host, [page], "--set", "MaxThreadTime=40")  # 10 % of 40 s / 200: 2 s
        print("css %s: %d bytes, timed out %d, cpu %.0f ms, hidden %r" %
              (name, len(page), r["timed_out"], r["cpu_ms"], r["hidden"]))
        ok &= r["ok"] and r["timed_out"] == 0 and r["cpu_ms"] <= 1.5 * 2000
        ok &= r["hidden"] == "secret" and r["text"] == " \r\n"
    return ok


def unclosed_comments(host):
    count = 50000
    [r] = run(host, ["a<!-- b>" * count + "end"], "--set", "MaxThreadTime=40")  # 2 s
    print("unclosed comments: timed out %d, cpu %.0f ms, tags %d" % (r["timed_out"], r["cpu_ms"], r["tag_counter"]))
    return r["ok"] and r["timed_out"] == 0 and r["text"] == "a" * count + "end" and r["tag_counter"] == count


def long_attribute(host):
    # Written in pieces, so that this script stays small and the host's peak is its own.
    with tempfile.TemporaryDirectory() as folder:
        empty, page = os.path.join(folder, "empty.html"), os.path.join(folder, "long.html")
        with open(empty, "w") as f:
            f.write("<p>x</p>")
        with open(page, "w") as f:
            f.write("<p style='background: ")
            for _ in range(10):
                f.write("red " * 500000)
            f.write("'>x</p>")
        _, baseline = run_measured(host, [empty])
        [r], peak = run_measured(host, [page])
        size = os.path.getsize(page) / 1e6
    print("20 MB style attribute: timed out %d, cpu %.0f ms, peak %.0f MB (empty page %.0f MB)" %
          (r["timed_out"], r["cpu_ms"], peak, baseline))
    # The document, the texts sized to it, the attribute's value and the tag's raw text: about five copies. An
    # unoptimised sanitized build may not finish within the default 9 s; then it stops in time, flagged.
    whole = r["timed_out"] == 0 and r["text"] == "x\r\n"
    stopped = r["timed_out"] == 1 and r["cpu_ms"] <= 1.5 * 9000
    return r["ok"] and (whole or stopped) and peak - baseline <= 8 * size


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

    ok &= css_pages(host)
    ok &= unclosed_comments(host)
    ok &= long_attribute(host)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
