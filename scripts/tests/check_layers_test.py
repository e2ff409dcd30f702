#!/usr/bin/python3
"""The layer checker on small trees made for each case, with the repository's own layer table: a planted
crossing fails naming the file, the line and both layers; the directions the table allows pass; the allow-list
takes a crossing only with a reason and reports a line that no longer matches."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, '..', 'check-layers.py')
TABLE = os.path.join(HERE, '..', 'layers.txt')


def run(files, allow=''):
    """Writes the tree {path: text} and the allow-list, runs the checker; (exit status, output)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as out:
                out.write(text)
        allow_path = os.path.join(root, 'allow.txt')
        with open(allow_path, 'w', encoding='utf-8') as out:
            out.write(allow)
        done = subprocess.run([sys.executable, CHECKER, '--root', root, '--layers', TABLE, '--allow', allow_path],
                              capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr


def including(*targets):
    return '// fixture\n#pragma once\n' + ''.join('#include "%s"\n' % t for t in targets)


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


if __name__ == '__main__':
    unittest.main()
