#!/usr/bin/python3
"""Writes the fixed-seed demiming benchmark corpus: 1,000 received message files (envelope lines first, CR LF).

Usage: make_corpus.py [--pdf] OUTPUT_FOLDER

400 text/plain ("t"), 400 multipart/alternative with a plain and an HTML body ("a"), 200 multipart/mixed with a
text body and a 200 KiB base64 attachment ("m"); bodies of 1 to 24 KiB, a third of them with UTF-8 text,
quoted-printable. With --pdf the attachments are 200 KiB application/pdf files instead of octet streams. The same
seed gives the same bytes on every run.
"""
import base64
import email.charset
import email.policy
import os
import random
import sys
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

SEED = 20261212
WORDS = ['mail', 'gateway', 'filter', 'message', 'report', 'quarter', 'budget', 'meeting', 'server', 'queue',
         'delivery', 'review', 'contract', 'schedule', 'invoice', 'project', 'team', 'update', 'result', 'notice']
UTF8_WORDS = ['Grüße', 'naïve', 'façade', 'Ελλάδα', 'Москва', 'żółć', 'smörgåsbord', '東京', 'Straße', 'café']
ENVELOPE = ('From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Connect-IP: 127.0.0.2\r\n'
            'X-Envelope-To: <rcpt@example.test>\r\nX-KYR-MessageID: {guid}\r\nX-KYR-TRUESOURCEIP: 127.0.0.2\r\n'
            'X-KYR-MessageStatus: 1\r\nReturn-Path: <sender@example.org>\r\n'
            'Received: from client [127.0.0.2] by gateway - Corvane QEL ; Sat, 12 Dec 2026 10:00:00 +0000\r\n')


def text(rng, size, utf8):
    words, length = [], 0
    while length < size:
        word = rng.choice(UTF8_WORDS if utf8 and rng.random() < 0.3 else WORDS)
        words.append(word)
        length += len(word.encode('utf-8')) + 1
        if rng.random() < 0.08:
            words.append('\n')
    return ' '.join(words)


def body_part(rng, subtype, size, utf8):
    content = text(rng, size, utf8)
    if subtype == 'html':
        content = '<html><body><p>' + content.replace('\n', '</p><p>') + '</p></body></html>'
    part = MIMEText(content, subtype, 'utf-8' if utf8 else 'us-ascii')
    if utf8:
        del part['Content-Transfer-Encoding']
        part.replace_header('Content-Type', part['Content-Type'])
        charset = email.charset.Charset('utf-8')
        charset.body_encoding = email.charset.QP
        part.set_payload(content, charset)
    return part


def attachment_part(rng, index, pdf):
    data = rng.randbytes(200 * 1024)
    if not pdf:
        part = MIMEApplication(data, 'octet-stream')
        part.add_header('Content-Disposition', 'attachment', filename='data%04d.bin' % index)
        return part
    body = b'%PDF-1.4\n' + data[:200 * 1024 - 16] + b'\n%%EOF\n'
    part = MIMEApplication(body, 'pdf')
    part.add_header('Content-Disposition', 'attachment', filename='report%04d.pdf' % index)
    return part


def message(rng, kind, index, pdf=False):
    size = rng.randint(1024, 24 * 1024)
    utf8 = index % 3 == 0
    if kind == 't':
        msg = body_part(rng, 'plain', size, utf8)
    elif kind == 'a':
        msg = MIMEMultipart('alternative')
        msg.attach(body_part(rng, 'plain', size // 2, utf8))
        msg.attach(body_part(rng, 'html', size // 2, utf8))
    else:
        msg = MIMEMultipart('mixed')
        msg.attach(body_part(rng, 'plain', size, utf8))
        msg.attach(attachment_part(rng, index, pdf))
    msg['Subject'] = 'Benchmark message %d' % index
    msg['From'] = 'Sender <sender@example.org>'
    msg['To'] = 'rcpt@example.test'
    msg['Message-ID'] = '<%d.bench@example.org>' % index
    data = msg.as_bytes(policy=email.policy.SMTP)
    guid = '%08X-0000-4000-8000-%012X' % (index, rng.getrandbits(48))
    return ENVELOPE.format(guid=guid).encode('ascii') + data


def main():
    pdf = sys.argv[1:2] == ['--pdf']
    out = sys.argv[2] if pdf else sys.argv[1]
    os.makedirs(out, exist_ok=True)
    random.seed(SEED)  # the generator draws its boundaries from the module's own generator
    rng = random.Random(SEED)
    kinds = ['t'] * 400 + ['a'] * 400 + ['m'] * 200
    for index, kind in enumerate(kinds):
        with open(os.path.join(out, '%s%04d.eml' % (kind, index)), 'wb') as f:
            f.write(message(rng, kind, index, pdf))
    return 0


if __name__ == '__main__':
    sys.exit(main())
