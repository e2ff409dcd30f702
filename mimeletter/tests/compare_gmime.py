#!/usr/bin/python3
"""Demimes mail built with Python's email.mime and checks the part tree against GMime 3 and Python's email package.

Usage: compare_gmime.py MIME_DUMP GMIME_WALK

Messages: text bodies in iso-2022-jp, koi8-r and ks_c_5601-1987 with attachments whose file names are RFC 2047
encoded words in the same charset; a multi-megabyte base64 attachment; an attached message (message/rfc822)
holding a multipart; a multipart/digest of messages; uuencoded blocks in a plain text body.
For each message the content types in pre-order are the same for the model (header pseudo-parts left out), GMime
and Python's walk(); every leaf part file holds what Python decodes (see compare_python.py); attachment names
are the decoded file names. GMime and Python see one text part where uuencoded blocks stand in the text; the
model splits each block off into a part holding the decoded file, which is checked against the encoded bytes.
"""
import base64
import binascii
import email
import email.policy
import json
import os
import random
import subprocess
import sys
import tempfile
from email.header import Header
from email.mime.application import MIMEApplication
from email.mime.message import MIMEMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_python  # noqa: E402


def attachment(data, name, charset):
    part = MIMEApplication(data, 'octet-stream')
    encoded = Header(name, charset).encode()
    part.add_header('Content-Disposition', 'attachment; filename="%s"' % encoded)
    return part


def national(charset, text, name):
    msg = MIMEMultipart('mixed')
    msg.attach(MIMEText(text, 'plain', charset))
    msg.attach(attachment(b'\x00\x01binary\xff' * 50, name, charset))
    msg['Subject'] = Header(text[:10], charset)
    return msg


def big_base64():
    rng = random.Random(7)
    msg = MIMEMultipart('mixed')
    msg.attach(MIMEText('see attachment\n', 'plain', 'us-ascii'))
    msg.attach(attachment(rng.randbytes(3 * 1024 * 1024 + 17), 'large.bin', 'us-ascii'))
    return msg


def nested():
    inner = MIMEMultipart('alternative')
    inner.attach(MIMEText('inner plain\n', 'plain', 'us-ascii'))
    inner.attach(MIMEText('<p>inner html</p>\n', 'html', 'utf-8'))
    inner['Subject'] = 'inner'
    outer = MIMEMultipart('mixed')
    outer.attach(MIMEText('outer text\n', 'plain', 'us-ascii'))
    outer.attach(MIMEMessage(inner))
    return outer


def digest():
    msg = MIMEMultipart('digest')
    for i in range(3):
        item = MIMEText('digest item %d\n' % i, 'plain', 'us-ascii')
        item['Subject'] = 'item %d' % i
        msg.attach(MIMEMessage(item))
    return msg


def closing_like_line():
    """A text holding its multipart's closing delimiter with words after it: text, not the multipart's end."""
    msg = MIMEMultipart('mixed', boundary='BB')
    msg.attach(MIMEText('before\n--BB-- the words after it\nlast line\n', 'plain', 'us-ascii'))
    msg.attach(attachment(b'MZ' + bytes(range(64)), 'invoice.exe', 'us-ascii'))
    return msg


def uuencoded(files):
    lines = ['Two files follow.']
    for name, data in files:
        lines.append('begin 644 %s' % name)
        for i in range(0, len(data), 45):
            lines.append(binascii.b2a_uu(data[i:i + 45]).decode('ascii').rstrip('\n'))
        lines += ['`', 'end']
    lines.append('That was all.')
    return MIMEText('\n'.join(lines) + '\n', 'plain', 'us-ascii')


def run(tool, args):
    result = subprocess.run([tool] + args, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError('%s failed (%d): %s' % (tool, result.returncode, result.stderr.decode('utf-8', 'replace')[-2000:]))
    return result.stdout.decode('utf-8')


def demime(tools, data, work):
    path = os.path.join(work, 'message.eml')
    with open(path, 'wb') as f:
        f.write(compare_python.ENVELOPE + data)
    ours = [json.loads(line) for line in run(tools[0], [path, work]).splitlines()]
    ours = [p for p in ours if not (p['flags'] & 0x10 and p['name'] == 'ferrin_header.txt') and p['parse'] not in (3, 4)
            and (p['flags'] & 0x100016) != 0x100016]
    gmime = run(tools[1], [path]).split()
    return ours, gmime


def check_structured(tools, name, msg, work):
    data = compare_python.crlf(msg.as_bytes(policy=email.policy.compat32.clone(linesep="\r\n")))
    ours, gmime = demime(tools, data, work)
    python = compare_python.python_parts(email.message_from_bytes(data, policy=email.policy.default))
    problems = []
    our_types = [p['type'] or 'text/plain' for p in ours]
    python_types = [p.get_content_type() for p in python]
    if not (our_types == gmime == python_types):
        return ['%s: types %s, GMime %s, Python %s' % (name, our_types, gmime, python_types)]
    for mine, part in zip(ours, python):
        if part.is_multipart() or part.get_content_maintype() == 'message':
            continue
        got = open(mine['path'], 'rb').read()
        if got != compare_python.expected_file(part, mine):
            problems.append('%s: part %s differs (%d bytes)' % (name, mine['name'], len(got)))
        if part.get_filename() and mine['name'] != part.get_filename():
            problems.append('%s: name %r != %r' % (name, mine['name'], part.get_filename()))
    return problems


def check_uuencoded(tools, work):
    files = [('report.doc', bytes(range(256)) * 3), ('notes.txt', b'plain notes\r\n' * 40)]
    data = compare_python.crlf(uuencoded(files).as_bytes(policy=email.policy.compat32.clone(linesep="\r\n")))
    ours, gmime = demime(tools, data, work)
    if gmime != ['text/plain']:
        return ['uuencoded: GMime sees %s' % gmime]
    names = [p['name'] for p in ours]
    problems = []
    for name, content in files:
        if name not in names:
            problems.append('uuencoded: no part %s among %s' % (name, names))
            continue
        part = ours[names.index(name)]
        if not part['flags'] & 0x40 or open(part['path'], 'rb').read() != content:
            problems.append('uuencoded: part %s is not the decoded file' % name)
    if not ours or open(ours[0]['path'], 'rb').read() != b'Two files follow.\r\n':
        problems.append('uuencoded: the body text is not the text before the first block')
    return problems


def main():
    tools = sys.argv[1:3]
    cases = [
        ('iso-2022-jp', national('iso-2022-jp', '日本語のテキストです。\n', '報告書.txt')),
        ('koi8-r', national('koi8-r', 'Привет, это текст.\n', 'отчёт.doc')),
        ('ks_c_5601-1987', national('ks_c_5601-1987', '한국어 텍스트입니다.\n', '보고서.hwp')),
        ('base64', big_base64()),
        ('rfc822', nested()),
        ('digest', digest()),
        ('closing-like line', closing_like_line()),
    ]
    problems = []
    for name, msg in cases:
        with tempfile.TemporaryDirectory() as work:
            problems += check_structured(tools, name, msg, work)
    with tempfile.TemporaryDirectory() as work:
        problems += check_uuencoded(tools, work)
    for problem in problems:
        print('FAIL', problem)
    print('%d problems in %d messages' % (len(problems), len(cases) + 1))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
