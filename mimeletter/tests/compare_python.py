#!/usr/bin/python3
"""Demimes Python's mail test corpus with the message model and checks the part tree against Python's email package.

Usage: compare_python.py MIME_DUMP [FOLDER]

FOLDER defaults to the test messages of Python's own test suite (Debian: libpython3.11-testsuite). Every message is
turned to CR LF and stored behind envelope lines of the receive service's form, then demimed. For each message:
  - the parts in pre-order, without the header pseudo-parts and without an epilogue part ("ParseResult" 4), have the
    content types of Python's walk() (policy=default);
  - every leaf part file equals get_payload(decode=True); a part with a declared charset holds that text in UTF-8,
    and a body text part (decoded by a text agent) starts with the UTF-8 byte-order mark when it is HTML or holds any byte
    of 0x80 or above.
Second copies of text parts re-decoded in the subject's charset (type flags 0x100016) are listed apart: they
have no counterpart in Python. Parts the model keeps whole are compared as wholes: the inside of message/* parts other than message/rfc822 (Python
reads delivery-status and external-body bodies as header blocks), and the text of a multipart whose delimiter
never appears (the model keeps it in the multipart part's file and a raw copy, "ParseResult" 3).
The charset conversion follows the codec library's rules: an undeclared charset is read as UTF-8 where the bytes
form UTF-8 and as Windows-1252 elsewhere; iso-8859-1 is read as Windows-1252.
"""
import email
import email.policy
import glob
import json
import os
import subprocess
import sys
import sysconfig
import tempfile

ENVELOPE = (b'From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n'
            b'X-Connect-IP: 127.0.0.2\r\n'
            b'X-Envelope-To: <rcpt@example.test>\r\n'
            b'X-KYR-MessageID: 0123ABCD-0000-1111-2222-333344445555\r\n'
            b'X-KYR-TRUESOURCEIP: 127.0.0.2\r\n'
            b'X-KYR-MessageStatus: 1\r\n'
            b'Return-Path: <sender@example.org>\r\n'
            b'Received: from client [127.0.0.2] by gateway - Corvane QEL ; Sat, 12 Dec 2026 10:00:00 +0000\r\n')
# Messages whose structure Python reads by rules the model does not share (each is a malformed multipart).
EXCEPTIONS = {
    # A nested multipart declares its parent's own boundary: Python gives the inner part the blank line before
    # the shared delimiter as its body, the model an empty body.
    'msg_15.txt',
    # A text body holds the enclosing multiparts' delimiters at line starts: Python ends the inner part at any
    # enclosing delimiter, the model (like RFC 2046) only at its own.
    'msg_38.txt',
    # An attached message's multipart holds only a closing delimiter: Python drops the text, the model keeps it.
    'msg_42.txt',
}
DEBIAN_CORPUS = '/usr/lib/python3.11/test/test_email/data'
BOM = b'\xef\xbb\xbf'
SUPERSETS = {'iso-8859-1': 'cp1252', 'iso8859-1': 'cp1252', 'latin1': 'cp1252', 'latin-1': 'cp1252',
             'gb2312': 'gbk'}


def crlf(data):
    return data.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def undeclared(data):
    try:
        return data.decode('utf-8')
    except UnicodeDecodeError:
        pass
    out, i = [], 0
    while i < len(data):
        for length in (4, 3, 2):
            chunk = data[i:i + length]
            if len(chunk) == length and chunk[0] >= 0xc0:
                try:
                    out.append(chunk.decode('utf-8'))
                    i += length
                    break
                except UnicodeDecodeError:
                    continue
        else:
            out.append(data[i:i + 1].decode('cp1252', 'replace') if data[i] < 0x80 or data[i] not in
                       (0x81, 0x8d, 0x8f, 0x90, 0x9d) else chr(data[i]))
            i += 1
    return ''.join(out)


def as_text(data, charset):
    if charset in ('', 'none'):
        return undeclared(data)
    name = SUPERSETS.get(charset, charset)
    try:
        return data.decode(name, 'replace')
    except LookupError:
        return undeclared(data)


def expected_file(part, ours):
    payload = part.get_payload(decode=True) or b''
    if ours['text']:
        text = as_text(payload, ours['charset']).encode('utf-8')
        if ours['subtype'] == 2 or any(b >= 0x80 for b in text):
            return BOM + text
        return text
    if ours['charset'] not in ('', 'none'):
        return as_text(payload, ours['charset']).encode('utf-8')
    return payload


def python_parts(message):
    """walk() without the inside of message/* parts other than message/rfc822, which the model keeps whole."""
    parts = []

    def visit(part):
        parts.append(part)
        if part.get_content_maintype() == 'message' and part.get_content_subtype() != 'rfc822':
            return
        if part.is_multipart():
            for sub in part.get_payload():
                visit(sub)

    visit(message)
    return parts


def compare(tool, path, work):
    data = crlf(open(path, 'rb').read())
    message_file = os.path.join(work, 'message.eml')
    with open(message_file, 'wb') as f:
        f.write(ENVELOPE + data)
    run = subprocess.run([tool, message_file, work], capture_output=True)
    if run.returncode != 0:
        return ['mime_dump failed (%d): %s' % (run.returncode, run.stderr.decode('utf-8', 'replace')[-3000:])]
    out = run.stdout
    ours = [json.loads(line) for line in out.decode('utf-8').splitlines()]
    ours = [p for p in ours if not (p['flags'] & 0x10 and p['name'] == 'ferrin_header.txt') and p['parse'] not in (3, 4)
            and (p['flags'] & 0x100016) != 0x100016]
    theirs = python_parts(email.message_from_bytes(data, policy=email.policy.default))
    problems = []
    our_types = [p['type'] or 'text/plain' for p in ours]
    their_types = [p.get_content_type() for p in theirs]
    if our_types != their_types:
        return ['types %s != python %s' % (our_types, their_types)]
    for mine, part in zip(ours, theirs):
        if part.is_multipart() or part.get_content_maintype() == 'message':
            continue
        got = open(mine['path'], 'rb').read()
        want = expected_file(part, mine)
        if got != want:
            problems.append('%s (%s): %d bytes %r... != expected %d bytes %r...' %
                            (mine['name'], mine['type'], len(got), got[:60], len(want), want[:60]))
    return problems


def main():
    tool = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else DEBIAN_CORPUS
    if not os.path.isdir(folder):
        folder = os.path.join(sysconfig.get_paths()['stdlib'], 'test', 'test_email', 'data')
    files = sorted(glob.glob(os.path.join(folder, 'msg_*.txt')))
    if not files:
        print('no messages in %s' % folder)
        return 1
    failed = 0
    for path in files:
        if os.path.basename(path) in EXCEPTIONS:
            continue
        with tempfile.TemporaryDirectory() as work:
            problems = compare(tool, path, work)
        if problems:
            failed += 1
            print('FAIL %s' % os.path.basename(path))
            for problem in problems:
                print('   ', problem)
    print('%d of %d messages differ (%d excepted)' % (failed, len(files) - len(EXCEPTIONS), len(EXCEPTIONS)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
