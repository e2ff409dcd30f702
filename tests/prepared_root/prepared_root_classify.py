#!/usr/bin/python3
"""A root prepared as run.sh prepares it (scripts/prepare-root.sh): a rule's message model, run as the service
does, creates the file-type classifier by its class identifier and the classifier finds the decomposition
engine under the installation: a text/plain part that holds an HTML page is typed "html" by the engine (method
32; the classifier alone types it by its name, "text"), and the body text gets a type of its own."""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ["AM_SOURCE_DIR"], "receiveservice", "tests", "e2e_support"))
import harness  # noqa: E402

CLASSIFY_PARTS = os.environ["CLASSIFY_PARTS"]
HTML = b"<html><head><title>t</title></head><body><p>Hello</p></body></html>\r\n"


def message():
    page = base64.encodebytes(HTML).replace(b"\n", b"\r\n")
    return (b"From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Envelope-To: <one@example.test>\r\n"
            b"From: sender@example.org\r\nTo: one@example.test\r\nSubject: typed\r\nMIME-Version: 1.0\r\n"
            b'Content-Type: multipart/mixed; boundary="b1"\r\n\r\n'
            b"--b1\r\nContent-Type: text/plain\r\n\r\nThe body.\r\n"
            b'--b1\r\nContent-Type: text/plain; name="page.txt"\r\nContent-Transfer-Encoding: base64\r\n\r\n' +
            page + b"--b1--\r\n")


class PreparedRootClassifies(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="prepared-root-")
        os.chmod(self.folder, 0o755)
        self.root = os.path.join(self.folder, "root")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def classify(self):
        """The tool's lines, run as the service runs: as its account when root prepared the installation."""
        mail = os.path.join(self.root, "queue", "typed.msg")
        work = os.path.join(self.root, "tmp", "work")
        with open(mail, "wb") as out:
            out.write(message())
        env = dict(os.environ, AM_ROOT=self.root)
        if os.geteuid() == 0:
            os.chown(mail, *harness.account_ids())
            done = harness.run_captured_as_account([CLASSIFY_PARTS, mail, work], env=env)
        else:
            done = subprocess.run([CLASSIFY_PARTS, mail, work], capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(0, done.returncode, done.stderr)
        return [(line.split("\t")[0], line.split("\t")[1:]) for line in done.stdout.splitlines()]

    def test_a_rule_types_parts_in_a_prepared_root(self):
        harness.ensure_service_account()
        harness.prepare_root(self.root)
        parts = self.classify()
        typed = [(name, types[:2]) for name, types in parts if types[0]]
        self.assertEqual([("part1", ["text", "16"]), ("page.txt", ["html", "32"])], typed, parts)
        # Prepared again (every start of run.sh): the same.
        harness.prepare_root(self.root)
        self.assertEqual(parts, self.classify())


if __name__ == "__main__":
    unittest.main()
