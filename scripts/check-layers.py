#!/usr/bin/python3
"""Checks that no #include runs from a lower layer of the tree to a higher one.

The layers come from a table (scripts/layers.txt, whose head explains the rule); the few includes the design
needs across the rule stand in an allow-list, each with its reason. The table may also order the folders inside a
module. Every #include of every C and C++ source below the root is checked: a quoted one as found beside the
including file or from the root, an angle-bracket one from the root; one that names no file of the tree (a system
or generated header) is passed over. Includes of production code must also leave the folders of the tree without
a cycle: every cycle is reported once, with one include for each of its steps. Exit status 0 when all is well,
1 with one line per fault, 2 when the table or the allow-list is unreadable.

Usage: check-layers.py [--root DIR] [--layers FILE] [--allow FILE]
"""

import argparse
import fnmatch
import itertools
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.hh', '.c', '.cc', '.cpp', '.cxx', '.inl', '.ipp')
COLUMNS = ('core', 'ui', 'top', 'test')
# Folders whose files are tests of the module they sit in.
TEST_FOLDERS = ('tests', 'fuzz', 'bench')
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# A tangled tree can hold very many cycles; past this many the rest are summed up in one line.
MOST_CYCLES = 100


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


class InnerOrder:
    """The order of the folders inside one module: a file may include its own folder and the ones listed lower."""

    ROOT = '.'

    def __init__(self, prefix, groups):
        self.prefix = prefix
        self.groups = groups
        self.rank = {folder: rank for rank, group in enumerate(groups) for folder in group}

    def __str__(self):
        return ' < '.join('+'.join(group) for group in self.groups)

    def folder_of(self, path):
        """The module's folder the file sits in ('.' for the module's root files); None for a file outside."""
        if not path.startswith(self.prefix):
            return None
        names = path[len(self.prefix):].split('/')
        return names[0] if len(names) > 1 else self.ROOT

    def may_include(self, folder, other):
        return folder == other or self.rank[other] < self.rank[folder]

    def describe(self, folder):
        return self.prefix + ' (its root files)' if folder == self.ROOT else self.prefix + folder + '/'


