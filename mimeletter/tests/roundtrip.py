#!/usr/bin/python3
"""Writes messages back with the message writer and checks the bytes.

Usage: roundtrip.py MIME_WRITE GMIME_WALK

Untouched messages (Python's mail corpus, mail built with email.mime, part of the demiming benchmark corpus, all
behind envelope lines and in CR LF) must come back byte for byte: demimed or not, twice in a row, and with
operator< without the envelope lines; with the processed mark, the input plus one "X-KYR-Processed" field at the
end of the header. Changed messages (a part deleted in a nested multipart or an attached message, a part file
rewritten or removed by a plug-in) must parse with Python's email package (policy=default) without defects, without
the deleted part and with the new content.
"""
import base64
import email
import email.policy
import glob
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..', 'bench', 'demime'))
import compare_gmime  # noqa: E402
import compare_python  # noqa: E402
import make_corpus  # noqa: E402
import random  # noqa: E402
from email.mime.image import MIMEImage  # noqa: E402
from email.mime.message import MIMEMessage  # noqa: E402
from email.mime.multipart import MIMEMultipart  # noqa: E402
from email.mime.text import MIMEText  # noqa: E402
from email.mime.application import MIMEApplication  # noqa: E402

ENVELOPE = compare_python.ENVELOPE
PNG = (b'\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4'
       b'\x89\x00\x00\x00\rIDATx\x9cc\xf8\x0f\x00\x00\x01\x01\x00\x05\x18\xd8N\x00\x00\x00\x00IEND\xaeB`\x82')


def related():
    rel = MIMEMultipart('related')
    rel.attach(MIMEText('<html><body><p>logo</p><img src="cid:logo"></body></html>\n', 'html', 'utf-8'))
    image = MIMEImage(PNG, 'png')
    image.add_header('Content-ID', '<logo>')
    image.add_header('Content-Disposition', 'inline', filename='logo.png')
    rel.attach(image)
    outer = MIMEMultipart('mixed')
    outer.attach(rel)
    doc = MIMEApplication(b'%PDF-1.4 not really\n' * 20, 'pdf')
    doc.add_header('Content-Disposition', 'attachment', filename='doc.pdf')
    outer.attach(doc)
    return outer


def nested_mixed():
    inner = MIMEMultipart('mixed')
    inner.attach(MIMEText('inner text\n', 'plain', 'us-ascii'))
    virus = MIMEApplication(b'X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR' * 3, 'octet-stream')
    virus.add_header('Content-Disposition', 'attachment', filename='virus.exe')
    inner.attach(virus)
    outer = MIMEMultipart('mixed')
    outer.attach(MIMEText('outer text\n', 'plain', 'us-ascii'))
    outer.attach(inner)
    return outer


def attached(inner, subject):
    """A message/rfc822 part holding `inner` after an outer text."""
    inner['Subject'] = subject
    outer = MIMEMultipart('mixed')
    outer.attach(MIMEText('outer text\n', 'plain', 'us-ascii'))
    outer.attach(MIMEMessage(inner))
    return outer


def named(data, subtype, name):
    part = MIMEApplication(data, subtype)
    part.add_header('Content-Disposition', 'attachment', filename=name)
    return part


def attached_mixed():
    inner = MIMEMultipart('mixed')
    inner.attach(MIMEText('inner text\n', 'plain', 'us-ascii'))
    inner.attach(named(b'X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR' * 3, 'octet-stream', 'inner.exe'))
    return attached(inner, 'inner mixed')


def attached_alternative():
    inner = MIMEMultipart('alternative')
    inner.attach(MIMEText('inner plain\n', 'plain', 'us-ascii'))
    inner.attach(named(b'%PDF-1.4 alternative\n' * 5, 'pdf', 'alt.pdf'))
    return attached(inner, 'inner alternative')


def attached_base64():
    """An attached message labelled base64 (not allowed for message/rfc822, but sent)."""
    outer = attached_mixed()
    part = outer.get_payload()[1]
    inner = compare_python.crlf(part.get_payload()[0].as_bytes())
    part.set_payload(base64.encodebytes(inner).decode('ascii'))
    part['Content-Transfer-Encoding'] = 'base64'
    return outer


