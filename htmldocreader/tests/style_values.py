#!/usr/bin/python3
"""Long style values through the dlopen host, one page a case: a colour or a font size written with more
characters than a style word keeps must show or hide text as its value says, the same as the short value with the
same meaning and, for colours, the same value given to <font color>. The texts come from Python's html.parser as
well (the data of the page), so a case whose text the parser loses shows. Usage: style_values.py HOST"""
import sys
from html.parser import HTMLParser

from settings_pages import visible


def parse(host, page):
    text, hidden = visible(host, page)
    return text.strip(), hidden.strip()


class Data(HTMLParser):
    def __init__(self):
        super().__init__()
        self.data = ""

    def handle_data(self, data):
        self.data += data


def page_text(page):
    reader = Data()
    reader.feed(page)
    reader.close()
    return reader.data.strip()


def hex_with_ff_at(length, starts):
    digits = ["0"] * length
    for start in starts:
        digits[start:start + 2] = "ff"
    return "".join(digits)


def main():
    host = sys.argv[1]
    white150 = hex_with_ff_at(150, (0, 50, 100))  # groups of 50: ff ff ff
    red150 = hex_with_ff_at(150, (0,))
    cases = [
        # (style value, short value of the same meaning, hidden?)
        ("color:#" + white150, "color:#ffffff", True),
        ("color:#" + red150, "color:#ff0000", False),
        ("color:" + white150 + "; background-color:#000000", "color:#ffffff; background-color:#000000", False),
        ("font-size:" + "0" * 130 + "10px", "font-size:10px", False),
        ("font-size:" + "0" * 130 + "5px", "font-size:5px", True),
        ("font-size:" + "9" * 200 + "px", "font-size:99999px", False),
    ]
    ok = True
    for long_value, short_value, hidden in cases:
        want = ("", "secret") if hidden else ("secret", "")
        pages = ['<html><body><p style="%s">secret</p></body></html>' % v for v in (long_value, short_value)]
        if long_value.startswith("color:#"):
            pages.append('<html><body><p><font color="%s">secret</font></p></body></html>' % long_value[6:])
        for page in pages:
            got = parse(host, page)
            good = got == want and page_text(page) == "secret"
            print(page[:60] + ("..." if len(page) > 60 else ""), "ok" if good else "MISMATCH %r" % (got,))
            ok &= good
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
