#!/usr/bin/python3
"""Archives the archive tests need that no packing tool makes on request: limits (deflated zeros, small on
disk), members with hostile names and types, and office documents that are ZIP files.

Usage: archive_fixtures.py KIND OUT   (KIND as in the table at the end; OUT the file to write)
"""
import io
import struct
import sys
import tarfile
import zipfile

MB100 = 102400000


def zeros_zip(out, sizes):
    """One deflated member of zeros per size, written in 1 MB steps so memory stays small."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        chunk = bytes(1 << 20)
        for i, size in enumerate(sizes):
            info = zipfile.ZipInfo("zero%d.bin" % i)
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=size >= (1 << 31)) as f:
                left = size
                while left:
                    n = min(left, len(chunk))
                    f.write(chunk[:n])
                    left -= n


def entries(out, count):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(count):
            z.writestr("f%05d.txt" % i, "member %d\n" % i)


def lying_size(out):
    """A member of 200 MB of zeros whose headers (local and central) claim 10 bytes."""
    zeros_zip(out, [200 * 1000 * 1000])
    data = bytearray(open(out, "rb").read())
    assert data[:4] == b"PK\x03\x04"
    struct.pack_into("<I", data, 22, 10)
    cd = data.rfind(b"PK\x01\x02")
    struct.pack_into("<I", data, cd + 24, 10)
    open(out, "wb").write(bytes(data))


HOSTILE_NAMES = ["../../x", "/abs/x", "a\\..\\..\\b", "dup.txt", "dup.txt", "n" * 300 + ".txt",
                 "d\u00e9j\u00e0 vu.txt", "sub/dir/deep.txt", ".", ".."]


def hostile_zip(out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for i, name in enumerate(HOSTILE_NAMES):
            z.writestr(zipfile.ZipInfo(name), "member %d\n" % i)
        link = zipfile.ZipInfo("link")
        link.create_system = 3
        link.external_attr = (0o120777 << 16)
        z.writestr(link, "../../../outside")
        z.writestr("cafX.txt", "cp437 name\n")
    data = open(out, "rb").read()
    # A CP437 name (no UTF-8 flag) is written over a placeholder of the same length.
    data = data.replace(b"cafX.txt", b"caf\x82.txt")
    open(out, "wb").write(data)


def hostile_tar(out):
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT, encoding="utf-8") as t:
        def add(name, data=b"", **kw):
            info = tarfile.TarInfo(name)
            for k, v in kw.items():
                setattr(info, k, v)
            info.size = len(data) if info.type in (tarfile.REGTYPE, tarfile.AREGTYPE) else 0
            t.addfile(info, io.BytesIO(data) if info.size else None)
        for i, name in enumerate(HOSTILE_NAMES + [""]):
            add(name, b"member %d\n" % i)
        add("evil", type=tarfile.SYMTYPE, linkname="/tmp")
        add("evil/planted.txt", b"through the link\n")
        add("hard", type=tarfile.LNKTYPE, linkname="dup.txt")
        add("dev", type=tarfile.CHRTYPE, devmajor=1, devminor=3)
        add("fifo", type=tarfile.FIFOTYPE)
        add("folder", type=tarfile.DIRTYPE)


def office(out, kind):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        if kind == "ooxml":
            z.writestr("[Content_Types].xml", "<Types/>")
            z.writestr("word/document.xml", "<w:document/>")
        else:
            mime = {"odf": "application/vnd.oasis.opendocument.text",
                    "sxw": "application/vnd.sun.xml.base"}[kind]
            z.writestr(zipfile.ZipInfo("mimetype"), mime, compress_type=zipfile.ZIP_STORED)
            z.writestr("content.xml", "<office:document-content/>")


def mail(out, *files):
    """A stored message (envelope lines first) with each file attached in base64 under its own name."""
    from email.message import EmailMessage
    import os
    m = EmailMessage()
    m["From"] = "sender@example.org"
    m["To"] = "one@example.test"
    m["Subject"] = "archives"
    m.set_content("see the attachments\n")
    for path in files:
        m.add_attachment(open(path, "rb").read(), maintype="application", subtype="octet-stream",
                         filename=os.path.basename(path))
    envelope = b"From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Envelope-To: <one@example.test>\r\n"
    open(out, "wb").write(envelope + bytes(m).replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))


def nested(out, depth):
    """A ZIP holding a ZIP ... `depth` archives deep; the innermost holds core.txt."""
    data, name = b"the core\n", "core.txt"
    for level in range(int(depth), 0, -1):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(name, data)
        data, name = buf.getvalue(), "level%02d.zip" % level
    open(out, "wb").write(data)


def cab_attributes(out):
    """Sets the first member of the cabinet `out` read-only (with the archive bit) and dated 2020-06-15
    12:30:10 (DOS date and time, local)."""
    data = bytearray(open(out, "rb").read())
    assert data[:4] == b"MSCF"
    first_file = struct.unpack_from("<I", data, 16)[0]
    date = ((2020 - 1980) << 9) | (6 << 5) | 15
    time = (12 << 11) | (30 << 5) | (10 // 2)
    struct.pack_into("<HHH", data, first_file + 10, date, time, 0x21)
    open(out, "wb").write(bytes(data))


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lha(out, name="a.txt", data=b"alpha\n"):
    """An LHA archive of one member stored (-lh0-) under a level 0 header; no Debian tool writes LHA."""
    fields = (b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data), 0x5A8F6000, 0x20, 0, len(name)) +
              name.encode() + struct.pack("<H", crc16(data)))
    header = bytes([len(fields), sum(fields) & 0xFF]) + fields
    open(out, "wb").write(header + data + b"\0")


def zip_comment(out, size):
    """A ZIP (one member) behind a script line, its end record followed by a comment of `size` bytes."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("a.txt", "alpha\n")
        z.comment = b"c" * int(size)
    open(out, "wb").write(b"#!/bin/sh\nexit 0\n" + buf.getvalue())


KINDS = {
    "lha": lha,
    "zip-comment": zip_comment,
    "cab-attributes": cab_attributes,
    "mail": mail,
    "nested": nested,
    "entries": lambda out, n: entries(out, int(n)),
    "zeros": lambda out, *sizes: zeros_zip(out, [int(s) for s in sizes]),
    "lying": lying_size,
    "hostile-zip": hostile_zip,
    "hostile-tar": hostile_tar,
    "ooxml": lambda out: office(out, "ooxml"),
    "odf": lambda out: office(out, "odf"),
    "sxw": lambda out: office(out, "sxw"),
}

if __name__ == "__main__":
    KINDS[sys.argv[1]](sys.argv[2], *sys.argv[3:])