# An attached multipart message with a preamble and an epilogue, inside an outer message with its own; hand-made,
# since email.mime writes neither.
PREAMBLE_INNER = (b'Subject: inner\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="IN"\r\n\r\n'
                  b'This is the inner preamble.\r\nSecond preamble line.\r\n'
                  b'--IN\r\nContent-Type: text/plain\r\n\r\ninner text\r\n'
                  b'--IN\r\nContent-Type: application/octet-stream\r\n'
                  b'Content-Disposition: attachment; filename="inner.exe"\r\n'
                  b'Content-Transfer-Encoding: base64\r\n\r\nAAECAwQ=\r\n'
                  b'--IN--\r\nThe inner epilogue.\r\n')
PREAMBLE_MESSAGE = (b'Subject: outer\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="OUT"\r\n\r\n'
                    b'outer preamble\r\n--OUT\r\nContent-Type: text/plain\r\n\r\nouter text\r\n'
                    b'--OUT\r\nContent-Type: message/rfc822\r\n\r\n' + PREAMBLE_INNER +
                    b'\r\n--OUT--\r\nouter epilogue\r\n')


def signed():
    body = MIMEText('signed text\n', 'plain', 'us-ascii')
    sig = MIMEApplication(b'-----BEGIN PGP SIGNATURE-----\nabc\n-----END PGP SIGNATURE-----\n', 'pgp-signature')
    msg = MIMEMultipart('signed', protocol='application/pgp-signature', micalg='pgp-sha256')
    msg.attach(body)
    msg.attach(sig)
    return msg


BUILT_NAMES = ('plain', 'latin1_qp', 'koi8r', 'alternative', 'related', 'nested_mixed', 'signed', 'national',
               'nested_rfc822', 'digest', 'uuencoded', 'big_base64', 'rfc822_mixed', 'rfc822_alternative',
               'rfc822_single')  # not rfc822_base64: GMime and Python read a base64 attached message differently


def built():
    """Mail made here: name -> bytes (CR LF, no envelope)."""
    items = {
        'plain': MIMEText('just text\n', 'plain', 'us-ascii'),
        'latin1_qp': MIMEText('caf\xe9 cr\xe8me br\xfbl\xe9e\n' * 30, 'plain', 'iso-8859-1'),
        'koi8r': MIMEText('\u041c\u043e\u0441\u043a\u0432\u0430\n', 'plain', 'koi8-r'),
        'alternative': make_corpus.message(random.Random(5), 'a', 3),
        'related': related(),
        'nested_mixed': nested_mixed(),
        'signed': signed(),
        'national': compare_gmime.national('iso-2022-jp', '\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\n',
                                           '\u6587\u66f8.bin'),
        'nested_rfc822': compare_gmime.nested(),
        'digest': compare_gmime.digest(),
        'uuencoded': compare_gmime.uuencoded([('a.bin', bytes(range(200))), ('b.txt', b'hello uu\n' * 9)]),
        'big_base64': compare_gmime.big_base64(),
        'rfc822_mixed': attached_mixed(),
        'rfc822_alternative': attached_alternative(),
        'rfc822_base64': attached_base64(),
        'rfc822_single': attached(named(b'%PDF-1.4 single\n' * 20, 'pdf', 'inner.pdf'), 'inner single'),
        'rfc822_preamble': PREAMBLE_MESSAGE,
    }
    out = {}
    for name, msg in items.items():
        if isinstance(msg, bytes):
            data = msg.split(b'\r\n', 8)[8] if msg.startswith(b'From ') else msg
        else:
            msg['Subject'] = msg['Subject'] or 'built %s' % name
            data = msg.as_bytes()
        out[name] = compare_python.crlf(data)
    return out


