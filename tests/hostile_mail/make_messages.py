#!/usr/bin/python3
"""Writes the crafted messages of hostile_mail.py into this folder (each a few KB; run again only to change them):

  nested_rfc822.msg  eight message/rfc822 parts nested in one another
  txz_bombs.msg      a tar.xz of six ZIP files of 485 MiB of zeros each (3 GB in all when unpacked)
  small_bombs.msg    a tar.gz of three ZIP files of 800,000 bytes of zeros each (for a budget of 1,000,000)
  many_parts.msg     1,100 text parts and then invoice.exe
  zero_block.msg     gzip, bzip2 and xz files whose data begins with 512 zero bytes: an .exe, and a ZIP holding one
"""
import bz2
import gzip
import io
import lzma
import os
import tarfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ENVELOPE = b"From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Envelope-To: <one@example.test>\r\n"
EXE = b"MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00" + b"This program cannot be run in DOS mode.\r\n" * 4


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def store(name, message):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(ENVELOPE + crlf(message))


def header(subject, content_type, boundary=None):
    text = "From: sender@example.org\nTo: one@example.test\nSubject: %s\nMIME-Version: 1.0\n" % subject
    if boundary:
        return (text + 'Content-Type: %s; boundary="%s"\n\n' % (content_type, boundary)).encode()
    return (text + "Content-Type: %s\n\n" % content_type).encode()


def with_attachments(subject, files, texts=()):
    """multipart/mixed: a body, `texts` as text parts, then each (name, bytes) in base64."""
    import base64
    b = "b-" + subject.replace(" ", "-")
    out = header(subject, "multipart/mixed", b) + ("--%s\nContent-Type: text/plain\n\nsee below\n" % b).encode()
    for i, text in enumerate(texts):
        out += ("--%s\nContent-Type: text/plain\n\n%s\n" % (b, text)).encode()
    for name, data in files:
        out += ("--%s\nContent-Type: application/octet-stream; name=\"%s\"\nContent-Transfer-Encoding: base64\n"
                "Content-Disposition: attachment; filename=\"%s\"\n\n" % (b, name, name)).encode()
        encoded = base64.encodebytes(data)
        out += encoded
    return out + ("--%s--\n" % b).encode()


def nested_rfc822():
    message = header("level 8", "text/plain") + b"the innermost words\n"
    for level in range(7, -1, -1):
        message = header("level %d" % level, "message/rfc822") + message
    store("nested_rfc822.msg", message)


def zeros_zip(sizes, level=9):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=level) as z:
        chunk = bytes(1 << 20)
        for i, size in enumerate(sizes):
            info = zipfile.ZipInfo("zero%d.bin" % i)
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w") as f:
                left = size
                while left:
                    n = min(left, len(chunk))
                    f.write(chunk[:n])
                    left -= n
    return buf.getvalue()


def tar_of(members, mode):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode=mode) as t:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 1765000000
            t.addfile(info, io.BytesIO(data))
    return buf.getvalue()


def txz_bombs():
    bomb = zeros_zip([97 * 1024 * 1024] * 5)  # 485 MiB, each member within 102,400,000 bytes
    store("txz_bombs.msg", with_attachments("txz bombs", [("bombs.tar.xz", tar_of(
        [("bomb%d.zip" % i, bomb) for i in range(6)], "w:xz"))]))


def small_bombs():
    bomb = zeros_zip([400000, 400000])
    store("small_bombs.msg", with_attachments("small bombs", [("small.tar.gz", tar_of(
        [("small%d.zip" % i, bomb) for i in range(3)], "w:gz"))]))


def many_parts():
    store("many_parts.msg", with_attachments("many parts", [("invoice.exe", EXE)],
                                             ["part %d" % i for i in range(1100)]))


def zero_block():
    hidden = bytes(512) + EXE
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("invoice.exe", EXE)
    zipped = bytes(512) + buf.getvalue()
    store("zero_block.msg", with_attachments("zero block", [
        ("payment.exe.gz", gzip.compress(hidden, mtime=0)),
        ("receipt.exe.bz2", bz2.compress(hidden)),
        ("order.exe.xz", lzma.compress(hidden)),
        ("bundle.zip.gz", gzip.compress(zipped, mtime=0)),
    ]))


if __name__ == "__main__":
    import sys
    for kind in sys.argv[1:] or ["nested_rfc822", "small_bombs", "many_parts", "zero_block", "txz_bombs"]:
        globals()[kind]()
