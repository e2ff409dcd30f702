"""The ANSI code page of the parser's platform, Windows-1252, with its five unassigned bytes (0x81, 0x8D, 0x8F,
0x90, 0x9D) kept as the C1 controls of the same value, as the platform's lossless round trip does."""


def ansi_char(byte):
    try:
        return bytes([byte]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(byte)


def ansi_to_utf8(data):
    """Bytes read as the ANSI code page and written as UTF-8, as a host hands a document over."""
    return "".join(ansi_char(b) for b in data).encode("utf-8")