def corpus():
    messages = {}
    for path in sorted(glob.glob(os.path.join(compare_python.DEBIAN_CORPUS, 'msg_*.txt'))):
        with open(path, 'rb') as f:
            messages[os.path.basename(path)] = compare_python.crlf(f.read())
    if len(messages) < 40:
        raise SystemExit('Python mail corpus missing in %s' % compare_python.DEBIAN_CORPUS)
    rng = random.Random(make_corpus.SEED)
    for index, kind in enumerate(['t'] * 5 + ['a'] * 5 + ['m'] * 3):
        data = make_corpus.message(rng, kind, index)
        messages['bench_%s%d' % (kind, index)] = data.split(b'\r\n', 8)[8]
    messages.update(built())
    return messages


class Writer:
    def __init__(self, tool, gmime, folder):
        self.tool = tool
        self.gmime = gmime
        self.folder = folder
        self.count = 0

    def write(self, data, *options):
        self.count += 1
        path = os.path.join(self.folder, 'm%d.eml' % self.count)
        out = path + '.out'
        with open(path, 'wb') as f:
            f.write(ENVELOPE + data)
        work = os.path.join(self.folder, 'work%d' % self.count)
        result = subprocess.run([self.tool] + list(options) + [path, work, out], capture_output=True)
        if result.returncode != 0:
            raise RuntimeError('mime_write %s failed (%d): %s' % (' '.join(options), result.returncode,
                                                                 result.stderr.decode('utf-8', 'replace')[-1500:]))
        with open(out, 'rb') as f:
            return f.read()


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


BANNER = 'BANNER \u20ac \u05e9\u05dc\u05d5\u05dd'
FOOTER = 'FOOTER \u20ac \u05e9\u05dc\u05d5\u05dd'
HTML_BANNER = 'HB \u20ac \u05e9\u05dc\u05d5\u05dd'
HTML_FOOTER = 'HF \u20ac \u05e9\u05dc\u05d5\u05dd'
TEXT_OPTIONS = ['--banner', BANNER, '--footer', FOOTER, '--html-banner', HTML_BANNER, '--html-footer', HTML_FOOTER]
RESERVED = (b'X-Connect-IP:', b'X-Envelope-To:', b'X-KYR-RouteVia:', b'X-KYR-MessageID:', b'X-KYR-TRUESOURCEIP:',
            b'X-KYR-MessageStatus:', b'X-KYR-SPF:', b'Return-Path:', b'From ')


def without_envelope(data):
    """The message without its envelope lines: the "From " line and the reserved fields, wherever they stand."""
    end = data.find(b'\r\n\r\n')
    header, body = (data[:end + 2], data[end + 2:]) if end >= 0 else (data, b'')
    kept = []
    skipping = False
    for line in header.split(b'\r\n')[:-1]:
        if line[:1] in (b' ', b'\t'):
            if not skipping:
                kept.append(line)
            continue
        skipping = line.startswith(RESERVED)
        if not skipping:
            kept.append(line)
    return b''.join(line + b'\r\n' for line in kept) + body


def check_untouched(writer, name, data, failures):
    expected = ENVELOPE + data
    try:
        writer.write(data, '--suite', *TEXT_OPTIONS)
    except RuntimeError as error:
        failures.append('%s: %s' % (name, error))
        return
    out = os.path.join(writer.folder, 'm%d.eml.out' % writer.count)

    def got(suffix):
        with open(out + suffix, 'rb') as f:
            return f.read()
    for suffix in ('', '.raw'):
        if got(suffix) != expected:
            at = first_difference(got(suffix), expected)
            failures.append('%s%s: differs at %d: %r / %r' % (name, suffix, at, got(suffix)[at - 20:at + 40],
                                                               expected[at - 20:at + 40]))
    if got('.body') != without_envelope(expected):
        failures.append('%s operator<: differs at %d' % (name, first_difference(got('.body'),
                                                                                without_envelope(expected))))
    end = header_end(expected)
    marked = got('.mark')
    match = re.match(rb'X-KYR-Processed: 7_3_0_01181__\d{4}(_\d\d){5}\r\n', marked[end:])
    if not marked.startswith(expected[:end]) or not match or marked[end + match.end():] != expected[end:]:
        failures.append('%s: the mark is not one field at the end of the header' % name)
    check_banner(name, data, got('.banner')[len(ENVELOPE):], failures)
    check_attached_untouched(name, data, got('.banner')[len(ENVELOPE):], failures)
    if name in BUILT_NAMES and name not in BANNER_EXCEPTIONS:
        check_gmime(writer, name, out + '.banner', failures)


