#!/usr/bin/python3
"""Checks that no #include runs from a lower layer of the tree to a higher one.

The layers come from a table (scripts/layers.txt, whose head explains the rule); the few includes the design
needs across the rule stand in an allow-list, each with its reason. Every quoted #include of every C and C++
source below the root is checked; one that names no file of the tree (a system or generated header) is passed
over. Exit status 0 when all is well, 1 with one line per fault, 2 when the table or the allow-list is unreadable.

Usage: check-layers.py [--root DIR] [--layers FILE] [--allow FILE]
"""

import argparse
import fnmatch
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.hh', '.c', '.cc', '.cpp', '.cxx', '.inl', '.ipp')
COLUMNS = ('core', 'ui', 'top', 'test')
# Folders whose files are tests of the module they sit in.
TEST_FOLDERS = ('tests', 'fuzz', 'bench')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class TableError(Exception):
    pass


class Layer:
    def __init__(self, prefix, column, rank, name):
        self.prefix = prefix
        self.column = column
        self.rank = rank
        self.name = name

    def __str__(self):
        return '%s (%s %d)' % (self.name, self.column, self.rank)

    def may_include(self, other):
        if self.name == other.name or self.column == 'top':
            return True
        if other.column in ('top', 'test'):
            return False
        if self.column == 'ui':
            return other.rank <= self.rank
        if other.column != 'core':
            return False
        # The core column only downwards; the harness as low as its rank.
        return other.rank < self.rank if self.column == 'core' else other.rank <= self.rank


def read_table(path):
    layers = []
    with open(path, encoding='utf-8') as table:
        for number, line in enumerate(table, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            fields = line.split(None, 3)
            if len(fields) != 4 or fields[1] not in COLUMNS or not fields[2].isdigit():
                raise TableError('%s:%d: expected "prefix column rank name", column one of %s'
                                 % (path, number, ', '.join(COLUMNS)))
            prefix = fields[0] if fields[0].endswith('/') else fields[0] + '/'
            layers.append(Layer(prefix, fields[1], int(fields[2]), fields[3]))
    if not layers:
        raise TableError('%s: no layers' % path)
    return layers


def read_allow_list(path):
    """{(file, include): line number}; every entry must give its reason."""
    allowed = {}
    with open(path, encoding='utf-8') as listing:
        for number, line in enumerate(listing, 1):
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            fields = line.split(None, 2)
            if len(fields) < 3 or not fields[2].strip():
                raise TableError('%s:%d: expected "file include reason"' % (path, number))
            allowed[(fields[0], fields[1])] = number
    return allowed


def prefix_matches(prefix, path):
    parts = prefix.rstrip('/').split('/')
    names = path.split('/')
    return len(names) > len(parts) and all(fnmatch.fnmatchcase(n, p) for n, p in zip(names, parts))


def layer_of(layers, path):
    best = None
    for layer in layers:
        if prefix_matches(layer.prefix, path) and (best is None or len(layer.prefix) > len(best.prefix)):
            best = layer
    return best


def is_test_file(layer, path):
    """Whether the file is test code: in a tests/, fuzz/ or bench/ folder, or of the harness's column."""
    return layer.column == 'test' or any(part in TEST_FOLDERS for part in path.split('/')[:-1])


def source_files(root):
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        # Build trees and hidden folders (.git) hold no sources of ours.
        folders[:] = sorted(f for f in folders
                            if not f.startswith('.') and not (relative == '.' and f.startswith('build')))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(relative, name)).replace(os.sep, '/')


def resolve(root, source, included):
    """The tree path an include names: beside the including file first, then from the root."""
    for candidate in (os.path.join(os.path.dirname(source), included), included):
        candidate = os.path.normpath(candidate).replace(os.sep, '/')
        if not candidate.startswith('../') and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(root, layers, allowed):
    faults = []
    used = set()
    for source in source_files(root):
        layer = layer_of(layers, source)
        if layer is None:
            faults.append('%s: in no layer of the table (add its folder to the table)' % source)
            continue
        source_is_test = is_test_file(layer, source)
        with open(os.path.join(root, source), encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, source, match.group(1))
                if target is None:
                    continue
                target_layer = layer_of(layers, target)
                if target_layer is None:
                    continue  # reported as a source of its own
                target_is_test = is_test_file(target_layer, target)
                if source_is_test:
                    # A test may include the harness and anything its module's layer may.
                    ok = target_layer.column == 'test' or layer.may_include(target_layer)
                else:
                    ok = not target_is_test and layer.may_include(target_layer)
                if ok:
                    continue
                if (source, target) in allowed:
                    used.add((source, target))
                    continue
                what = 'test code ' if target_is_test and not source_is_test else ''
                faults.append('%s:%d: includes %s"%s": %s may not include %s%s'
                              % (source, number, what, match.group(1), layer, what, target_layer))
    for entry, number in sorted(allowed.items(), key=lambda item: item[1]):
        if entry not in used:
            faults.append('allow-list line %d: "%s" no longer includes "%s" across the layers (remove the line)'
                          % (number, entry[0], entry[1]))
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--root', default=os.path.dirname(here), help='the tree to check')
    parser.add_argument('--layers', default=os.path.join(here, 'layers.txt'), help='the layer table')
    parser.add_argument('--allow', default=os.path.join(here, 'layers-allow.txt'),
                        help='the allowed crossings, each with its reason')
    args = parser.parse_args()
    try:
        layers = read_table(args.layers)
        allowed = read_allow_list(args.allow)
    except (OSError, TableError) as error:
        print('check-layers: %s' % error, file=sys.stderr)
        return 2
    faults = check(args.root, layers, allowed)
    for fault in faults:
        print(fault)
    if faults:
        print('check-layers: %d include(s) cross the layers of %s' % (len(faults), args.layers), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
