#!/usr/bin/python3
"""Checks scripts/message-names.py: a table's faults stop the build with the file and line, and a good table gives
each name the id of the entry below it (decimal and hexadecimal ids, blank and comment lines between entries)."""
import os
import re
import subprocess
import sys
import tempfile

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "message-names.py")

FAULTS = [  # (table, line the message must name, words it must contain)
    ("# MSG_A\n0x40000001 a\\r\\n\n0x40000002 b\\r\\n\n", 3, "entry without a name"),
    ("# MSG_A\n0x40000001 a\\r\\n\n# MSG_A\n0x40000002 b\\r\\n\n", 3, "MSG_A also on line 1"),
    ("# MSG_A\n\n0x40000001 a\\r\\n\n", 1, "not right above its entry"),
    ("# MSG_A\n# MSG_B\n0x40000001 a\\r\\n\n", 1, "names no entry"),
    ("0x40000001 a\\r\\n\n# MSG_LAST\n", 1, "entry without a name"),
    ("# MSG_A\n0x40000001 a\\r\\n\n# MSG_B\n1073741825 b\\r\\n\n", 4, "id 0x40000001 also on line 2"),
]

GOOD = ("\ufeff# The table's own comment.\n# MSG_FIRST\n0x4000011E R[%1!d!] first\\r\\n\n\n"
        "  # MSG_SECOND\n1238 second ends in a backslash\\\\\n# MSG_THIRD\r\n0xC0000269 third\\x20\\r\\n\r\n")
GOOD_VALUES = {"MSG_FIRST": 0x4000011E, "MSG_SECOND": 1238, "MSG_THIRD": 0xC0000269}


def run(table, folder):
    path = os.path.join(folder, "messages.txt")
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(table)
    header = os.path.join(folder, "out.h")
    result = subprocess.run([sys.executable, GENERATOR, path, header, "testns"], capture_output=True, text=True)
    return result, path, header


def main():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for table, line, words in FAULTS:
            result, path, _ = run(table, folder)
            if result.returncode == 0 or f"{path}:{line}:" not in result.stderr or words not in result.stderr:
                failures.append(f"{table!r}: expected {path}:{line}: ... {words}, got {result.stderr.strip()!r}")
        result, _, header = run(GOOD, folder)
        if result.returncode != 0:
            failures.append(f"good table refused: {result.stderr.strip()}")
        else:
            text = open(header, encoding="utf-8").read()
            found = {m.group(1): int(m.group(2), 16)
                     for m in re.finditer(r"constexpr std::uint32_t (MSG_\w+) = 0x([0-9A-F]{8})u;", text)}
            if found != GOOD_VALUES:
                failures.append(f"names and ids {found} instead of {GOOD_VALUES}")
            if "namespace testns {" not in text:
                failures.append("the namespace asked for is missing")
            # A C++ compiler must take it: a text ending in a backslash must not swallow the next line.
            compiled = subprocess.run(["g++", "-std=c++20", "-fsyntax-only", "-x", "c++", "-"],
                                      input=text + "\nstatic_assert(testns::MSG_THIRD == 0xC0000269u);\n",
                                      capture_output=True, text=True)
            if compiled.returncode != 0:
                failures.append(f"the header does not compile: {compiled.stderr.strip()}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