def check_gmime(writer, name, path, failures):
    """GMime 3 finds the tree Python finds in the message with its inserts."""
    with open(path, 'rb') as f:
        msg = email.message_from_bytes(f.read()[len(ENVELOPE):], policy=email.policy.default)
    python = [p.get_content_type() for p in compare_python.python_parts(msg)]
    gmime = subprocess.run([writer.gmime, path], capture_output=True, check=True).stdout.decode().split()
    if python != gmime:
        failures.append('%s banner: GMime %s, Python %s' % (name, gmime, python))


def defect_names(msg):
    return sorted(type(d).__name__ for p in msg.walk() for d in p.defects)


def text_of(part):
    try:
        return part.get_content()
    except (LookupError, KeyError, ValueError, AssertionError):
        return None


# Messages whose inserts cannot meet the rule, with the reason.
BANNER_EXCEPTIONS = {
    # The model reads text lines of the inner body as part headers (see compare_python.py): parts differ.
    'msg_38.txt',
    # The body text part is the text before the uuencoded blocks: the footer closes it, the blocks follow as
    # they stood, so Python's one text body holds the footer before them.
    'uuencoded',
}


def check_banner(name, data, out, failures):
    """Banner and footer in the body text parts: Python reads the result without new defects, every leaf that is
    no text is the same, every text leaf is the same or holds banner, original text and footer in that order."""
    before = email.message_from_bytes(data, policy=email.policy.default)
    after = email.message_from_bytes(out, policy=email.policy.default)
    if name in BANNER_EXCEPTIONS:
        return
    new_defects = [d for d in defect_names(after) if d not in defect_names(before)]
    if new_defects:
        failures.append('%s banner: new defects %s' % (name, new_defects))
        return
    old, new = leaves(before), leaves(after)
    if len(new) == len(old) + 2:
        added = [p.get_content_type() for p in new[:2]]
        if added != ['text/plain', 'text/html']:
            failures.append('%s banner: the added body is %s' % (name, added))
        new = new[2:]
    if len(new) != len(old):
        failures.append('%s banner: %d leaves instead of %d' % (name, len(new), len(old)))
        return
    if name in ('plain', 'latin1_qp'):
        # A us-ascii 7bit and a latin-1 body given "\u20ac": UTF-8, one charset parameter, quoted-printable.
        header = str(new[0].get('content-type', '')).lower()
        if new[0].get_content_charset() != 'utf-8' or header.count('charset') != 1 or \
                new[0].get('content-transfer-encoding', '').lower() != 'quoted-printable':
            failures.append('%s banner: %s / %s' % (name, header, new[0].get('content-transfer-encoding')))
    inserted = 0
    for index, (a, b) in enumerate(zip(old, new)):
        if a.get_content_type() != b.get_content_type():
            failures.append('%s banner: leaf %d is %s, was %s' % (name, index, b.get_content_type(),
                                                                 a.get_content_type()))
            continue
        if a.get_content_maintype() == 'multipart':
            continue  # a multipart without its delimiters: its text goes on as it stood
        if a.get_content_maintype() != 'text' or a.get_payload(decode=True) == b.get_payload(decode=True):
            if a.get_payload(decode=True) != b.get_payload(decode=True):
                failures.append('%s banner: leaf %d (%s) changed' % (name, index, a.get_content_type()))
            continue
        inserted += 1
        was, now = text_of(a), text_of(b)
        if was is None or now is None:
            continue  # a charset Python does not know: the bytes were compared above
        if a.get_content_subtype() == 'html':
            low = now.lower()
            tags = [low.find(t) for t in ('<body', '</head', '<html') if low.find(t) >= 0]
            start = low.find('>', tags[0]) + 1 if tags else 0
            if (tags and HTML_BANNER not in now[start:]) or (low.find('</body') >= 0 and HTML_FOOTER not in now[:low.find('</body')]):
                failures.append('%s banner: html leaf %d lacks its inserts in the body' % (name, index))
        else:
            original = was.replace('\r\n', '\n')
            got = now.replace('\r\n', '\n')
            if not (got.startswith(BANNER) and original in got and got.rstrip('\n').endswith(FOOTER)):
                failures.append('%s banner: text leaf %d is %r' % (name, index, got[:120]))
        if b.get('content-transfer-encoding', '').lower() == 'quoted-printable':
            long_lines = [l for l in b.get_payload().splitlines() if len(l) > 76]
            if long_lines:
                failures.append('%s banner: quoted-printable lines over 76: %r' % (name, long_lines[0]))
        if str(b.get('content-type', '')).lower().count('charset') > 1:
            failures.append('%s banner: two charset parameters' % name)


