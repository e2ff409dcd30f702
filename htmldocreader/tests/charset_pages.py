#!/usr/bin/python3
"""Charset pass: windows-1251, koi8-r and shift_jis pages that declare their charset in a meta tag, handed over as
a host does (the bytes read as Windows-1252 and written as UTF-8) with the charset flag set: the visible text must
equal iconv's decoding of the original bytes. Without the flag the text stays as handed over.
Usage: charset_pages.py HOST"""
import json
import os
import subprocess
import sys
import tempfile

from ansi_code_page import ansi_to_utf8

PAGES = [
    ("windows-1251", "CP1251", "Съешь же ещё этих мягких французских булок, да выпей чаю. Привет, мир!"),
    ("koi8-r", "KOI8-R", "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр! Ёлка и ёж."),
    ("shift_jis", "SHIFT_JIS", "日本語のテキストです。カタカナとひらがな、漢字も少し。"),
]


def visible(host, document, flag):
    with tempfile.NamedTemporaryFile("wb", suffix=".html", delete=False) as f:
        f.write(document)
        path = f.name
    try:
        args = [host, "--memory"] + (["--charset"] if flag else []) + [path]
        out = subprocess.run(args, check=True, capture_output=True).stdout
    finally:
        os.unlink(path)
    r = json.loads(out.decode("utf-8").split("\n")[0])
    assert r["ok"] and not r["timed_out"]
    return r["text"]


def main():
    host = sys.argv[1]
    ok = True
    for charset, iconv_name, text in PAGES:
        body = text.encode(charset)
        expected = subprocess.run(["iconv", "-f", iconv_name, "-t", "UTF-8"], input=body, check=True,
                                  capture_output=True).stdout.decode("utf-8")
        page = (b'<html><head><meta http-equiv="Content-Type" content="text/html; charset=' + charset.encode() +
                b'"><title>t</title></head><body><p>' + body + b"</p></body></html>")
        handed = ansi_to_utf8(page)
        got = visible(host, handed, True)
        want = "t\r\n" + expected + "\r\n"
        print(charset, "converted:", "ok" if got == want else "MISMATCH %r" % got)
        ok &= got == want
        unconverted = visible(host, handed, False)
        want_raw = "t\r\n" + ansi_to_utf8(body).decode("utf-8") + "\r\n"
        print(charset, "flag not set:", "ok" if unconverted == want_raw else "MISMATCH %r" % unconverted)
        ok &= unconverted == want_raw
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
