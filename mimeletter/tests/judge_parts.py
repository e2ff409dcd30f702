#!/usr/bin/python3
"""Judges the mail the message model wrote after generated part operations (PartOpsGenerator.h).

Usage: judge_parts.py FOLDER...

Each FOLDER holds writtenN.eml and expectedN.json: every item (a leaf found by a token in its decoded content, or a
signed entity) with how often the message must hold it. Python's email package reads the message; each leaf's
decoded content is searched for every token, uuencoded blocks in text are decoded as well. A leaf found must have
its content type, file name and bytes; a signed entity must stand in the message byte for byte. Prints one line a
problem ("FOLDER: ...") and exits 1 when there is any.
"""
import base64
import binascii
import email
import json
import os
import re
import sys

UU_BLOCK = re.compile(rb'^begin [0-7]{3} ([^\r\n]*)\r?\n(.*?)^end[ \t]*\r?$', re.M | re.S)


def uu_blocks(text):
    for found in UU_BLOCK.finditer(text):
        data = b''
        for line in found.group(2).splitlines():
            if line.strip():
                try:
                    data += binascii.a2b_uu(line)
                except binascii.Error:
                    data += b'<bad uu line>'
        yield found.group(1).decode('latin-1').strip(), data


def normal_text(data):
    return data.replace(b'\r\n', b'\n').strip()


def leaf_problem(item, part, data):
    """Why the leaf `part` with decoded `data` is not the item; None when it is."""
    if item['type'] and item['kind'] != 'uuencoded' and part.get_content_type() != item['type']:
        return 'type %s, not %s' % (part.get_content_type(), item['type'])
    if item['name'] and part.get_filename() != item['name']:
        return 'file name %r, not %r' % (part.get_filename(), item['name'])
    expected = base64.b64decode(item['bytes'])
    if item['kind'] in ('binary', 'uuencoded') and data != expected:
        return 'bytes differ (%d, not %d)' % (len(data), len(expected))
    if item['kind'] == 'text' and normal_text(data) != normal_text(expected):
        return 'text differs: %r' % data[:200]
    return None


def judge(folder, number):
    raw = open(os.path.join(folder, 'written%d.eml' % number), 'rb').read()
    items = json.load(open(os.path.join(folder, 'expected%d.json' % number)))['items']
    message = email.message_from_bytes(raw)
    problems = []
    found = {item['token']: 0 for item in items}
    for part in message.walk():
        if part.is_multipart():
            continue
        data = part.get_payload(decode=True) or b''
        for item in items:
            token = item['token'].encode()
            if item['kind'] == 'signed':
                continue
            hits = data.count(token)
            if hits:
                found[item['token']] += hits
                why = leaf_problem(item, part, data)
                if why:
                    problems.append('leaf %s: %s' % (item['token'], why))
            if item['kind'] == 'uuencoded':
                for name, block in uu_blocks(data):
                    if token in block:
                        found[item['token']] += 1
                        if name != item['name'] or block != base64.b64decode(item['bytes']):
                            problems.append('uuencoded %s: name %r or bytes differ' % (item['token'], name))
    for item in items:
        if item['kind'] == 'signed':
            entity = base64.b64decode(item['bytes'])
            found[item['token']] = raw.count(entity)
        if item['count'] >= 0 and (found[item['token']] < item['count'] if item['kind'] == 'signed' else found[item['token']] != item['count']):
            problems.append('%s %s found %d times, not %d' % (item['kind'], item['token'], found[item['token']],
                                                              item['count']))
    return ['message %d: %s' % (number, p) for p in problems]


def main():
    failed = False
    for folder in sys.argv[1:]:
        numbers = sorted(int(name[len('written'):-4]) for name in os.listdir(folder)
                         if name.startswith('written') and name.endswith('.eml'))
        for number in numbers:
            for problem in judge(folder, number):
                print('%s: %s' % (folder, problem))
                failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
