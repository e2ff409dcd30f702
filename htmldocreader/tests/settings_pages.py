#!/usr/bin/python3
"""Settings a host fills in PelkConfig, through the dlopen host (each run is a new process, as the BiDi switch is
read once per process): "NoBidiHtml" starting with '1' leaves override marks and zero bytes in the visible text,
anything else lets the pass undo them; "ColorNearness" changes what counts as hidden; the host's end offset stops
text runs. Usage: settings_pages.py HOST"""
import json
import os
import subprocess
import sys
import tempfile

R, P = "\u202e", "\u202c"


def visible(host, page, *options):
    with tempfile.NamedTemporaryFile("wb", suffix=".html", delete=False) as f:
        f.write(page.encode("utf-8"))
        path = f.name
    try:
        out = subprocess.run([host, *options, path], check=True, capture_output=True).stdout
    finally:
        os.unlink(path)
    r = json.loads(out.decode("utf-8").split("\n")[0])
    return r["text"], r["hidden"]


def main():
    host = sys.argv[1]
    page = "a" + R + "\u0436\u0437x" + P + "b<b>c\x00d"
    cases = [
        ((), "ax\u0437\u0436bc"),
        (("--set", "NoBidiHtml=0"), "ax\u0437\u0436bc"),
        (("--set", "NoBidiHtml=1"), "a" + R + "\u0436\u0437x" + P + "bc\x00d"),
        (("--set", "NoBidiHtml=10"), "a" + R + "\u0436\u0437x" + P + "bc\x00d"),
    ]
    ok = True
    for options, want in cases:
        got, _ = visible(host, page, *options)
        print(" ".join(options) or "(no settings)", "ok" if got == want else "MISMATCH %r" % got)
        ok &= got == want
    near = "<font color=#f0f0f0>a</font><font color=#fefefe>b</font>"
    for nearness, text, hidden in (("32", "  ", "ab"), ("0", "ab", ""), ("15", "a ", "b"), ("-1", "ab", "")):
        got = visible(host, near, "--set", "ColorNearness=" + nearness)
        print("ColorNearness", nearness, "ok" if got == (text, hidden) else "MISMATCH %r" % (got,))
        ok &= got == (text, hidden)
    got, _ = visible(host, "one<b>two<b>three", "--end-offset", "8")
    print("end offset", "ok" if got == "onetwo" else "MISMATCH %r" % got)
    ok &= got == "onetwo"
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
