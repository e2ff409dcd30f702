"""End to end: the service started as its account, as ./run.sh and systemd start it. amsc from the build tree
stops it wherever its program lies, as long as only root could have put the program there, and still refuses a
pid the account names; prepare-root.sh gives root's pipes a folder of root's alone."""
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

ACCOUNT = harness.SERVICE_ACCOUNT
START_BOUND_SECONDS = 60


def build(*parts):
    return os.path.join(os.environ["AM_BUILD_DIR"], *parts)


class AccountStart(unittest.TestCase):
    def setUp(self):
        assert os.geteuid() == 0, "only root can play the account and stop its service"
        self.service = harness.Service()
        # A first start by root lays the installation out (lock/ root's, run/ the account's), as run.sh's
        # preparation does.
        self.service.start()
        self.assertEqual(0, self.service.stop())
        self.pid_file = os.path.join(self.service.root, "run", "ORDARCV.pid")

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()

    def launch_as_account(self):
        self.service.log = open(os.path.join(self.service.root, "service.out"), "ab")
        self.service.process = subprocess.Popen([self.service.program], env=self.service.env(),
                                                stdout=self.service.log, stderr=subprocess.STDOUT,
                                                preexec_fn=harness.as_account(ACCOUNT))
        self.assertTrue(self.service.wait_serving(seconds=START_BOUND_SECONDS), self.service.output())
        with open(f"/proc/{self.service.process.pid}/status") as f:
            self.assertIn(f"Uid:\t{pwd.getpwnam(ACCOUNT).pw_uid}\t", f.read())

    def amsc(self, verb):
        return subprocess.run([build("family", "qel_system", "amsc"), verb, "ORDARCV"], env=self.service.env(),
                              capture_output=True, text=True, timeout=120)

    def test_amsc_of_the_build_stops_the_service_but_no_pid_the_account_names(self):
        self.launch_as_account()
        harness.assert_amsc_refuses_a_foreign_pid(self, self.amsc, self.pid_file, self.service)
        harness.run_as_account("/bin/sh", "-c", f"echo {self.service.process.pid} > {self.pid_file}")
        stopped = self.amsc("stop")
        self.assertEqual(0, stopped.returncode, stopped.stderr)
        self.assertEqual("ORDARCV: STOPPED\n", stopped.stdout)
        self.assertEqual(0, self.service.process.wait(timeout=60))
        self.service.log.close()
        self.service.process = None

    def test_a_copy_of_the_program_the_account_runs_is_not_stopped_by_root(self):
        # The account's own copy holds the lock: amsc cannot tell it from anything else the account might run.
        copy = os.path.join(self.service.root, "run", "ORDARCV")
        harness.run_as_account("/usr/bin/cp", self.service.program, copy)
        self.service.program = copy
        self.launch_as_account()
        refused = self.amsc("stop")
        self.assertNotEqual(0, refused.returncode)
        self.assertIn("a user other than root may have changed or put there", refused.stderr)
        self.assertIsNone(self.service.process.poll())


class PreparedRoot(unittest.TestCase):
    def setUp(self):
        assert os.geteuid() == 0, "only root prepares an installation with its service account"
        self.root = tempfile.mkdtemp(prefix="pipes-", dir=os.path.dirname(os.environ["AM_ROOT"]))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def prepare(self):
        return subprocess.run([os.path.join(os.environ["AM_SOURCE_DIR"], "scripts", "prepare-root.sh"), self.root,
                               os.environ["AM_BUILD_DIR"]], env=dict(os.environ, AM_ROOT=self.root),
                              capture_output=True, text=True, timeout=300)

    def test_root_pipes_have_a_folder_of_roots_alone(self):
        done = self.prepare()
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        account = pwd.getpwnam(ACCOUNT)
        expected = {"pipe": (0, 0, 0o750), "run/pipe": (account.pw_uid, account.pw_gid, 0o750)}
        for folder, owner in expected.items():
            info = os.lstat(os.path.join(self.root, folder))
            self.assertTrue(stat.S_ISDIR(info.st_mode), folder)
            self.assertEqual(owner, (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), folder)
        # A link in its place is not followed (nor given to root's modes): the preparation stops.
        victim = tempfile.mkdtemp(prefix="victim-", dir=os.path.dirname(self.root))
        try:
            os.chmod(victim, 0o700)
            os.rmdir(os.path.join(self.root, "pipe"))
            os.symlink(victim, os.path.join(self.root, "pipe"))
            done = self.prepare()
            self.assertNotEqual(0, done.returncode)
            self.assertIn("is a link", done.stderr)
            self.assertEqual(0o700, stat.S_IMODE(os.lstat(victim).st_mode))
        finally:
            shutil.rmtree(victim)


if __name__ == "__main__":
    unittest.main(verbosity=2)
