"""End to end: what root's tools write stays root's, and root's preparation stays where only root can change
the way to the root. A key, a certificate, a PKCS#12 file, a configuration export or a query's output that an
administrator's tool writes into the service account's folders is root's and unreadable to the account, which
checks that itself; and a root below a folder another user may change is refused before anything is written."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

build = harness.build_path
source = harness.source_path
ids = harness.account_ids
as_account = harness.run_captured_as_account
prepare = harness.prepare_root

# Run by the account: prints each of its arguments it could open for reading.
READER = """
import sys
for path in sys.argv[1:]:
    try:
        open(path, "rb").close()
        print(path)
    except OSError:
        pass
"""


def owner_and_mode(path):
    info = os.lstat(path)
    return info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)


class RootsFiles(unittest.TestCase):
    """Every verb of amcert that writes a file, amconfig's export and amsql's output, run by root with a target
    in the account's folders (reports/, tmp/)."""

    def setUp(self):
        assert os.geteuid() == 0, "only root prepares an installation and plays its account"
        self.root = tempfile.mkdtemp(prefix="rootfiles-", dir=os.path.dirname(os.environ["AM_ROOT"]))
        self.addCleanup(shutil.rmtree, self.root, True)
        prepare(self.root)
        self.env = dict(os.environ, AM_ROOT=self.root)

    def path(self, below):
        return os.path.join(self.root, below)

    def run_as_root(self, command):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(0, done.returncode, f"{command}: {done.stdout}{done.stderr}")
        return done.stdout

    def test_what_root_writes_in_the_accounts_folders_stays_roots(self):
        amcert, amconfig = build("family", "certstore", "amcert"), build("family", "propstore", "amconfig")
        # The account's own: a store folder it made, and files at names root writes, one readable by all.
        planted = [self.path("reports/config-old.txt"), self.path("tmp/leaf.key")]
        done = as_account(["/usr/bin/sh", "-c", f"umask 0; mkdir {self.path('tmp/store')} && "
                           f"echo mine > {planted[0]} && echo mine > {planted[1]} && chmod 0666 {planted[0]}"])
        self.assertEqual(0, done.returncode, done.stderr)
        steps = (
            [amcert, "selfsigned", "--cn", "site", "--cert", self.path("tmp/site.pem"),
             "--key", self.path("tmp/site.key")],
            [amcert, "selfsigned", "--ca", "--cn", "authority", "--cert", self.path("reports/ca.pem"),
             "--key", self.path("reports/ca.key")],
            [amcert, "signed", "--cn", "leaf", "--ca-cert", self.path("reports/ca.pem"),
             "--ca-key", self.path("reports/ca.key"), "--cert", self.path("tmp/leaf.pem"),
             "--key", self.path("tmp/leaf.key")],
            [amcert, "install", self.path("tmp/site.pem"), self.path("tmp/site.key"),
             "--folder", self.path("tmp/store")],
            [amconfig, "export", "DSN=ORDAConfig;", self.path("reports/config.txt")],
            [amconfig, "export", "DSN=ORDAConfig;", planted[0]],
        )
        for command in steps:
            self.run_as_root(command)
        # A PKCS#12 file of a certificate in root's own store, and that file installed in the account's folder.
        installed = self.run_as_root([amcert, "install", self.path("tmp/site.pem"), self.path("tmp/site.key")])
        p12 = self.path("reports/site.p12")
        self.run_as_root([amcert, "export-p12", installed.strip(), "secret", p12])
        self.run_as_root([amcert, "import-p12", p12, "secret", "--folder", self.path("tmp/store")])

        # amsql's output: a new file, and a file of the account's at the name, which is refused and left alone.
        script = self.path("select.sql")
        with open(script, "w") as f:
            f.write("SELECT 1;\n")
        amsql = [build("family", "propstore", "amsql"), "-i", script, "-D", "ORDAConfig", "-E", "-o"]
        self.run_as_root(amsql + [self.path("reports/amsql.out")])
        theirs = self.path("tmp/amsql-theirs.out")
        self.assertEqual(0, as_account(["/usr/bin/sh", "-c", f"echo mine > {theirs}"]).returncode)
        done = subprocess.run(amsql + [theirs], env=self.env, capture_output=True, text=True, timeout=120)
        self.assertNotEqual(0, done.returncode, done.stdout + done.stderr)
        self.assertEqual("mine\n", as_account(["/usr/bin/cat", theirs]).stdout)
        os.unlink(theirs)

        uid, gid = ids()
        written = []
        for folder in ("tmp", "reports"):
            for where, _, files in os.walk(self.path(folder)):
                written += [os.path.join(where, name) for name in files]
        self.assertGreaterEqual(len(written), 12, written)
        for path in written:
            with self.subTest(path):
                owner, group, mode = owner_and_mode(path)
                self.assertEqual(0, owner, "root's file handed to the folder's owner")
                self.assertNotEqual(gid, group)
                self.assertEqual(0, mode & 0o077, oct(mode))
        done = as_account(["/usr/bin/python3", "-c", READER, *written])
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual("", done.stdout, "the account read root's files")