def attached_leaves(msg):
    """The decoded leaves of every attached message (message/rfc822) in the message."""
    found = []
    for part in msg.walk():
        if part.get_content_type() == 'message/rfc822' and isinstance(part.get_payload(), list):
            for inner in part.get_payload():
                found += [leaf.get_payload(decode=True) for leaf in leaves(inner)]
    return found


def check_attached_untouched(name, data, out, failures):
    """Banners and footers go into the message's own body text only: attached messages keep their texts."""
    if name in BANNER_EXCEPTIONS:
        return
    before = attached_leaves(email.message_from_bytes(data, policy=email.policy.default))
    after = attached_leaves(email.message_from_bytes(out, policy=email.policy.default))
    if before != after:
        failures.append('%s banner: an attached message changed' % name)


def header_end(data):
    """Where the last header field ends: before the blank line, or before the first line that is no field
    (msg_19 and msg_35 have no blank line)."""
    at = 0
    while True:
        eol = data.find(b'\r\n', at)
        if eol < 0:
            return len(data)
        line = data[at:eol]
        field = re.match(rb'[!-9;-~]+:', line) or line.startswith(b'From ')
        if not (field or (at > 0 and line[:1] in (b' ', b'\t'))):
            return at
        at = eol + 2


def parse(data):
    msg = email.message_from_bytes(data, policy=email.policy.default)
    defects = [(p.get_content_type(), d) for p in msg.walk() for d in p.defects]
    return msg, defects


def leaves(msg):
    return [p for p in msg.walk() if not p.is_multipart()]


def check_changes(writer, messages, failures):
    # An attachment deleted inside a nested multipart/mixed and inside multipart/related is gone from the output.
    for source, name in (('nested_mixed', 'virus.exe'), ('related', 'logo.png')):
        out = writer.write(messages[source], '--delete', name)
        msg, defects = parse(out[len(ENVELOPE):])
        names = [p.get_filename() for p in leaves(msg)]
        if defects or name in names or len(leaves(msg)) != len(leaves(parse(messages[source])[0])) - 1:
            failures.append('delete %s in %s: names %s defects %s' % (name, source, names, defects))
    check_attached_deletes(writer, messages, failures)
    check_preamble_kept(writer, messages, failures)
    # A part file rewritten by a plug-in goes out encoded anew from the new content, also inside an attached
    # message (one part of its multipart body, or its single body).
    new = os.path.join(writer.folder, 'new.pdf')
    cleaned = b'%PDF-1.7 cleaned\x00\xff' * 40
    with open(new, 'wb') as f:
        f.write(cleaned)
    for source, name, options in (('related', 'doc.pdf', []), ('rfc822_mixed', 'inner.exe', []),
                                  ('rfc822_single', 'inner.pdf', []), ('rfc822_mixed', 'inner.exe', ['--extended']),
                                  ('rfc822_single', 'inner.pdf', ['--extended'])):
        out = writer.write(messages[source], '--rewrite', name, new, *options)
        msg, defects = parse(out[len(ENVELOPE):])
        docs = [p for p in leaves(msg) if p.get_filename() == name]
        if defects or len(docs) != 1 or docs[0].get_payload(decode=True) != cleaned:
            failures.append('rewrite %s in %s %s: defects %s, %d parts' % (name, source, options, defects, len(docs)))
        if len(leaves(msg)) != len(leaves(parse(messages[source])[0])):
            failures.append('rewrite %s in %s: %d leaves' % (name, source, len(leaves(msg))))
        for line in out.split(b'\r\n'):
            if len(line) > 998:
                failures.append('rewrite %s in %s: a line of %d bytes' % (name, source, len(line)))
                break
    # A part file removed by a plug-in takes its part out of the message.
    out = writer.write(messages['nested_mixed'], '--remove-file', 'virus.exe')
    msg, defects = parse(out[len(ENVELOPE):])
    if defects or 'virus.exe' in [p.get_filename() for p in leaves(msg)]:
        failures.append('remove virus.exe: still there or defects %s' % defects)


