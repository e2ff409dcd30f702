#!/usr/bin/python3
"""Checks the header parser against Python's email package (email.policy.default) on real messages.

Usage: compare_python.py HEADER_DUMP [FOLDER ...]

Folders default to the e-mail test messages of Python's own test suite (Debian: libpython3.11-testsuite) and to
tests/data beside this script. For every message file:
  - the header block written back unchanged equals the input bytes it was read from, and the same holds when the
    file is fed in 7-byte chunks, which must give the same fields;
  - the field names, in order, are those Python finds, and the mailbox "From " line is Python's unixfrom;
  - each field's decoded value equals str() of Python's header for it, after the normalisations below;
  - for each address field (the fields Python reads as address headers), our (display name, address) pairs equal
    email.utils.getaddresses() on the raw field value, after the normalisation below.

Normalisations, applied to both sides:
  1. Unfolding (CR LF or LF before a blank or tab removed): Python keeps the line breaks of folded values in str();
     our decoded values are unfolded.
  2. Structured fields (every header class of Python's other than the unstructured one) are passed through
     policy.header_factory and compared as str(): Python re-renders dates, MIME parameters, message ids and
     addresses (day numbers padded, zone comments and address comments dropped, parameters quoted), which is
     presentation, not decoding.
  3. Address lists: getaddresses marks empty list members and empty groups ("undisclosed-recipients:;") with the
     pair ('', ''); those pairs are dropped, and so are our recipients that stand for an empty group.
No message is excluded. Where our reading of an address field knowingly differs from Python's, the table
KNOWN_ADDRESS_DIFFERENCES gives our pairs and why; Python's answer there must be its own or a strict rejection.
"""
import email
import email.headerregistry
import email.policy
import email.utils
import glob
import json
import os
import re
import subprocess
import sys
import sysconfig

FOLD = re.compile(r'\r?\n(?=[ \t])')
POLICY = email.policy.default

# (file, field) -> (our pairs, why). Python's strict getaddresses (Debian's 3.11) answers no pairs for a field
# that is no RFC 5322 address-list; a lenient one answers ours.
KNOWN_ADDRESS_DIFFERENCES = {
    ('no_colon_line.eml', 'To'): (
        [('', 'alice@example.com'), ('', 'bob@example.com')],
        "';' between addresses: an address-list separates with ',' alone, but the header parser also takes ';' "
        "(the envelope lists and some mail programs write it)"),
}


def unfold(text):
    return FOLD.sub('', text)


def structured(name, text):
    try:
        return str(POLICY.header_factory(name, unfold(text)))
    except Exception as e:  # Python's own parser gave up; compare its error text instead
        return 'error: %r' % (e,)


def dump_all(tool, paths, chunks):
    """{(path, chunk): dump} from one run of the tool over every file and chunk size."""
    keys = [(path, chunk) for path in paths for chunk in chunks]
    args = [arg for path, chunk in keys for arg in (path, str(chunk))]
    out = subprocess.run([tool] + args, check=True, capture_output=True).stdout.splitlines()
    if len(out) != len(keys):
        sys.exit('header_dump answered %d of %d files' % (len(out), len(keys)))
    return {key: json.loads(line) for key, line in zip(keys, out)}


def text(hexbytes):
    return bytes.fromhex(hexbytes).decode('utf-8', 'surrogateescape')


def check_file(dumps, path):
    errors = []
    raw = open(path, 'rb').read()
    whole = dumps[(path, 102400)]
    chunked = dumps[(path, 7)]

    if bytes.fromhex(whole['stored']) != raw[:whole['taken']]:
        errors.append('header block written back differs from the input')
    if bytes.fromhex(chunked['stored']) != raw[:chunked['taken']]:
        errors.append('header block read in 7-byte chunks, written back, differs from the input')
    extra = chunked['fields'][len(whole['fields']):]
    # A line that is no field ends the block; when it straddles two chunks its first bytes were already taken as
    # header, so it stays in the block as an unparsed line of its own: the only difference chunking may make.
    if chunked['fields'][:len(whole['fields'])] != whole['fields'] or \
            (extra and (len(extra) != 1 or extra[0]['kind'] != 'unparsed' or whole['terminator'] is not None)):
        errors.append('fields read in 7-byte chunks differ from those read whole')

    msg = email.message_from_bytes(raw, policy=POLICY)
    envelope = [f for f in whole['fields'] if f['kind'] == 'from']
    unixfrom = msg.get_unixfrom()
    if (text(envelope[0]['value']) if envelope else None) != unixfrom:
        errors.append('envelope line %r, Python %r' % (envelope and text(envelope[0]['value']), unixfrom))
    ours = [f for f in whole['fields'] if f['kind'] == 'field']
    theirs = list(msg.items())
    raws = list(msg.raw_items())
    names = [text(f['name']) for f in ours]
    if names != [k for k, _ in theirs]:
        errors.append('field names %r, Python %r' % (names, [k for k, _ in theirs]))
        return errors
    for f, (name, header), (_, rawvalue) in zip(ours, theirs, raws):
        decoded = text(f['decoded'])
        if isinstance(header, email.headerregistry.UnstructuredHeader):
            mine, python = unfold(decoded), unfold(str(header))
        else:
            mine, python = structured(name, decoded), structured(name, str(header))
        if mine != python:
            errors.append('%s: decoded %r, Python %r' % (name, mine, python))
        if isinstance(header, email.headerregistry.AddressHeader):
            pairs = [(text(n), text(a)) for n, a, _, empty in f['addresses'] if not empty]
            python_pairs = [p for p in email.utils.getaddresses([rawvalue]) if p != ('', '')]
            known = KNOWN_ADDRESS_DIFFERENCES.get((os.path.basename(path), name))
            if known is None:
                if pairs != python_pairs:
                    errors.append('%s: addresses %r, getaddresses %r' % (name, pairs, python_pairs))
            elif pairs != known[0]:
                errors.append('%s: addresses %r, expected %r (%s)' % (name, pairs, known[0], known[1]))
            elif python_pairs not in ([], pairs):
                errors.append('%s: getaddresses %r is neither ours nor a rejection' % (name, python_pairs))
    return errors


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    folders = sys.argv[2:] or [
        os.path.join(sysconfig.get_paths()['stdlib'], 'test', 'test_email', 'data'),
        os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data')]
    failed = checked = 0
    for folder in folders:
        files = sorted(glob.glob(os.path.join(folder, 'msg_*.txt')) + glob.glob(os.path.join(folder, '*.eml')))
        if not files:
            print('no message files in %s (is libpython3.11-testsuite installed?)' % folder)
            return 1
        dumps = dump_all(tool, files, (102400, 7))
        for path in files:
            checked += 1
            errors = check_file(dumps, path)
            for e in errors:
                print('%s: %s' % (os.path.basename(path), e))
            failed += bool(errors)
    print('%d passed, %d failed' % (checked - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