class FoldersAboveTheRoot(unittest.TestCase):
    """A root below a folder another user may change: that user could put another folder, or a link, at the
    root's name between two of the preparation's steps. Root's preparation refuses it, naming the folder, before
    it writes anything anywhere."""

    def setUp(self):
        assert os.geteuid() == 0, "only root prepares an installation and plays its account"
        self.base = tempfile.mkdtemp(prefix="above-", dir=os.path.dirname(os.environ["AM_ROOT"]))
        self.addCleanup(shutil.rmtree, self.base, True)
        os.chmod(self.base, 0o755)
        # Root's alone, where the account would lead root's steps.
        self.victim = os.path.join(self.base, "victim")
        os.mkdir(self.victim, 0o700)
        with open(os.path.join(self.victim, "inside"), "w") as f:
            f.write("root's\n")

    def prepare(self, root):
        return subprocess.run([source("scripts", "prepare-root.sh"), root, os.environ["AM_BUILD_DIR"]],
                              env=dict(os.environ, AM_ROOT=root), capture_output=True, text=True, timeout=300)

    def assert_victim_untouched(self):
        self.assertEqual((0, 0, 0o700), owner_and_mode(self.victim))
        self.assertEqual(["inside"], os.listdir(self.victim))

    def test_the_accounts_folder_above_the_root_is_refused_while_it_swaps_the_roots_name(self):
        uid, gid = ids()
        above = os.path.join(self.base, "accounts")
        os.mkdir(above, 0o755)
        os.chown(above, uid, gid)
        root = os.path.join(above, "root")
        # The account swaps the root's name for a link to root's folder and back, as fast as it can.
        swap = (f"end=$(( $(date +%s) + 60 )); while [ $(date +%s) -lt $end ]; do mkdir -p {root}; "
                f"mv -T {root} {root}.away; ln -sfn {self.victim} {root}; rm -f {root}; mv -T {root}.away {root}; "
                "done 2>/dev/null")
        swapper = subprocess.Popen(["/usr/bin/sh", "-c", swap], preexec_fn=harness.as_account(harness.SERVICE_ACCOUNT))
        self.addCleanup(swapper.wait)
        self.addCleanup(swapper.kill)
        deadline = time.monotonic() + 30
        while not os.path.lexists(root) and time.monotonic() < deadline:
            time.sleep(0.01)
        done = self.prepare(root)
        self.assertNotEqual(0, done.returncode, done.stdout + done.stderr)
        self.assertIn(f"{above}, above the root, may be changed", done.stderr)
        self.assert_victim_untouched()

    def test_a_folder_above_the_root_that_others_may_change_is_refused(self):
        uid, gid = ids()
        sticky = os.path.join(self.base, "sticky")
        os.mkdir(sticky)
        os.chmod(sticky, 0o1777)
        accounts = os.path.join(sticky, "accounts")
        as_account(["/usr/bin/mkdir", "-m", "0755", accounts])
        cases = (
            # (folder above the root, owner, group, mode, the folder the refusal names)
            ("group-writes", 0, gid, 0o770, "group-writes"),
            ("all-write", 0, 0, 0o777, "all-write"),
            ("nested/deeper", 0, gid, 0o775, "nested"),
        )
        for name, owner, group, mode, named in cases:
            with self.subTest(name):
                above = os.path.join(self.base, name)
                os.makedirs(above, 0o755)
                top = os.path.join(self.base, named)
                os.chown(top, owner, group)
                os.chmod(top, mode)
                done = self.prepare(os.path.join(above, "root"))
                self.assertNotEqual(0, done.returncode, done.stdout + done.stderr)
                self.assertIn(f"{top}, above the root, may be changed", done.stderr)
                self.assertEqual([], os.listdir(above))
        with self.subTest("a link of root's into the account's folder"):
            link = os.path.join(self.base, "link")
            os.symlink(accounts, link)
            done = self.prepare(os.path.join(link, "root"))
            self.assertNotEqual(0, done.returncode, done.stdout + done.stderr)
            self.assertIn(f"{accounts}, above the root, may be changed", done.stderr)
            self.assertEqual([], os.listdir(accounts))
        with self.subTest("a sticky folder, as /tmp is"):
            root = os.path.join(sticky, "root")
            prepare(root)
            self.assertEqual((0, gid, 0o750), owner_and_mode(root))
        self.assert_victim_untouched()


if __name__ == "__main__":
    harness.ensure_service_account()
    unittest.main()
