#!/usr/bin/python3
"""Compares the transfer codecs with Python's own (base64/binascii, quopri/binascii, uu) on the same input.

Usage: compare_python.py TEXTCODEC_TOOL. Runs fixed-seed random bodies, Python-encoded bodies and malformed
bodies through the tool (see textcodec_tool.cpp) whole, byte by byte and in random blocks, and fails on the
first difference from what Python decodes, or when Python cannot decode what the tool encoded.
"""
import base64
import binascii
import io
import quopri
import random
import re
import subprocess
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import uu

SPLITS = ("0", "1", "3", "r7", "r1234")


def run_tool(tool, records):
    """records: list of (op, codec, split, bytes). Returns a list of (result, bytes)."""
    stream = bytearray()
    for op, codec, split, data in records:
        stream += b"%s %s %s %d\n" % (op.encode(), codec.encode(), split.encode(), len(data))
        stream += data
    proc = subprocess.run([tool], input=bytes(stream), stdout=subprocess.PIPE, timeout=600, check=False)
    if proc.returncode != 0:
        sys.exit("textcodec_tool exited with %d" % proc.returncode)
    results = []
    out = io.BytesIO(proc.stdout)
    for _ in records:
        header = out.readline().split()
        result, length = int(header[0]), int(header[1])
        results.append((result, out.read(length)))
    if len(results) != len(records):
        sys.exit("textcodec_tool answered %d of %d records" % (len(results), len(records)))
    return results


# --- what Python makes of an input ------------------------------------------------------------------------

def py_base64(data):
    """a2b_base64 (non-strict). Where it rejects a body cut inside a quantum, the bytes of the whole
    characters are what a mail reader must keep: Python's own result once the quantum is padded."""
    try:
        return True, binascii.a2b_base64(data)
    except binascii.Error:
        pass
    for pad in (b"=", b"=="):
        try:
            return True, binascii.a2b_base64(data + pad)
        except binascii.Error:
            pass
    # One lone character: it carries no whole byte.
    return True, binascii.a2b_base64(data + b"A==")[:-1]


def py_qp(data):
    return True, quopri.decodestring(data)


def py_qpheader(data):
    return True, binascii.a2b_qp(data, header=True)


def py_uu(data):
    out = io.BytesIO()
    try:
        uu.decode(io.BytesIO(data), out, quiet=True)
        return True, out.getvalue()
    except uu.Error as e:
        # A body without "end" keeps what was decoded; one without a begin line is not uuencoded.
        return "Truncated" in str(e), out.getvalue()
    except binascii.Error:
        return False, out.getvalue()


def py_begin_line(line):
    return py_uu(line + b"\nend\n")[0]


def py_uu_mail(data):
    """Python's uu wants "begin", a space, an octal mode, a space and the name. Mail also has "begin" and a blank
    before a name or a mode alone: such a line opens the block when the line after it decodes or ends the block.
    Python is given that line with a mode; the decoding itself stays Python's."""
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()  # no line after the last line break
    for i, line in enumerate(lines):
        if py_begin_line(line):
            return py_uu(data)
        if (re.match(rb"begin[ \t\0]", line) and i + 1 < len(lines)
                and py_uu(b"begin 644 x\n" + lines[i + 1] + b"\n")[0]):
            return py_uu(b"\n".join([b"begin 644 x"] + lines[i + 1:]) + (b"\n" if data.endswith(b"\n") else b""))
    return py_uu(data)


def py_identity(data):
    return True, data


DECODERS = {"base64": py_base64, "qp": py_qp, "qpheader": py_qpheader, "uu": py_uu_mail, "xuu": py_uu_mail,
            "7bit": py_identity, "8bit": py_identity, "binary": py_identity}


# --- bodies ------------------------------------------------------------------------------------------------