def read_table(path):
    """The layers and the inner orders of the table."""
    layers = []
    orders = []
    with open(path, encoding='utf-8') as table:
        for number, line in enumerate(table, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if line.split()[0] == 'inner':
                orders.append(read_inner_order('%s:%d' % (path, number), line.split()[1:], orders))
                continue
            fields = line.split(None, 3)
            if len(fields) != 4 or fields[1] not in COLUMNS or not fields[2].isdigit():
                raise TableError('%s:%d: expected "prefix column rank name", column one of %s'
                                 % (path, number, ', '.join(COLUMNS)))
            prefix = fields[0] if fields[0].endswith('/') else fields[0] + '/'
            layers.append(Layer(prefix, fields[1], int(fields[2]), fields[3]))
    if not layers:
        raise TableError('%s: no layers' % path)
    return layers, orders


def read_inner_order(where, fields, orders):
    if len(fields) < 2 or '*' in fields[0]:
        raise TableError('%s: expected "inner prefix folder...", the folders lowest first, side by side joined '
                         'with \'+\'' % where)
    prefix = fields[0] if fields[0].endswith('/') else fields[0] + '/'
    groups = [group.split('+') for group in fields[1:]]
    folders = [folder for group in groups for folder in group]
    for folder in folders:
        plain = folder == InnerOrder.ROOT or (folder and not folder.startswith('.') and '/' not in folder)
        if not plain or folder in TEST_FOLDERS or folders.count(folder) > 1:
            raise TableError('%s: "%s" is no folder to order: one name of a folder of %s (or \'.\' for its root '
                             'files), not a test folder, listed once' % (where, folder, prefix))
    if any(order.prefix == prefix for order in orders):
        raise TableError('%s: %s has an inner order already' % (where, prefix))
    return InnerOrder(prefix, groups)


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


def resolve(root, candidates):
    """The first candidate that is a file of the tree, as a tree path."""
    for candidate in candidates:
        candidate = os.path.normpath(candidate).replace(os.sep, '/')
        if not candidate.startswith('../') and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def includes_of(root, source):
    """(line, the include as written, tree path) for each include of the source that names a file of the tree.
    A quoted include is looked for beside the including file first, then from the root; an angle-bracket one
    from the root only, as the compiler's include path has it."""
    with open(os.path.join(root, source), encoding='utf-8', errors='replace') as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, angled = match.groups()
            if quoted is not None:
                target = resolve(root, (os.path.join(os.path.dirname(source), quoted), quoted))
            else:
                target = resolve(root, (angled,))
            if target is not None:
                yield number, ('"%s"' % quoted if quoted is not None else '<%s>' % angled), target


def inner_fault(orders, source, target):
    """What breaks the order inside a module when source includes target, or None."""
    for order in orders:
        folder, other = order.folder_of(source), order.folder_of(target)
        if folder in order.rank and other in order.rank and not order.may_include(folder, other):
            return '%s may not include %s (inside %s: %s)' % (order.describe(folder), order.describe(other),
                                                             order.prefix, order)
    return None


def layer_fault(layer, source_is_test, target_layer, what):
    """What breaks the layers when a file of layer includes one of target_layer, or None."""
    if source_is_test:
        # A test may include the harness and anything its module's layer may.
        ok = target_layer.column == 'test' or layer.may_include(target_layer)
    else:
        ok = not what and layer.may_include(target_layer)
    return None if ok else '%s may not include %s%s' % (layer, what, target_layer)


def note_unplaced(orders, source, unplaced):
    for order in orders:
        folder = order.folder_of(source)
        if folder is not None and folder not in order.rank:
            unplaced.setdefault(order.describe(folder), (order, folder))


def folder_of(path):
    return os.path.dirname(path) or '.'


def check(root, layers, orders, allowed):
    faults = []
    used = set()
    unplaced = {}
    # (folder, folder) -> the first include of production code seen from the one into the other
    steps = {}
    for source in source_files(root):
        layer = layer_of(layers, source)
        if layer is None:
            faults.append('%s: in no layer of the table (add its folder to the table)' % source)
            continue
        source_is_test = is_test_file(layer, source)
        if not source_is_test:
            note_unplaced(orders, source, unplaced)
        for number, written, target in includes_of(root, source):
            target_layer = layer_of(layers, target)
            if target_layer is None:
                continue  # reported as a source of its own
            what = 'test code ' if is_test_file(target_layer, target) and not source_is_test else ''
            fault = layer_fault(layer, source_is_test, target_layer, what)
            if not source_is_test:
                if folder_of(source) != folder_of(target):
                    steps.setdefault((folder_of(source), folder_of(target)), (source, number, written))
                fault = fault or inner_fault(orders, source, target)
            if fault is None:
                continue
            if (source, target) in allowed:
                used.add((source, target))
                continue
            faults.append('%s:%d: includes %s%s: %s' % (source, number, what, written, fault))
    for name, (order, folder) in sorted(unplaced.items()):
        faults.append('%s: in no place of the inner order of %s (add %s to its "inner" line in the table)'
                      % (name, order.prefix, folder))
    faults.extend(cycle_faults(steps))
    for entry, number in sorted(allowed.items(), key=lambda item: item[1]):
        if entry not in used:
            faults.append('allow-list line %d: "%s" no longer includes "%s" across the layers (remove the line)'
                          % (number, entry[0], entry[1]))
    return faults


def cycle_faults(steps):
    graph = {}
    for folder, other in steps:
        graph.setdefault(folder, set()).add(other)
    cycles = sorted(itertools.islice(simple_cycles(graph), MOST_CYCLES + 1))
    faults = []
    for cycle in cycles[:MOST_CYCLES]:
        examples = ('%s:%d includes %s' % steps[step] for step in zip(cycle, cycle[1:] + cycle[:1]))
        faults.append('include cycle %s: %s' % (' -> '.join(cycle + cycle[:1]), '; '.join(examples)))
    if len(cycles) > MOST_CYCLES:
        faults.append('include cycles: more than %d between the folders, the rest not shown' % MOST_CYCLES)
    return faults


def strong_components(graph):
    """The strongly connected components of {node: successors} (Tarjan's method, without recursion)."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []

    def enter(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        return node, iter(sorted(graph.get(node, ())))

    for start in sorted(graph):
        if start in index:
            continue
        work = [enter(start)]
        while work:
            node, successors = work[-1]
            for successor in successors:
                if successor not in index:
                    work.append(enter(successor))
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = set()
                    while node not in component:
                        component.add(stack.pop())
                    on_stack.difference_update(component)
                    components.append(component)
    return components


def simple_cycles(graph):
    """Every elementary cycle of {node: successors} once, from its least node (Johnson's method)."""
    pending = [component for component in strong_components(graph) if len(component) > 1]
    while pending:
        component = pending.pop()
        start = min(component)
        inside = {node: graph.get(node, set()) & component for node in component}
        yield from cycles_through(start, inside)
        rest = {node: successors - {start} for node, successors in inside.items() if node != start}
        pending.extend(component for component in strong_components(rest) if len(component) > 1)


def cycles_through(start, graph):
    path = [start]
    blocked = {start}
    closed = set()  # nodes of the path from which the start was reached again
    waiting = {node: set() for node in graph}
    work = [(start, sorted(graph[start], reverse=True))]
    while work:
        node, successors = work[-1]
        if successors:
            successor = successors.pop()
            if successor == start:
                yield list(path)
                closed.update(path)
            elif successor not in blocked:
                path.append(successor)
                work.append((successor, sorted(graph[successor], reverse=True)))
                closed.discard(successor)
                blocked.add(successor)
                continue
        if not successors:
            if node in closed:
                unblock(node, blocked, waiting)
            else:
                for successor in graph[node]:
                    waiting[successor].add(node)
            work.pop()
            path.pop()


def unblock(node, blocked, waiting):
    todo = [node]
    while todo:
        node = todo.pop()
        if node in blocked:
            blocked.discard(node)
            todo.extend(waiting[node])
            waiting[node].clear()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--root', default=os.path.dirname(here), help='the tree to check')
    parser.add_argument('--layers', default=os.path.join(here, 'layers.txt'), help='the layer table')
    parser.add_argument('--allow', default=os.path.join(here, 'layers-allow.txt'),
                        help='the allowed crossings, each with its reason')
    args = parser.parse_args()
    try:
        layers, orders = read_table(args.layers)
        allowed = read_allow_list(args.allow)
    except (OSError, TableError) as error:
        print('check-layers: %s' % error, file=sys.stderr)
        return 2
    faults = check(args.root, layers, orders, allowed)
    for fault in faults:
        print(fault)
    if faults:
        print('check-layers: %d include(s) cross the layers of %s' % (len(faults), args.layers), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
