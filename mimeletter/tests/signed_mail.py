#!/usr/bin/python3
"""Mail signed or encrypted with gpg and openssl gets the signed-or-encrypted kinds of the message model.

Usage: signed_mail.py MIME_DUMP

gpg --clearsign (4) and gpg -e -a (5) in a plain text body; openssl smime -sign (2: multipart/signed and its
signature part) and openssl cms -encrypt (1: application/pkcs7-mime) as whole messages. The kind is read as
"DigitallyManaged" of the part (and of the header pseudo-part, for the message's own Content-Type).
"""
import json
import os
import subprocess
import sys
import tempfile

ENVELOPE = (b'From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Envelope-To: <r@example.test>\r\n'
            b'Return-Path: <sender@example.org>\r\n')
TEXT = b'The quarterly figures are attached.\r\n'


def run(args, data=None, env=None):
    return subprocess.run(args, input=data, check=True, capture_output=True, env=env).stdout


def crlf(data):
    return data.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def kinds(tool, message, work):
    path = os.path.join(work, 'message.eml')
    with open(path, 'wb') as f:
        f.write(ENVELOPE + crlf(message))
    out = run([tool, path, os.path.join(work, 'parts')]).decode('utf-8')
    return [(p['type'], p['managed']) for p in map(json.loads, out.splitlines())]


def main():
    tool = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, GNUPGHOME=os.path.join(work, 'gnupg'))
        os.makedirs(env['GNUPGHOME'], mode=0o700)
        gpg = ['gpg', '--batch', '--pinentry-mode', 'loopback', '--passphrase', '', '--yes']
        run(gpg + ['--quick-gen-key', 'Test <test@example.test>', 'default', 'default', 'never'], env=env)
        signed = run(gpg + ['--clearsign'], TEXT, env)
        encrypted = run(gpg + ['-e', '-a', '--trust-model', 'always', '-r', 'test@example.test'], TEXT, env)
        key, cert = os.path.join(work, 'key.pem'), os.path.join(work, 'cert.pem')
        run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-subj',
             '/CN=test@example.test', '-days', '2'])
        body = os.path.join(work, 'body.txt')
        with open(body, 'wb') as f:
            f.write(b'Content-Type: text/plain\r\n\r\n' + TEXT)
        smime = run(['openssl', 'smime', '-sign', '-in', body, '-signer', cert, '-inkey', key])
        cms = run(['openssl', 'cms', '-encrypt', '-in', body, '-recip', cert])
        cases = [
            ('gpg --clearsign', b'Subject: s\r\nContent-Type: text/plain\r\n\r\n' + signed, ('text/plain', 4)),
            ('gpg -e -a', b'Subject: e\r\nContent-Type: text/plain\r\n\r\n' + encrypted, ('text/plain', 5)),
            ('openssl smime -sign', b'Subject: m\r\n' + smime, ('multipart/signed', 2)),
            ('openssl smime -sign, signature part', b'Subject: m\r\n' + smime, ('application/x-pkcs7-signature', 2)),
            ('openssl cms -encrypt', b'Subject: c\r\n' + cms, ('application/pkcs7-mime', 1)),
        ]
        for index, (name, message, expected) in enumerate(cases):
            case_work = os.path.join(work, 'case%d' % index)
            os.makedirs(case_work)
            found = kinds(tool, message, case_work)
            if expected not in found:
                problems.append('%s: %s not among %s' % (name, expected, found))
            if expected[0] != 'text/plain' and ('', expected[1]) not in found[:1]:
                problems.append('%s: the header pseudo-part does not carry kind %d: %s' % (name, expected[1], found))
    for problem in problems:
        print('FAIL', problem)
    print('%d problems' % len(problems))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
