#!/usr/bin/python3
"""Checks the footer bench's outputs against the corpus with Python's email package (policy.default): no defects in
any part, each text part the original's text plus the footer (the plain footer at the end, the HTML footer in its
table before the end of the body), every attachment byte-identical. Prints the first problems; exit 1 on any.

Usage: check_outputs.py CORPUS_FOLDER OUTPUT_FOLDER FOOTER_TEXT
"""
import email
import email.policy
import html
import os
import sys


def parse(path):
    with open(path, 'rb') as f:
        return email.message_from_bytes(f.read(), policy=email.policy.default)


def leaves(message):
    return [part for part in message.walk() if not part.is_multipart()]


def text(part):
    return part.get_content().replace('\r\n', '\n')


def check(original, output, footer):
    problems = []
    for part in output.walk():
        if part.defects:
            problems.append('defects %s in %s' % (part.defects, part.get_content_type()))
    before, after = leaves(original), leaves(output)
    if len(before) != len(after):
        return problems + ['%d parts became %d' % (len(before), len(after))]
    plain_footer = footer + '\n'
    html_footer = ('<br><br><table bgcolor=white style="color:black"><tr><td>' + html.escape(footer, quote=True)
                   .replace('&#x27;', '&#39;') + '</td></tr></table>')
    for old, new in zip(before, after):
        kind = old.get_content_type()
        if kind != new.get_content_type():
            problems.append('%s became %s' % (kind, new.get_content_type()))
        elif kind == 'text/plain':
            if text(new) != text(old) + plain_footer and text(new) != text(old).rstrip('\n') + '\n' + plain_footer:
                problems.append('plain text is not the original plus the footer')
        elif kind == 'text/html':
            if html_footer not in text(new) or text(new).replace(html_footer, '', 1) != text(old):
                problems.append('HTML text is not the original plus the footer')
        elif old.get_payload(decode=True) != new.get_payload(decode=True):
            problems.append('%s changed' % kind)
    return problems


def main():
    corpus, outputs, footer = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = 0
    names = sorted(name for name in os.listdir(corpus) if name.endswith('.eml'))
    for name in names:
        problems = check(parse(os.path.join(corpus, name)), parse(os.path.join(outputs, name + '.out')), footer)
        if problems:
            failures += 1
            if failures <= 10:
                print('%s: %s' % (name, '; '.join(problems)))
    print('checked %d outputs with Python email: %d with defects or differences' % (len(names), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