def random_body(rng):
    kind = rng.randrange(5)
    n = rng.choice((0, 1, 2, 3, 44, 45, 46, 57, 75, 76, 77, rng.randrange(4000)))
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(n))
    if kind == 1:  # text lines with blanks before the line breaks and long lines
        words = [b"alpha", b"=", b" ", b"\t", b"\r\n", b"beta  ", b"x" * 90, b"caf\xe9", b"\n", b"\r", b".", b"From "]
        return b"".join(rng.choice(words) for _ in range(n // 4))
    if kind == 2:
        return bytes(rng.choice(b" \t\r\n=") for _ in range(n))
    if kind == 3:
        return b"\x00" * n
    return bytes(rng.randrange(32, 127) for _ in range(n))


def python_encodings(rng, body):
    """(codec, encoded) pairs that Python's encoders produce for the body."""
    name = b"file name.bin"
    uu_out = io.BytesIO()
    uu.encode(io.BytesIO(body), uu_out, name="file.bin", backtick=rng.random() < 0.5)
    return [
        ("base64", base64.encodebytes(body)),
        ("base64", base64.b64encode(body)),
        ("base64", base64.encodebytes(body).replace(b"\n", b"\r\n")),
        ("qp", quopri.encodestring(body)),
        ("qp", binascii.b2a_qp(body, quotetabs=True, istext=False)),
        ("qp", binascii.b2a_qp(body).replace(b"\n", b"\r\n")),
        ("qpheader", binascii.b2a_qp(body, header=True)),
        ("uu", uu_out.getvalue()),
        ("xuu", uu_out.getvalue().replace(b"\n", b"\r\n")),
        ("uu", b"begin 644 " + name + b"\n" + b"".join(binascii.b2a_uu(body[i:i + 45], backtick=True)
                                                      for i in range(0, len(body), 45)) + b"`\nend\n"),
    ]


def malformed_base64(rng):
    n = rng.randrange(40)
    text = bytes(rng.choice(b"QUJDRA==ab/+\r\n -!=*\x00\xff") for _ in range(n))
    if rng.random() < 0.5:
        valid = base64.b64encode(bytes(rng.randrange(256) for _ in range(rng.randrange(30))))
        cut = rng.randrange(len(valid) + 1)
        text = valid[:cut] + text[:rng.randrange(4)] + valid[cut:]
    return text


def malformed_qp(rng):
    n = rng.randrange(40)
    return bytes(rng.choice(b"==AaFf09gG \t\r\n_x\xe9") for _ in range(n))


UU_BEGINS = [b"begin 644 a.txt", b"begin 0644 x y", b"begin 644 ", b"begin 644", b"begin  644 a", b"begin644 a",
             b"begin 6a4 a", b"begin +644 a", b"begin -0o6_4 a", b"begin 0o_7 a", b"begin 0o a", b"begin 6__4 a",
             b"begin \t644\v a", b"begin 64_ a", b"begin 08 a", b"Begin 644 a", b"begin", b"beginning 644 a",
             b"begin 0 a", b"begin \x1c644 a", b"begin report.doc", b"begin\t644 a", b"begin \t a.b ", b"begin\0a",
             b"begin here"]
UU_ENDS = [b"end", b" end ", b"\tend\f", b"end\r", b"endx", b"END", b"e nd", b"\vend", b""]


def uu_line(rng):
    chunk = bytes(rng.randrange(256) for _ in range(rng.randrange(46)))
    line = binascii.b2a_uu(chunk, backtick=rng.random() < 0.5).rstrip(b"\n")
    damage = rng.randrange(9)
    if damage == 0 and line:  # a wrong count
        line = bytes([rng.randrange(32, 97)]) + line[1:]
    elif damage == 1:  # cut short
        line = line[:rng.randrange(len(line) + 1)]
    elif damage == 2:  # trailing garbage or padding
        line += bytes(rng.choice(b" `~a\x01") for _ in range(rng.randrange(1, 4)))
    elif damage == 3 and len(line) > 1:  # an illegal character among the counted ones
        i = rng.randrange(1, len(line))
        line = line[:i] + bytes([rng.choice(b"a{\x01\t\x7f")]) + line[i + 1:]
    elif damage == 4:
        line = b""
    elif damage == 5 and len(line) > 1:
        i = rng.randrange(1, len(line))
        line = line[:i] + b"\r" + line[i:]
    return line


def malformed_uu(rng):
    eols = [b"\n", b"\r\n", b"\r"]
    lines = []
    for _ in range(rng.randrange(3)):
        lines.append(rng.choice([b"some text", b"begin", b"begin 644"] + UU_BEGINS))
    if rng.random() < 0.8:
        lines.append(rng.choice(UU_BEGINS))
    lines += [uu_line(rng) for _ in range(rng.randrange(6))]
    if rng.random() < 0.8:
        lines.append(rng.choice(UU_ENDS))
        lines += [uu_line(rng) for _ in range(rng.randrange(2))]
    body = b"".join(line + (rng.choice(eols) if rng.random() < 0.9 else b"\n") for line in lines)
    if rng.random() < 0.3:
        body = body.rstrip(b"\r\n")  # no line break at the very end
    return body


# --- the checks ----------------------------------------------------------------------------------------------

class Checker:
    def __init__(self, tool):
        self.tool = tool
        self.failures = 0
        self.compared = 0

    def fail(self, what, data, expected, got):
        self.failures += 1
        if self.failures <= 20:
            print("MISMATCH %s\n  input:    %r\n  expected: %r\n  got:      %r" % (what, data[:300], expected, got))

    def decode_cases(self, cases):
        """cases: (codec, input). Our decode in every split must equal Python's."""
        records = [("decode", codec, split, data) for codec, data in cases for split in SPLITS]
        results = iter(run_tool(self.tool, records))
        for codec, data in cases:
            ok, expected = DECODERS[codec](data)
            for split in SPLITS:
                result, got = next(results)
                self.compared += 1
                if (result == 1) != ok or got != expected:
                    self.fail("decode %s split %s (result %d, Python ok %s)" % (codec, split, result, ok),
                              data, expected, got)

    def encode_cases(self, cases):
        """cases: (codec, body). Every split must give the same encoding, and Python must decode it back."""
        records = [("encode", codec, split, body) for codec, body in cases for split in SPLITS]
        results = iter(run_tool(self.tool, records))
        # Our decoders must read back what our encoders wrote: gathered into one run, since each start of the
        # sanitized tool costs far more than the comparisons.
        round_trips = []
        for codec, body in cases:
            whole = None
            for split in SPLITS:
                result, encoded = next(results)
                self.compared += 1
                if whole is None:
                    whole = encoded
                elif encoded != whole:
                    self.fail("encode %s split %s differs from whole" % (codec, split), body, whole, encoded)
                if codec == "qpheader" and any(b <= 0x20 or b >= 0x7F for b in encoded):
                    self.fail("our %s encoding holds a byte an encoded word may not" % codec, body, body, encoded)
                wrapped = b"begin 666 f\r\n" + encoded if codec == "uu" else encoded
                ok, decoded = DECODERS[codec](wrapped)
                if result != 1 or not ok or decoded != body:
                    self.fail("Python decoding of our %s encoding, split %s" % (codec, split), body, body, decoded)
            round_trips.append((codec, whole if codec != "uu" else b"begin 666 f\r\n" + whole))
        self.decode_cases(round_trips)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    checker = Checker(sys.argv[1])
    rng = random.Random(20240501)
    bodies = [random_body(rng) for _ in range(60)]

    checker.encode_cases([(codec, body) for body in bodies
                          for codec in ("base64", "qp", "qpheader", "uu", "xuu", "7bit", "8bit", "binary")])
    checker.decode_cases([pair for body in bodies[:40] for pair in python_encodings(rng, body)])
    checker.decode_cases([("base64", malformed_base64(rng)) for _ in range(400)])
    checker.decode_cases([(codec, malformed_qp(rng)) for _ in range(300) for codec in ("qp", "qpheader")])
    checker.decode_cases([("uu", malformed_uu(rng)) for _ in range(600)])

    print("%d comparisons, %d mismatches" % (checker.compared, checker.failures))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
