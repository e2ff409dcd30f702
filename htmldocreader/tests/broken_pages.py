#!/usr/bin/python3
"""Broken HTML from a seeded generator, parsed by the host (run it built with ASan and UBSan: any fault aborts
the host and fails this test). Each page must come back with results, within its budget (1 s for each of the
two passes, so about 2.5 s of CPU with the set-up; three times that is taken as a parse the budget did not stop),
and texts of at most the page's size plus one byte.
Kinds: misnested tag soup, 10^5-deep tags, unterminated comments, quotes and attributes, NUL bytes and invalid
UTF-8, a 1 MB "%2525..." URL, 20,000 <area>s before 1 MB of text, unbalanced BiDi marks.
Usage: broken_pages.py HOST [SEED]"""
import json
import os
import random
import subprocess
import sys
import tempfile

NAMES = ["a", "b", "p", "div", "span", "font", "table", "tr", "td", "select", "option", "script", "style", "title",
         "area", "object", "body", "br", "hr", "img", "h1", "li", "ul", "marquee", "x-y", "!--", "!", "?x"]
R, P = "\u202e", "\u202c"


def soup(rng, n):
    parts = []
    for _ in range(n):
        k = rng.random()
        name = rng.choice(NAMES)
        if k < 0.3:
            parts.append("<%s%s>" % (name, rng.choice(["", " style='color:#fff'", " bgcolor=black", " class=x",
                                                       " href=%41&amp;", " style='font-size:4px'", " color=white"])))
        elif k < 0.5:
            parts.append("</%s>" % name)
        elif k < 0.6:
            parts.append(rng.choice(["<!--", "-->", "<", ">", "&", "&#", "&#x", "&amp", "'", '"', "=", "/"]))
        else:
            parts.append(rng.choice(["text ", "w&nbsp;x ", "\u00e9\u4e2d ", R + "ab", P, "&#150;", "\n"]))
    return "".join(parts).encode("utf-8")


def pages(rng):
    yield "misnested", soup(rng, 20000)
    yield "deep", (b"<div><span style='color:#010101'><b>" * 34000) + b"deep text" + b"</b></span></div>" * 10
    yield "comments", b"".join(b"<!-- open %d <b>x</b> " % i for i in range(5000))
    yield "quotes", b"".join(b"<a href=\"x%d <p title='y>" % i for i in range(5000)) + b"tail"
    yield "attributes", b"<img " + b" a=b c" * 100000 + b" =" * 1000
    noise = bytearray(rng.randrange(256) for _ in range(200000))
    yield "bytes", bytes(noise) + b"<b>\x00\x00</b>\xff\xfe\xc3(\xe2\x80<p>\xf0\x9f"
    yield "nul", b"a\x00b<b\x00r>c\x00<p cl\x00ass=x>\x00" * 10000
    yield "url", b'<a href="%' + b"25" * 500000 + b'41">link</a><img src="&#x25;' + b"25" * 100000 + b'41">'
    yield "areas", b"<area href=x>" * 20000 + b"lorem ipsum " * 87382
    bidi = "".join(rng.choice([R, P, R + R, P + P, "ab", "\u0436\u0437", "<b>", "</b>", "&#8238;", "\x00"])
                   for _ in range(50000))
    yield "bidi", bidi.encode("utf-8")


def main():
    host = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 19
    rng = random.Random(seed)
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        listed = []
        for kind, data in pages(rng):
            path = os.path.join(folder, kind + ".html")
            with open(path, "wb") as f:
                f.write(data)
            listed.append((kind, path, len(data)))
        for memory in ([], ["--memory"], ["--memory", "--charset"]):
            args = [host, "--summary", "--set", "MaxThreadTime=20", *memory] + [p for _, p, _ in listed]
            done = subprocess.run(args, capture_output=True)
            if done.returncode != 0:
                print("FAIL host exited with", done.returncode, done.stderr.decode("utf-8", "replace")[-3000:])
                sys.exit(1)
            lines = [json.loads(line) for line in done.stdout.decode("utf-8").split("\n") if line]
            for (kind, _, size), r in zip(listed, lines):
                # The budget must stop the parse; how fast the stopped parse ran is not the point, and sanitizers
                # on a loaded machine stretch the same work past 2.5 s of CPU: three times that marks a runaway.
                good = r["ok"] and r["cpu_ms"] <= 3 * 2500 and r["hidden_length"] <= size + 1
                good &= r["text_length"] <= (size + 1 if "--charset" not in memory else 3 * size + 1)
                print("%-10s %-18s %8d bytes: timed out %d, cpu %6.0f ms, text %d, hidden %d %s" %
                      (kind, " ".join(memory) or "file", size, r["timed_out"], r["cpu_ms"], r["text_length"],
                       r["hidden_length"], "" if good else "FAIL"))
                ok &= good
            ok &= len(lines) == len(listed)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
