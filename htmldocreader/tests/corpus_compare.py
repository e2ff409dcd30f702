#!/usr/bin/python3
"""Real documents: every HTML file of python3-doc parsed by one host process, checked against independent readers.
- visible text against `w3m -dump -T text/html`: word-sequence similarity per file and over the corpus (all words
  of all files); the corpus must reach 0.9, and each file below 0.85 is listed;
- no word of a script or style body (one w3m does not show either) reaches the visible text;
- URLs equal to those Python's html.parser finds in the URL attributes, decoded by the parser's URL rules;
- tag records (id and closing flag) equal to html.parser's tag stream restricted to the 34 table names.
Usage: corpus_compare.py HOST [DOC_ROOT]"""
import collections
import concurrent.futures
import difflib
import html.entities
import html.parser
import json
import os
import re
import subprocess
import sys
import tempfile

from ansi_code_page import ansi_char

TABLE = ["!--", "!", "a", "b", "base", "body", "center", "font", "form", "frame", "h1", "h2", "h3", "h4", "h5", "h6",
         "head", "html", "iframe", "img", "input", "marquee", "meta", "option", "script", "select", "span", "style",
         "table", "tbody", "title", "u", "area", "object"]
IDS = {name: i for i, name in enumerate(TABLE)}
URL_ATTRIBUTES = {"a": ["href"], "area": ["href"], "base": ["href"], "form": ["action"], "frame": ["src"],
                  "iframe": ["src"], "img": ["src", "lowsrc"], "input": ["src"], "object": ["data"]}
WORD = re.compile(r"\w+")


def code_point_utf8(value):
    if 130 <= value <= 159:
        return ansi_char(value).encode("utf-8")
    unit = value & 0xFFFF
    if unit == 0:
        return b""
    return ("\ufffd" if 0xD800 <= unit <= 0xDFFF else chr(unit)).encode("utf-8")


def decode_reference(text, i):
    """(bytes, used) for a reference or escape at text[i], or None: the parser's rules."""
    rest = text[i:]
    if len(rest) < 2:
        return None
    if rest[0] == "%":
        if len(rest) >= 3 and all(c in "0123456789abcdefABCDEF" for c in rest[1:3]):
            return code_point_utf8(int(rest[1:3], 16)), 3
        return None
    if rest[1] == ";":
        return None
    if rest[1] == "#":
        hexa = len(rest) >= 4 and rest[2] in "xX"
        digits = re.match(r"[0-9a-fA-F]*" if hexa else r"[0-9]*", rest[3 if hexa else 2:]).group(0)
        if not digits:
            return None
        used = (3 if hexa else 2) + len(digits)
        if used < len(rest) and rest[used] == ";":
            used += 1
        return code_point_utf8(int(digits, 16 if hexa else 10) & 0xFFFFFFFF), used
    name = re.match(r"[A-Za-z]{1,8}", rest[1:])
    if not name or len(name.group(0)) > 7:
        return None
    end = 1 + len(name.group(0))
    if end < len(rest) and rest[end] != ";":
        return None
    cp = {"nbsp": 32, "shy": 0}.get(name.group(0), html.entities.name2codepoint.get(name.group(0)))
    if cp is None:
        return None
    return code_point_utf8(cp), end + (1 if end < len(rest) else 0)


def decode_url(value):
    text = value.encode("utf-8", "surrogateescape").decode("latin-1")  # work on bytes, one char per byte
    for _ in range(16):
        text = text.lower() if text.isascii() else "".join(c.lower() if c < "\x80" else c for c in text)
        out, i, decoded = [], 0, False
        while i < len(text):
            got = decode_reference(text, i) if text[i] in "%&" else None
            if got is None:
                out.append(text[i])
                i += 1
            else:
                out.append(got[0][:1].decode("latin-1"))
                i += got[1]
                decoded = True
        text = "".join(out)
        if not decoded:
            break
    text = "".join(c.lower() if c < "\x80" else c for c in text)
    return text.encode("latin-1").decode("utf-8", "surrogateescape")


