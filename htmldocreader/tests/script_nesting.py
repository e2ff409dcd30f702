#!/usr/bin/python3
"""Scripts, styles and comments nested in each other, from a seeded generator: the words the host shows as visible
text must be, in order, the words Python's html.parser gives as data outside script and style (its comments are
not data). A script ends at its closing tag whatever comment it holds, so a sender cannot hide the body behind
"<script><!--</script>-->". Generated documents keep to what html.parser and browsers read alike: every
document ends with a closing style, script and comment, and none holds "--" with blanks before a '>' (html.parser
ends a comment there, browsers do not).
Usage: script_nesting.py HOST [SEED COUNT]"""
import html.parser
import json
import os
import random
import re
import subprocess
import sys
import tempfile

WORD = re.compile(r"\b[vh]\d+\b")
DIVERGENT = re.compile(r"--\s+>|--!>")
# The document ends every open style, script and comment; the last word is visible in every reading.
TAIL = " </style> </script> --> vend"

FIXED = [
    "<html><body><script><!--</script>--> v1 BUY NOW v2</body></html>",
    "<script><!-- h1 </SCRIPT> v1 <!-- h2 --> v2",
    "<style><!-- h1 </style> v1 --> v2",
    "<script>var s = '<!--'; h1</script> v1 <b>v2</b> <!-- h2 --> v3",
    "<script><!-- if (a > b) h1 </script> v1",
    "<script><!-- h1 <script> h2 </script> v1 </script> v2",
    "<!-- h1 <script> h2 --> v1 <script> h3 </script> v2",
]


def script_piece(rng, words):
    return rng.choice([
        lambda: "h%d" % next(words), lambda: "<!--", lambda: "-->", lambda: "<!-- h%d -->" % next(words),
        lambda: "<b>", lambda: "</b>", lambda: "<style>", lambda: "</style>", lambda: "<script>", lambda: "'",
        lambda: '"', lambda: ">", lambda: "a < b", lambda: "<!DOCTYPE x>", lambda: "</scripts>",
        lambda: "document.write('<p>h%d</p>')" % next(words),
        lambda: rng.choice(["</script>", "</SCRIPT>", "</Script >"]),
    ])()


def block(rng, words):
    kind = rng.randrange(6)
    if kind == 0:
        return "v%d" % next(words)
    if kind == 1:
        return "<b>v%d</b>" % next(words)
    if kind == 2:
        return "<!-- " + " ".join(script_piece(rng, words) for _ in range(rng.randrange(4))) + " -->"
    if kind == 3:
        return "<style> " + " ".join(script_piece(rng, words) for _ in range(rng.randrange(6))) + " </style>"
    opening = rng.choice(["<script>", "<SCRIPT type=\"text/javascript\">", "<script language=js>"])
    return opening + " " + " ".join(script_piece(rng, words) for _ in range(rng.randrange(8))) + " </script>"


def generated(seed, count):
    rng = random.Random(seed)
    documents = []
    while len(documents) < count:
        words = iter(range(1, 10 ** 6))
        document = " ".join(block(rng, words) for _ in range(rng.randrange(1, 7))) + TAIL
        if not DIVERGENT.search(document):
            documents.append(document)
    return documents


class Visible(html.parser.HTMLParser):
    """html.parser's data outside script and style."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.words, self._raw = [], None

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self._raw = tag

    def handle_endtag(self, tag):
        if tag == self._raw:
            self._raw = None

    def handle_data(self, data):
        if not self._raw:
            self.words.extend(WORD.findall(data))


def expected_words(document):
    parser = Visible()
    parser.feed(document)
    parser.close()
    return parser.words


def main():
    host = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 72
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    documents = [d + TAIL for d in FIXED] + generated(seed, count)
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for index, document in enumerate(documents):
            paths.append(os.path.join(folder, "d%05d.html" % index))
            with open(paths[-1], "w") as f:
                f.write(document)
        listing = os.path.join(folder, "list")
        with open(listing, "w") as f:
            f.write("\n".join(paths) + "\n")
        out = subprocess.run([host, "--list", listing], capture_output=True, check=True).stdout.decode("utf-8")
        results = {r["file"]: r for r in map(json.loads, filter(None, out.split("\n")))}
        for path, document in zip(paths, documents):
            r = results.get(path)
            ours = WORD.findall(r["text"]) if r and r["ok"] else None
            theirs = expected_words(document)
            if ours != theirs:
                failures += 1
                if failures <= 10:
                    print("FAIL", repr(document), "\n  ours:  ", ours, "\n  theirs:", theirs)
    print("%d documents (seed %d), %d differ from html.parser" % (len(documents), seed, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
