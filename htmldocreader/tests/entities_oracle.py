#!/usr/bin/python3
"""Character references in visible text against Python's html.entities: every HTML 4.01 entity name (those of at
most 7 letters decode to the UTF-8 of their code point, "nbsp" to a space and "shy" to nothing; the others stay
literal) and every numeric reference &#N; for N up to 70,000 (the low 16 bits, 130-159 read as Windows-1252,
surrogates as U+FFFD, 0 as nothing). Usage: entities_oracle.py HOST"""
import html.entities
import json
import os
import subprocess
import sys
import tempfile

from ansi_code_page import ansi_char

WHITE = "\t\n\v\f\r "
MARKS = "\u202e\u202c"  # removed from visible text with the spans they open or close


def expected_numeric(n):
    if 130 <= n <= 159:
        ch = ansi_char(n)
    else:
        unit = n & 0xFFFF
        if unit == 0:
            return ""
        ch = "\ufffd" if 0xD800 <= unit <= 0xDFFF else chr(unit)
    if ch in WHITE:
        return " "
    if ch in MARKS:
        return ""
    return ch


def expected_named(name, codepoint):
    if not name.isalpha() or len(name) > 7:
        return "&" + name + ";"
    if name == "nbsp":
        return " "
    if name == "shy":
        return ""
    return chr(codepoint)


def visible_lines(host, document):
    with tempfile.NamedTemporaryFile("wb", suffix=".html", delete=False) as f:
        f.write(document.encode("ascii"))
        path = f.name
    try:
        out = subprocess.run([host, path], check=True, capture_output=True).stdout
    finally:
        os.unlink(path)
    result = json.loads(out.decode("utf-8").split("\n")[0])
    assert result["ok"] and not result["timed_out"], result.get("timed_out")
    return result["text"].split("\r\n")


def check(host, cases, render, label):
    document = "".join("X" + render(key) + "Y<br>" for key, _ in cases)
    lines = visible_lines(host, document)
    failures = []
    for (key, want), line in zip(cases, lines):
        if line != "X" + want + "Y":
            failures.append((key, ascii(want), ascii(line)))
    if len(lines) < len(cases):
        failures.append(("missing lines", len(cases), len(lines)))
    for failure in failures[:20]:
        print(label, "mismatch:", *failure)
    print(label + ":", len(cases), "cases,", len(failures), "mismatches")
    return not failures


def main():
    host = sys.argv[1]
    names = sorted(html.entities.name2codepoint.items())
    assert len(names) == 252
    named = [(name, expected_named(name, cp)) for name, cp in names]
    literal = [name for name, want in named if want == "&" + name + ";"]
    print("names that stay literal:", " ".join(literal))
    ok = len(literal) == 8
    ok &= check(host, named, lambda name: "&" + name + ";", "named")
    numeric = [(n, expected_numeric(n)) for n in range(0, 70001)]
    ok &= check(host, numeric, lambda n: "&#%d;" % n, "decimal")
    hexadecimal = [(n, expected_numeric(n)) for n in range(0, 70001, 7)]
    ok &= check(host, hexadecimal, lambda n: "&#x%X;" % n, "hexadecimal")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
