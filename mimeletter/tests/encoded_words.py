#!/usr/bin/python3
"""Encoded words in every charset that both the message model and Python read, judged by Python's email package.

Usage: encoded_words.py HEADER_EDIT [--seeds 1,2,3] [--cases N]

For each seed, a generator makes subjects in each charset of CHARSETS and splits them into RFC 2047 words the
ways mailers do: per run of characters (each word encoded on its own, so a stateful charset's word ends back in
ASCII and a UTF-16 word has its own byte-order mark), per byte count (words cut inside a character, for
charsets without state; UTF-16 and UTF-32 text with one byte-order mark cut between code units), and as
Python's own email.header.Header folds them. Words stand apart by a blank or a
fold, behind an optional plain "Re: ".
  - Decoding: the model's decoded subject (header_edit.cpp) equals str() of Python's header (email.policy.default;
    for words cut inside a character, email.header.decode_header, which joins their bytes), which must itself be
    the generated text.
  - Writing: a prefix, an appended word, a replacement, a new subject and a replacement in an extension field are
    applied by the model and the written block read back by Python: the field gives the intended text, every
    encoded word is at most 75 characters and every line at most 998 bytes. The model reads its own output back
    to the same text.
  - The envelope sender: SetFrom with a display name of quotes, backslashes, line breaks and field-like text
    leaves the line whole (Python finds its date at the end and the same fields after it), and Python's parseaddr
    reads back the name, line breaks as blanks, and the address; an address with a line break leaves it whole
    too.
Fixed seeds run in CI; any other seed repeats the same checks on new cases.
"""
import argparse
import base64
import codecs
import email
import email.header
import email.policy
import email.utils
import io
import random
import re
import subprocess
import sys

POLICY = email.policy.default

# (label in the word, kind): 'single' one byte a character; 'multi' several bytes a character, no state between
# characters (words may be cut anywhere); 'stateful' escape or shift state, or a byte-order mark, inside a word
# (each word encoded on its own).
CHARSETS = [
    ('utf-8', 'multi'), ('utf-16', 'stateful'), ('utf-16be', 'multi'), ('utf-16le', 'multi'),
    ('utf-32', 'stateful'), ('utf-7', 'stateful'), ('us-ascii', 'single'),
    ('iso-8859-1', 'single'), ('iso-8859-2', 'single'), ('iso-8859-3', 'single'), ('iso-8859-4', 'single'),
    ('iso-8859-5', 'single'), ('iso-8859-6', 'single'), ('iso-8859-7', 'single'), ('iso-8859-8', 'single'),
    ('iso-8859-9', 'single'), ('iso-8859-10', 'single'), ('iso-8859-13', 'single'), ('iso-8859-14', 'single'),
    ('iso-8859-15', 'single'),
    ('windows-1250', 'single'), ('windows-1251', 'single'), ('windows-1252', 'single'), ('windows-1253', 'single'),
    ('windows-1254', 'single'), ('windows-1255', 'single'), ('windows-1256', 'single'), ('windows-1257', 'single'),
    ('windows-1258', 'single'), ('koi8-r', 'single'), ('koi8-u', 'single'), ('cp866', 'single'),
    ('tis-620', 'single'),
    # Not here: iso-8859-16, which ICU 72 has no table for (the model leaves such words as they stand).
    ('shift_jis', 'multi'), ('euc-jp', 'multi'), ('iso-2022-jp', 'stateful'), ('gb2312', 'multi'),
    ('gbk', 'multi'), ('gb18030', 'multi'), ('big5', 'multi'), ('euc-kr', 'multi'), ('iso-2022-kr', 'stateful'),
    ('hz-gb-2312', 'stateful'),
]

# Characters the texts are drawn from, per charset those it can hold. C1 controls stay out: mail reads
# iso-8859-1 as windows-1252.
RANGES = [(0x41, 0x5A), (0x61, 0x7A), (0x30, 0x39), (0xC0, 0xFF), (0x100, 0x17F), (0x391, 0x3C9), (0x410, 0x44F),
          (0x5D0, 0x5EA), (0x621, 0x64A), (0xE01, 0xE2E), (0x3041, 0x3093), (0x30A1, 0x30F3), (0x4E00, 0x4FFF),
          (0x6700, 0x67FF), (0xAC00, 0xAD00), (0x20AC, 0x20AC), (0x2018, 0x201D)]
