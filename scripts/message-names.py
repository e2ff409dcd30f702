#!/usr/bin/python3
"""Writes the C++ header of a bundle's message ids from its messages.txt.

Every entry of the message table carries its name on the comment line right above it:

    # MSG_INCOMPLETE_SESSION
    0x80000120 R[%1!d!] Incomplete SMTP session from host: %2 [%3]\\r\\n

The header gives each name as a constant in the namespace asked for, so that code logs MSG_INCOMPLETE_SESSION
instead of the bare number. An entry without a name, a name without an entry below it, and a name or id given
twice fail the build with the file and line.

usage: message-names.py MESSAGES_TXT HEADER NAMESPACE
"""
import re
import sys

NAME = re.compile(r"^\s*#\s*(MSG_[A-Z0-9_]+)\s*$")
ENTRY = re.compile(r"^\s*(0[xX][0-9A-Fa-f]+|[0-9]+)[ \t](.*)$")
IGNORED = re.compile(r"^\s*(#.*)?$")


def read_names(path):
    """The (name, id, text) of every entry, in file order; exits with a message on a fault."""
    entries, names, ids = [], {}, {}
    pending = None  # (name, line number) of a name line waiting for its entry
    with open(path, encoding="utf-8-sig") as table:
        for number, line in enumerate(table, start=1):
            line = line.rstrip("\r\n")
            name = NAME.match(line)
            entry = ENTRY.match(line)
            if name:
                if pending:
                    fail(path, pending[1], f"{pending[0]} names no entry")
                pending = (name.group(1), number)
            elif entry:
                if not pending:
                    fail(path, number, "entry without a name: put '# MSG_...' on the line above")
                value = int(entry.group(1), 0)
                if pending[0] in names:
                    fail(path, pending[1], f"name {pending[0]} also on line {names[pending[0]]}")
                if value in ids:
                    fail(path, number, f"id 0x{value:08X} also on line {ids[value]}")
                names[pending[0]], ids[value] = pending[1], number
                entries.append((pending[0], value, entry.group(2)))
                pending = None
            elif IGNORED.match(line):
                if pending:
                    fail(path, pending[1], f"{pending[0]} is not right above its entry")
            else:
                fail(path, number, "neither an entry nor a comment")
    if pending:
        fail(path, pending[1], f"{pending[0]} names no entry")
    return entries


def fail(path, number, what):
    sys.exit(f"{path}:{number}: {what}")


def header(source, namespace, entries):
    lines = [f"// Generated from {source} by scripts/message-names.py; edit the table, not this file.",
             "#pragma once", "", "#include <cstdint>", "", f"namespace {namespace} {{", ""]
    for name, value, text in entries:
        shown = text.replace("\\r\\n", "").rstrip("\\")  # a trailing backslash would continue the comment
        lines.append(f"inline constexpr std::uint32_t {name} = 0x{value:08X}u;  // {shown}")
    lines += ["", f"}}  // namespace {namespace}", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, target, namespace = sys.argv[1:]
    text = header(source[source.find("resources/"):], namespace, read_names(source))
    try:
        with open(target, encoding="utf-8") as old:
            if old.read() == text:
                return  # unchanged: keep the time stamp so nothing recompiles
    except FileNotFoundError:
        pass
    with open(target, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
