#!/usr/bin/python3
"""The layer checker on small trees made for each case, with the repository's own layer table: a planted
crossing fails naming the file, the line and both layers; the directions the table allows pass; the allow-list
takes a crossing only with a reason and reports a line that no longer matches. Angle-bracket includes of the
tree's own headers are held to the same rules; a cycle of includes between folders fails once per cycle; and,
with a small table of its own, a module's inner order of folders is kept."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, '..', 'check-layers.py')
TABLE = os.path.join(HERE, '..', 'layers.txt')


def run(files, allow='', table=None):
    """Writes the tree {path: text}, the allow-list and the table (the repository's unless given), runs the
    checker; (exit status, output)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as out:
                out.write(text)
        allow_path = os.path.join(root, 'allow.txt')
        with open(allow_path, 'w', encoding='utf-8') as out:
            out.write(allow)
        table_path = TABLE
        if table is not None:
            table_path = os.path.join(root, 'layers.txt')
            with open(table_path, 'w', encoding='utf-8') as out:
                out.write(table)
        done = subprocess.run([sys.executable, CHECKER, '--root', root, '--layers', table_path, '--allow', allow_path],
                              capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr


def including(*targets):
    """A header including each target: quoted, unless written with its angle brackets."""
    return '// fixture\n#pragma once\n' + ''.join(
        '#include %s\n' % (t if t.startswith('<') else '"%s"' % t) for t in targets)


# Headers every case may include.
TARGETS = {
    'platform/win/Low.h': '#pragma once\n',
    'platform/ui/Window.h': '#pragma once\n',
    'family/kyr/Core.h': '#pragma once\n',
    'family/kyr/ui/Page.h': '#pragma once\n',
    'Common/Gui/Control.h': '#pragma once\n',
    'Common/amACEFramework/Proactor.h': '#pragma once\n',
    'mimeletter/Letter.h': '#pragma once\n',
    'monitor/core/Dialog.h': '#pragma once\n',
    'receiveservice/smtp/Session.h': '#pragma once\n',
    'receiveservice/tests/Support.h': '#pragma once\n',
    'tests/harness/Server.h': '#pragma once\n',
}


class CrossingsFail(unittest.TestCase):
    # (including file, included file, the two layers as the message names them)
    CASES = [
        ('platform/win/Planted.h', 'family/kyr/Core.h', 'platform (core 0)', 'family cores (core 1)'),
        ('family/kyr/Planted.cpp', 'Common/amACEFramework/Proactor.h', 'family cores (core 1)',
         'Common/amACEFramework (core 2)'),
        ('family/kyr/Planted.cpp', 'platform/ui/Window.h', 'family cores (core 1)', 'platform/ui (ui 0)'),
        ('platform/ui/Planted.cpp', 'family/kyr/Core.h', 'platform/ui (ui 0)', 'family cores (core 1)'),
        ('family/amsenderauth/ui/Planted.cpp', 'monitor/core/Dialog.h', 'family/*/ui (ui 2)', 'monitor (ui 3)'),
        ('monitor/core/Planted.cpp', 'receiveservice/smtp/Session.h', 'monitor (ui 3)',
         'programs and plug-ins (top 4)'),
        ('mimeletter/tests/planted_test.cpp', 'monitor/core/Dialog.h', 'libraries (core 3)', 'monitor (ui 3)'),
        ('Common/Gui/Planted.cpp', 'family/kyr/ui/Page.h', 'Common/Gui (ui 1)', 'family/*/ui (ui 2)'),
    ]

    def test_each_crossing_names_file_line_and_layers(self):
        for source, target, low, high in self.CASES:
            with self.subTest(source=source, target=target):
                status, output = run(dict(TARGETS, **{source: including('platform/win/Low.h', target)}))
                self.assertEqual(status, 1, output)
                self.assertIn('%s:4: includes "%s": %s may not include %s' % (source, target, low, high), output)
                self.assertEqual(output.count(source + ':'), 1, output)

    def test_production_code_may_not_include_test_code(self):
        for target in ('tests/harness/Server.h', 'receiveservice/tests/Support.h'):
            with self.subTest(target=target):
                status, output = run(dict(TARGETS, **{'receiveservice/smtp/Planted.cpp': including(target)}))
                self.assertEqual(status, 1, output)
                self.assertIn('receiveservice/smtp/Planted.cpp:3: includes test code "%s"' % target, output)

    def test_a_source_outside_every_layer_is_reported(self):
        status, output = run(dict(TARGETS, **{'newfolder/Stray.cpp': including('platform/win/Low.h')}))
        self.assertEqual(status, 1, output)
        self.assertIn('newfolder/Stray.cpp: in no layer', output)


class AllowedDirectionsPass(unittest.TestCase):
    def test_the_table_allows_these(self):
        tree = dict(TARGETS)
        tree.update({
            'family/kyr/Uses.cpp': including('platform/win/Low.h', 'family/kyr/Core.h'),
            'platform/ui/Uses.cpp': including('platform/win/Low.h'),
            'Common/Gui/Uses.cpp': including('platform/ui/Window.h', 'family/kyr/Core.h'),
            'family/kyr/ui/Uses.cpp': including('Common/Gui/Control.h', 'family/kyr/Core.h',
                                                'Common/amACEFramework/Proactor.h'),
            'monitor/core/Uses.cpp': including('family/kyr/ui/Page.h', 'mimeletter/Letter.h'),
            'mimeletter/tests/uses_test.cpp': including('tests/harness/Server.h', 'mimeletter/Letter.h'),
            'receiveservice/tests/uses_test.cpp': including('receiveservice/tests/Support.h'),
            'tests/harness/Uses.cpp': including('platform/win/Low.h'),
            'bench/uses/uses.cpp': including('receiveservice/tests/Support.h', 'monitor/core/Dialog.h'),
            # Beside the including file first, then from the root; a header of no file in the tree is passed over.
            'receiveservice/smtp/Relative.cpp': including('Session.h', 'ldap.h'),
        })
        status, output = run(tree)
        self.assertEqual(status, 0, output)
        self.assertEqual(output, '')


class AllowList(unittest.TestCase):
    PLANTED = dict(TARGETS, **{'platform/ui/Planted.cpp': including('family/kyr/Core.h')})

    def test_an_entry_with_its_reason_lets_the_crossing_pass(self):
        status, output = run(self.PLANTED, '# comment\nplatform/ui/Planted.cpp family/kyr/Core.h why it must\n')
        self.assertEqual(status, 0, output)

    def test_an_entry_without_a_reason_is_refused(self):
        status, output = run(self.PLANTED, 'platform/ui/Planted.cpp family/kyr/Core.h\n')
        self.assertEqual(status, 2, output)
        self.assertIn('allow.txt:1: expected "file include reason"', output)

    def test_an_entry_that_no_longer_crosses_is_reported(self):
        status, output = run(TARGETS, '\nplatform/ui/Gone.cpp family/kyr/Core.h the file was mended\n')
        self.assertEqual(status, 1, output)
        self.assertIn('allow-list line 2: "platform/ui/Gone.cpp" no longer includes "family/kyr/Core.h"', output)


class AngleBracketIncludes(unittest.TestCase):
    def test_a_header_of_the_tree_is_checked_as_a_quoted_one(self):
        for source, target, fault in [
                ('family/kyr/Planted.cpp', '<platform/ui/Window.h>',
                 'includes <platform/ui/Window.h>: family cores (core 1) may not include platform/ui (ui 0)'),
                ('receiveservice/smtp/Planted.cpp', '<tests/harness/Server.h>',
                 'includes test code <tests/harness/Server.h>: programs and plug-ins (top 4) may not include '
                 'test code test harness (test 0)')]:
            with self.subTest(source=source, target=target):
                status, output = run(dict(TARGETS, **{source: including('<string>', target)}))
                self.assertEqual(status, 1, output)
                self.assertIn('%s:4: %s' % (source, fault), output)

    def test_system_headers_and_names_found_only_beside_the_file_are_passed_over(self):
        # The compiler looks for <...> on the include path (the root), never beside the including file.
        tree = dict(TARGETS, **{
            'family/kyr/Uses.cpp': including('<string>', '<sys/socket.h>', '<ui/Page.h>', '<family/kyr/Core.h>'),
            'family/kyr/ui/Uses.cpp': including('<Common/Gui/Control.h>', '<Page.h>'),
        })
        status, output = run(tree)
        self.assertEqual(status, 0, output)
        self.assertEqual(output, '')


class FolderCycles(unittest.TestCase):
    # Three libraries of one layer, which the layers let include each other, and a folder inside one of them.
    TREE = dict(TARGETS, **{
        'mimeletter/Letter.h': including('htmldocreader/Reader.h'),
        'htmldocreader/Reader.h': including('fileclassify/parts/Kind.h'),
        'fileclassify/parts/Kind.h': including(),
        'fileclassify/Classify.cpp': including('fileclassify/parts/Kind.h', 'mimeletter/Letter.h'),
        # Test code is left out: its includes close no cycle.
        'fileclassify/parts/tests/kind_test.cpp': including('mimeletter/Letter.h'),
        'mimeletter/tests/Support.h': including('fileclassify/parts/Kind.h', 'fileclassify/tests/Support.h'),
        'fileclassify/tests/Support.h': including('mimeletter/tests/Support.h'),
    })
    LONG = ('include cycle fileclassify/parts -> mimeletter -> htmldocreader -> fileclassify/parts: '
            'fileclassify/parts/Kind.h:3 includes "../../mimeletter/Letter.h"; '
            'mimeletter/Letter.h:3 includes "htmldocreader/Reader.h"; '
            'htmldocreader/Reader.h:3 includes "fileclassify/parts/Kind.h"')
    # Two more, one of them through the same folders as the first.
    SHORT = ('include cycle htmldocreader -> mimeletter -> htmldocreader: '
             'htmldocreader/Back.cpp:3 includes <mimeletter/Letter.h>; '
             'mimeletter/Letter.h:3 includes "htmldocreader/Reader.h"',
             'include cycle fileclassify/parts -> htmldocreader -> fileclassify/parts: '
             'fileclassify/parts/Other.h:3 includes "htmldocreader/Reader.h"; '
             'htmldocreader/Reader.h:3 includes "fileclassify/parts/Kind.h"')

    def test_a_tree_without_a_cycle_passes(self):
        status, output = run(self.TREE)
        self.assertEqual(status, 0, output)
        self.assertEqual(output, '')

    def test_each_cycle_is_reported_once_with_an_include_for_each_step(self):
        planted = dict(self.TREE, **{'fileclassify/parts/Kind.h': including('../../mimeletter/Letter.h')})
        status, output = run(planted)
        self.assertEqual(status, 1, output)
        self.assertIn(self.LONG + '\n', output)
        self.assertEqual(output.count('include cycle'), 1, output)

        planted['htmldocreader/Back.cpp'] = including('<mimeletter/Letter.h>')
        planted['fileclassify/parts/Other.h'] = including('htmldocreader/Reader.h')
        status, output = run(planted)
        self.assertEqual(status, 1, output)
        for cycle in (self.LONG,) + self.SHORT:
            self.assertIn(cycle + '\n', output)
        self.assertEqual(output.count('include cycle'), 3, output)

    def test_a_crossing_the_allow_list_lets_pass_still_closes_a_cycle(self):
        tree = dict(TARGETS, **{'platform/win/Low.h': including('family/kyr/Core.h'),
                                'family/kyr/Core.h': including('platform/win/Low.h')})
        status, output = run(tree, 'platform/win/Low.h family/kyr/Core.h why it must\n')
        self.assertEqual(status, 1, output)
        self.assertIn('include cycle family/kyr -> platform/win -> family/kyr: family/kyr/Core.h:3 includes '
                      '"platform/win/Low.h"; platform/win/Low.h:3 includes "family/kyr/Core.h"\n', output)
        self.assertNotIn('may not include', output)


class InnerOrder(unittest.TestCase):
    # The module's folders lowest first; net and disk side by side; '.' its root files.
    TABLE = ('mod/     top  0  modules\n'
             'other/   top  0  modules\n'
             'inner mod/ base . net+disk service   # the order\n')
    TREE = {
        'mod/base/Base.h': including(),
        'mod/Root.h': including('mod/base/Base.h'),
        'mod/net/Net.h': including('mod/Root.h', 'mod/base/Base.h', 'Net.h'),
        'mod/net/deep/Socket.h': including('mod/net/Net.h'),
        'mod/disk/Disk.h': including('../base/Base.h', '<mod/Root.h>'),
        'mod/service/Service.cpp': including('mod/net/deep/Socket.h', 'mod/disk/Disk.h', 'mod/Root.h'),
        # Tests are not ordered, nor is what lies outside the module.
        'mod/tests/service_test.cpp': including('mod/service/Service.cpp', 'mod/base/Base.h'),
        'mod/net/tests/net_test.cpp': including('mod/service/Service.cpp'),
        'mod/fuzz/fuzz_disk.cpp': including('mod/disk/Disk.h'),
        'mod/bench/bench.cpp': including('mod/service/Service.cpp'),
        'other/Other.cpp': including('mod/service/Service.cpp', 'mod/base/Base.h'),
    }
    ORDER = '(inside mod/: base < . < net+disk < service)'

    def test_the_order_allows_these(self):
        status, output = run(self.TREE, table=self.TABLE)
        self.assertEqual(status, 0, output)
        self.assertEqual(output, '')

    def test_an_include_against_the_order_fails(self):
        for source, target, fault in [
                ('mod/base/Planted.cpp', 'mod/net/Net.h', 'mod/base/ may not include mod/net/'),
                ('mod/base/Planted.cpp', 'mod/Root.h', 'mod/base/ may not include mod/ (its root files)'),
                ('mod/Planted.cpp', 'mod/service/Service.cpp', 'mod/ (its root files) may not include mod/service/'),
                ('mod/net/Planted.cpp', 'mod/disk/Disk.h', 'mod/net/ may not include mod/disk/'),
                ('mod/disk/Planted.cpp', '<mod/net/Net.h>', 'mod/disk/ may not include mod/net/'),
                ('mod/net/deep/Planted.cpp', 'mod/service/Service.cpp', 'mod/net/ may not include mod/service/')]:
            with self.subTest(source=source, target=target):
                status, output = run(dict(self.TREE, **{source: including('mod/base/Base.h', target)}),
                                     table=self.TABLE)
                self.assertEqual(status, 1, output)
                written = target if target.startswith('<') else '"%s"' % target
                self.assertIn('%s:4: includes %s: %s %s\n' % (source, written, fault, self.ORDER), output)
                # One fault for the include (an include upwards may close cycles as well).
                self.assertEqual(sum(line.startswith(source) for line in output.splitlines()), 1, output)

    def test_a_folder_the_order_does_not_place_fails_once(self):
        for table, files, name, folder in [
                (self.TABLE, ('mod/cache/Cache.h', 'mod/cache/Cache.cpp'), 'mod/cache/', 'cache'),
                (self.TABLE.replace(' . ', ' '), ('mod/Second.h',), 'mod/ (its root files)', '.')]:
            with self.subTest(name=name):
                tree = dict(self.TREE, **{path: including('mod/base/Base.h') for path in files})
                status, output = run(tree, table=table)
                self.assertEqual(status, 1, output)
                self.assertIn('%s: in no place of the inner order of mod/ (add %s to its "inner" line in the table)'
                              % (name, folder), output)
                self.assertEqual(output.count('in no place'), 1, output)

    def test_a_malformed_order_is_refused(self):
        for lines, number in [('inner mod/', 2), ('inner mod/ base base', 2), ('inner mod/ base+ net', 2),
                              ('inner mod/ base tests', 2), ('inner mod/ base net/deep', 2), ('inner mod/*/ base', 2),
                              ('inner mod/ base\ninner mod base', 3)]:
            with self.subTest(lines=lines):
                status, output = run(self.TREE, table='mod/ top 0 modules\n' + lines + '\n')
                self.assertEqual(status, 2, output)
                self.assertIn('layers.txt:%d: ' % number, output)


if __name__ == '__main__':
    unittest.main()