def check_preamble_kept(writer, messages, failures):
    """An attached message rebuilt after a delete inside it keeps its preamble and epilogue, and so does the message
    around it: the output is the input without the deleted part, byte for byte, by either serialiser."""
    data = messages['rfc822_preamble']
    start = data.index(b'\r\n--IN\r\nContent-Type: application/octet-stream')
    expected = data[:start] + data[data.index(b'\r\n--IN--'):]
    for options in ([], ['--extended']):
        out = writer.write(data, '--delete', 'inner.exe', *options)[len(ENVELOPE):]
        if out != expected:
            at = first_difference(out, expected)
            failures.append('preamble %s: differs at %d: %r / %r' % (options, at, out[at - 20:at + 40],
                                                                     expected[at - 20:at + 40]))


def attached_subjects(msg):
    return [str(p.get_content()['Subject']) for p in msg.walk() if p.get_content_type() == 'message/rfc822']


def check_attached_deletes(writer, messages, failures):
    """An attachment deleted inside an attached message is gone; the attached message keeps its header and the
    rest of its parts, and everything outside it is as it stood."""
    # Python does not decode an attached message labelled base64: the same message unlabelled is the reference.
    for source, name, reference, options in (
            (source, name, reference, options)
            for source, name, reference in (('rfc822_mixed', 'inner.exe', 'rfc822_mixed'),
                                            ('rfc822_alternative', 'alt.pdf', 'rfc822_alternative'),
                                            ('rfc822_base64', 'inner.exe', 'rfc822_mixed'))
            # The same through the extended part's own serialiser.
            for options in ([], ['--extended'])):
        out = writer.write(messages[source], '--delete', name, *options)
        label = ' '.join([source] + options)
        msg, defects = parse(out[len(ENVELOPE):])
        before = parse(messages[reference])[0]
        names = [p.get_filename() for p in leaves(msg)]
        kept = [p.get_content_type() for p in leaves(before) if p.get_filename() != name]
        if defects or name in names or [p.get_content_type() for p in leaves(msg)] != kept:
            failures.append('delete %s in %s: names %s defects %s' % (name, label, names, defects))
        if attached_subjects(msg) != attached_subjects(before):
            failures.append('delete %s in %s: attached message header %s' % (name, label, attached_subjects(msg)))
        outer = messages[source].split(b'Content-Type: message/rfc822')[0]
        if not out[len(ENVELOPE):].startswith(outer):
            failures.append('delete %s in %s: the outer parts changed' % (name, label))


def main():
    tool, gmime = sys.argv[1], sys.argv[2]
    messages = corpus()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        writer = Writer(tool, gmime, folder)
        for name, data in messages.items():
            check_untouched(writer, name, data, failures)
        check_changes(writer, messages, failures)
    for failure in failures:
        print('FAIL', failure)
    print('%d messages, %d failures' % (len(messages), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