class Oracle(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.urls, self.hidden_words, self._raw = [], [], [], None

    def _open(self, tag, attrs):
        if tag in IDS:
            self.tags.append([IDS[tag], 0])
        values = dict(attrs)
        for name in URL_ATTRIBUTES.get(tag, []):
            if values.get(name):
                self.urls.append(decode_url(values[name]))

    def handle_starttag(self, tag, attrs):
        self._open(tag, attrs)
        if tag in ("script", "style"):
            self._raw = tag

    def handle_startendtag(self, tag, attrs):
        self._open(tag, attrs)

    def handle_endtag(self, tag):
        if tag in IDS:
            self.tags.append([IDS[tag], 1])
        if tag == self._raw:
            self._raw = None

    def handle_data(self, data):
        if self._raw:
            self.hidden_words.extend(WORD.findall(data))

    def handle_comment(self, data):
        self.tags.append([0, 0])

    def handle_decl(self, decl):
        self.tags.append([1, 0])

    def handle_pi(self, data):
        self.tags.append([1, 0])

    def unknown_decl(self, data):
        self.tags.append([1, 0])


def unique_urls(urls):
    seen, out = set(), []
    for url in urls:
        key = url.lower()
        if key not in seen:
            seen.add(key)
            out.append(url.replace("\r", "").replace("\n", ""))
    return out


def bag_similarity(a, b):
    """The similarity of two word lists as multisets, order ignored."""
    ca, cb = collections.Counter(a), collections.Counter(b)
    common = sum((ca & cb).values())
    return 2.0 * common / (len(a) + len(b)) if a or b else 1.0


def w3m_words(path):
    out = subprocess.run(["w3m", "-dump", "-T", "text/html", "-I", "UTF-8", "-O", "UTF-8", path],
                         capture_output=True, check=True).stdout
    return WORD.findall(out.decode("utf-8", "replace"))


def main():
    host = sys.argv[1]
    root = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/doc/python3-doc/html/"
    files = sorted(os.path.join(d, f) for d, _, names in os.walk(root, followlinks=True) for f in names
                   if f.endswith((".html", ".htm")))
    assert files, "no documents under " + root
    with tempfile.NamedTemporaryFile("w", delete=False) as listing:
        listing.write("\n".join(files) + "\n")
    try:
        out = subprocess.run([host, "--list", listing.name], capture_output=True, check=True).stdout
    finally:
        os.unlink(listing.name)
    results = {}
    for line in out.decode("utf-8").split("\n"):
        if line:
            r = json.loads(line)
            results[r["file"]] = r
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        theirs = dict(zip(files, pool.map(w3m_words, files)))

    ok, low, matched_words, total_words = True, [], 0, 0
    url_bad = tag_bad = script_bad = 0
    for path in files:
        r = results.get(path)
        if not r or not r["ok"] or r["timed_out"]:
            print("FAIL no results or timed out:", path)
            ok = False
            continue
        ours = WORD.findall(r["text"])
        matcher = difflib.SequenceMatcher(None, ours, theirs[path])
        matched = sum(block.size for block in matcher.get_matching_blocks())
        matched_words += matched
        total_words += len(ours) + len(theirs[path])
        ratio = matcher.ratio()
        print("similarity %.3f %s" % (ratio, os.path.relpath(path, root)))
        if ratio < 0.85:
            low.append((ratio, bag_similarity(ours, theirs[path]), path))
        oracle = Oracle()
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            oracle.feed(f.read())
        oracle.close()
        leaked = (set(oracle.hidden_words) - set(theirs[path])) & set(ours)
        if leaked:
            script_bad += 1
            print("FAIL script or style words in visible text:", path, sorted(leaked)[:10])
        expected_urls = unique_urls(oracle.urls)
        if r["urls"] != expected_urls:
            url_bad += 1
            diff = [u for u in expected_urls if u not in r["urls"]][:3] + ["|"] + \
                   [u for u in r["urls"] if u not in expected_urls][:3]
            print("FAIL urls:", path, len(r["urls"]), "vs", len(expected_urls), diff)
        tags = [t[:2] for t in r["tags"]]
        if tags != oracle.tags:
            tag_bad += 1
            at = next((i for i, (a, b) in enumerate(zip(tags, oracle.tags)) if a != b), min(len(tags), len(oracle.tags)))
            print("FAIL tags:", path, len(tags), "vs", len(oracle.tags), "first difference at", at,
                  tags[at:at + 3], oracle.tags[at:at + 3])
    corpus = 2.0 * matched_words / total_words if total_words else 1.0
    print("files %d, corpus similarity %.3f, files below 0.85: %d" % (len(files), corpus, len(low)))
    # The same words in another order: w3m lays table columns side by side, so the words of neighbouring cells
    # interleave line by line, while the parser keeps the document's order.
    for ratio, bag, path in sorted(low):
        cause = "table columns side by side in w3m (same words, other order)" if bag >= 0.9 else "UNEXPLAINED"
        print("  below 0.85: %.3f (words in any order %.3f) %s: %s" % (ratio, bag, path, cause))
        ok = ok and bag >= 0.9
    print("url mismatches %d, tag mismatches %d, script/style leaks %d" % (url_bad, tag_bad, script_bad))
    ok = ok and corpus >= 0.9 and url_bad == 0 and tag_bad == 0 and script_bad == 0
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