PUNCTUATION = ' .,:!?-()[]'
POOL = [chr(c) for lo, hi in RANGES for c in range(lo, hi + 1)
        if c not in (0xD7, 0xF7)]
# Texts added by the edits: any script, so a piece may have to leave its charset.
# Edit texts a charset writes that Python's codec of that name does not read: (charset, character, why).
KNOWN_WRITE_DIFFERENCES = [
    ('big5', '€', "ICU's Big5 writes the euro sign as A3E1 (Windows 950, the WHATWG Big5); Python's big5 "
                  "lacks it"),
    ('gbk', '€', "ICU's GBK writes the euro sign as the byte 80 (Windows 936, the WHATWG GBK); Python's gbk "
                 "lacks it"),
]
EDIT_TEXTS = ['[EXTERNAL] ', '[SPAM]', 'Re: ', '【外部】', 'Ünïcödé: ', 'Внимание ', '(受信) ', '€ ', 'tag',
              '件名', 'x' * 90, 'Ω' * 70, 'あ' * 120, 'y' * 1100]

WORD = re.compile(rb'=\?[^?\s]+\?[BbQq]\?[^?\s]*\?=')
Q_SAFE = set(b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!*+-/')


# Characters one side maps and the other does not, left out of the texts: (charset, test on the character and
# Python's bytes for it, why).
KNOWN_DIFFERENCES = [
    ('iso-2022-kr', lambda ch, data: ch == '€',
     "ICU's ISO-2022-KR table is KS X 1001 without the euro sign that Python's codec has"),
    ('big5', lambda ch, data: 0xC6 <= data[0] <= 0xC8,
     "Python's big5 reads the ETEN rows C6A1-C8FE (kana, Cyrillic), which ICU's Big5 leaves to private use"),
    ('euc-kr', lambda ch, data: ch == '€',
     "ICU's EUC-KR table is KS X 1001 without the euro sign that Python's codec has"),
    ('euc-kr', lambda ch, data: len(data) > 2,
     "Python's euc-kr writes a syllable outside KS X 1001 as an 8-byte jamo sequence (KS X 1001:1998 annex 3), "
     "which ICU reads as the jamo themselves"),
]


def codec(label):
    return {'hz-gb-2312': 'hz'}.get(label, label)


def same_codec(a, b):
    try:
        return codecs.lookup(a).name == codecs.lookup(b).name
    except LookupError:
        return False


def encodable(ch, label):
    try:
        data = ch.encode(codec(label))
    except UnicodeEncodeError:
        return False
    return not any(label == known and differs(ch, data) for known, differs, _ in KNOWN_DIFFERENCES)


def word(data, label, encoding):
    if encoding == 'B':
        payload = base64.b64encode(data).decode('ascii')
    else:
        payload = ''.join('_' if b == 0x20 else chr(b) if b in Q_SAFE else '=%02X' % b for b in data)
    return '=?%s?%s?%s?=' % (label, encoding, payload)


def make_text(rng, chars):
    """A text without blanks at its ends: words of the charset's letters, sometimes ASCII words among them."""
    length = rng.choice([rng.randint(1, 12), rng.randint(8, 40), rng.randint(100, 600)])
    out = []
    while len(out) < length:
        if rng.random() < 0.15:
            out.extend(rng.choice(['Re', 'offer', 'ID-42', 'x']))
        else:
            out.extend(rng.choice(chars) for _ in range(rng.randint(1, 8)))
        out.append(rng.choice(PUNCTUATION) if rng.random() < 0.3 else ' ')
    text = ''.join(out[:length]).strip(' ')
    return text or rng.choice(chars)


def split_words(rng, text, label, kind, mode, encoding):
    c = codec(label)
    if mode == 'python':
        header = email.header.Header(text, charset=email.charset.Charset(label), maxlinelen=76)
        value = header.encode(linesep='\r\n')
        # Python labels some words with its codec's name (eucgb2312_cn): the label a mailer writes instead.
        used = set(re.findall(r'=\?([^?]+)\?', value))
        if any(not same_codec(u, c) for u in used):
            raise LookupError('Python writes %s in another charset' % label)
        return re.sub(r'=\?[^?]+\?', '=?%s?' % label, value)
    words = []
    if mode == 'chars':
        i = 0
        while i < len(text):
            n = rng.randint(1, 12)
            words.append(word(text[i:i + n].encode(c), label, encoding))
            i += n
    else:  # 'bytes': cut anywhere, also inside a character; 'units': one byte-order mark, cut between code units
        data = text.encode(c)
        unit = 4 if label == 'utf-32' else 2
        i = 0
        while i < len(data):
            n = rng.randint(1, 10) * unit if mode == 'units' else rng.randint(1, 40)
            words.append(word(data[i:i + n], label, encoding))
            i += n
    out = words[0]
    for w in words[1:]:
        out += rng.choice([' ', '\r\n ', '\r\n\t', '  '])
        out += w
    return out


def python_subject(block, name='Subject'):
    msg = email.message_from_bytes(block, policy=POLICY)
    value = msg[name]
    return None if value is None else str(value)


def joined_subject(block):
    """Words cut inside a character: Python's decode_header joins the bytes of adjacent words of one charset
    before decoding (its policy.default parser decodes each word on its own)."""
    value = email.message_from_bytes(block, policy=email.policy.compat32)['Subject']
    out = ''
    for part, charset in email.header.decode_header(value):
        out += part if isinstance(part, str) else part.decode(codec(charset) if charset else 'ascii', 'replace')
    return out


def simple_lower(s):
    """Unicode simple lower-case mapping, one character for one (U+0130 gives 'i', where lower() adds a dot)."""
    return ''.join(ch.lower()[0] for ch in s)


def replace_all(text, find, repl):
    low, lowfind = simple_lower(text), simple_lower(find)
    out, i = [], 0
    while True:
        at = low.find(lowfind, i)
        if at < 0:
            break
        out.append(text[i:at] + repl)
        i = at + len(find)
    out.append(text[i:])
    return ''.join(out)


def generate(seed, count):
    """Records (op, block, a, b, expected decoded text, description, judged by joined bytes)."""
    rng = random.Random(seed)
    records = []
    for label, kind in CHARSETS:
        chars = [ch for ch in POOL if encodable(ch, label)]
        modes = ['chars', 'python'] + (['bytes'] if kind != 'stateful' else []) + \
            (['units'] if label in ('utf-16', 'utf-32') else [])
        for n in range(count):
            text = make_text(rng, chars)
            mode = modes[n % len(modes)]
            encoding = rng.choice('BQ')
            try:
                value = split_words(rng, text, label, kind, mode, encoding)
            except (LookupError, UnicodeError):
                continue  # Python's Header cannot write this charset
            lead = rng.choice(['', '', 'Re: '])
            subject = lead + value
            block = ('Subject: %s\r\nX-Note: %s\r\n\r\n' % (subject, subject)).encode('ascii')
            decoded = lead + text
            what = '%s %s %s seed %d #%d: %r' % (label, mode, encoding, seed, n, subject[:300])
            records.append(('decode', block, '', '', decoded, what, mode in ('bytes', 'units')))
            op = rng.choice(['prefix', 'add', 'set', 'replace', 'xreplace'])
            texts = [t for t in EDIT_TEXTS if not any(label == known and ch in t
                                                      for known, ch, _ in KNOWN_WRITE_DIFFERENCES)]
            a, b = rng.choice(texts), rng.choice(texts)
            if op == 'prefix':
                records.append((op, block, a, '', a + decoded, what, False))
            elif op == 'add':
                records.append((op, block, a, '', decoded + a, what, False))
            elif op == 'set':
                records.append((op, block, a, '', a, what, False))
            else:
                # Something that occurs only inside the encoded words, so no match runs across the plain lead.
                at = rng.randrange(len(text))
                find = text[at:at + rng.randint(1, 4)].strip(' ')
                if not find or simple_lower(find) in simple_lower(lead) or \
                        replace_all(decoded, find, '\0').count('\0') != replace_all(text, find, '\0').count('\0'):
                    continue
                records.append((op, block, find, b, lead + replace_all(text, find, b), what, False))
    return records


ENVELOPE = b'From old@example.org  Tue Dec 15 10:00:00 2026\r\nReceived: from x by y\r\nSubject: hi\r\n\r\n'
NAME_PARTS = ['Alice', 'Smith, John', '"', '\\', '\r\n', '\n', '\r', 'X-Injected: 1', '<evil@example.net>', ' ', '(c)',
              '=?utf-8?q?x?=', ';', 'From ']


def generate_senders(seed, count):
    """Records that set the envelope sender to a display name made of awkward parts."""
    rng = random.Random(seed)
    records = []
    for n in range(count):
        name = ''.join(rng.choice(NAME_PARTS) for _ in range(rng.randint(1, 6)))
        expected = re.sub(r'\r\n|\r|\n', ' ', name)
        address = rng.choice(['new@example.com', 'a.b+c@example.com', 'x@example.com\r\nX-Injected: 1'])
        what = 'sender seed %d #%d: %r' % (seed, n, name)
        records.append(('from', ENVELOPE, address, name, (expected, address), what, False))
    return records


def check_sender(record, written):
    _, _, address, name, (expected, _), _, _ = record
    msg = email.message_from_bytes(written, policy=POLICY)
    line = msg.get_unixfrom() or ''
    details = '  Tue Dec 15 10:00:00 2026'
    errors = []
    if not line.endswith(details) or list(msg.keys()) != ['Received', 'Subject'] or msg['Subject'] != 'hi':
        errors.append('the sender line or the fields after it were cut: %r' % written[:400])
    elif '\n' not in address:
        got = email.utils.parseaddr(line[len('From '):-len(details)])
        if got != (expected, address):
            errors.append('Python reads the sender as %r, intended %r: %r' % (got, (expected, address), line))
    return errors


def run_tool(tool, records):
    stream = bytearray()
    for op, block, a, b, *_ in records:
        ea, eb = a.encode('utf-8'), b.encode('utf-8')
        stream += b'%s %d %d %d\n' % (op.encode(), len(block), len(ea), len(eb))
        stream += block + ea + eb
    proc = subprocess.run([tool], input=bytes(stream), stdout=subprocess.PIPE, timeout=600, check=False)
    if proc.returncode != 0:
        sys.exit('header_edit exited with %d' % proc.returncode)
    out = io.BytesIO(proc.stdout)
    results = []
    for _ in records:
        line = out.readline().split()
        if len(line) != 2:
            sys.exit('header_edit answered %d of %d records' % (len(results), len(records)))
        written = out.read(int(line[0]))
        results.append((written, out.read(int(line[1])).decode('utf-8', 'replace')))
    return results


def check(record, result):
    op, block, a, b, expected, what, joined = record
    written, model = result
    if op == 'from':
        return check_sender(record, written)
    field = 'X-Note' if op == 'xreplace' else 'Subject'
    errors = []
    if op == 'decode':
        python = joined_subject(block) if joined else python_subject(block)
        if python != expected:
            return ['generator: Python reads %r, generated %r (%s)' % (python, expected, what)]
        if model != expected:
            errors.append('decoded %r, Python %r' % (model, python))
        return errors
    python = python_subject(written, field)
    if python != expected:
        errors.append('%s %r %r: Python reads the written %s as %r, intended %r; written %r'
                      % (op, a, b, field, python, expected, written[:600]))
    if op != 'xreplace' and model != expected:
        errors.append('%s %r %r: the model reads back %r, intended %r' % (op, a, b, model, expected))
    lines = field_lines(written, field)
    if any(b < 0x20 and b != 0x09 or b > 0x7E for line in lines for b in line):
        errors.append('%s %r: the written %s is not printable ASCII: %r' % (op, a, field, lines))
    for w in WORD.findall(b'\r\n'.join(lines)):
        if len(w) > 75:
            errors.append('%s %r: an encoded word of %d characters: %r' % (op, a, len(w), w[:120]))
            break
    for line in lines:
        if len(line) > 998:
            errors.append('%s %r: a line of %d bytes' % (op, a, len(line)))
            break
    return errors


def field_lines(block, name):
    """The lines of the named field in a header block (the other field keeps the words it was given)."""
    out, inside = [], False
    for line in block.split(b'\r\n'):
        if line[:1] in (b' ', b'\t'):
            if inside:
                out.append(line)
            continue
        inside = line.lower().startswith(name.lower().encode() + b':')
        if inside:
            out.append(line)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('tool')
    parser.add_argument('--seeds', default='1,2,3,4')
    parser.add_argument('--cases', type=int, default=12, help='subjects per charset and seed')
    parser.add_argument('--show', type=int, default=60, help='failures printed at most')
    args = parser.parse_args()
    failures = 0
    total = 0
    for seed in (int(s) for s in args.seeds.split(',')):
        records = generate(seed, args.cases) + generate_senders(seed, args.cases * 4)
        results = run_tool(args.tool, records)
        for record, result in zip(records, results):
            total += 1
            for error in check(record, result):
                failures += 1
                if failures <= args.show:
                    print('FAIL %s\n     %s' % (record[5], error))
    print('%d records, %d failures' % (total, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
