"""End to end: a start by root trusts nothing the service account can write. The account plants links in its
own folders, names other users in the registry, points the received folder elsewhere, writes a foreign pid and
re-links the running copy's pid file; root's files and processes stay as they were and the service runs as the
account (or refuses to start)."""
import grp
import os
import shutil
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

CAP_NET_BIND_SERVICE = 1 << 10
START_BOUND_SECONDS = 60  # how long a start may take on a loaded machine before the test gives up


def snapshot(tree):
    """Owner, group, mode and content of everything below `tree`, links not followed."""
    seen = {}
    for folder, folders, files in os.walk(tree):
        for name in [""] + folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            content = None
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    content = f.read()
            seen[os.path.relpath(path, tree)] = (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode), content)
    return seen


def finish(service):
    """Stops a running program or collects one that ended; its exit code."""
    return service.stop() if service.process.poll() is None else service.wait_exit(0)


class RootStart(unittest.TestCase):
    """An installation a first root start has handed to the account, and a tree beside it only root may touch."""

    handed_over_first = False  # a first root start hands the folders to the account before it plants

    def setUp(self):
        assert os.geteuid() == 0, "only root can start the service as root and play its account"
        self.service = self.make_service()
        if self.handed_over_first:
            self.service.start()
            self.assertEqual(0, self.service.stop())
        base = os.path.dirname(self.service.root)
        self.victims = os.path.join(base, "rootonly-" + os.path.basename(self.service.root))
        shutil.rmtree(self.victims, ignore_errors=True)
        os.makedirs(os.path.join(self.victims, "inner"), mode=0o700)
        os.chmod(self.victims, 0o700)
        for name, text in (("secret.txt", b"root's\n"), ("old.tmp", b"root's temporary\n"),
                           ("inner/deeper.tmp", b"root's too\n")):
            with open(os.path.join(self.victims, name), "wb") as f:
                f.write(text)
            os.chmod(os.path.join(self.victims, name), 0o600)
        self.before = snapshot(self.victims)

    def make_service(self, settings=None, registry=None):
        return harness.Service(settings, registry=registry)

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()
        shutil.rmtree(self.victims, ignore_errors=True)

    def assert_root_tree_untouched(self):
        self.assertEqual(self.before, snapshot(self.victims))

    def start_once(self):
        """A root start, stopped again; whether it served."""
        self.service.launch()
        served = self.service.wait_serving(seconds=START_BOUND_SECONDS)
        if served:
            harness.assert_runs_as_the_account(self, self.service.process.pid)
        finish(self.service)
        return served

    def path(self, *parts):
        return os.path.join(self.service.root, *parts)


class PlantedLinks(RootStart):
    handed_over_first = True

    def test_a_link_in_place_of_the_received_folder_or_its_tmp_is_not_followed(self):
        for planted in (("queue", "received"), ("queue", "received", "tmp")):
            with self.subTest("/".join(planted)):
                harness.run_as_account("/usr/bin/mkdir", "-p", self.path("queue", "received", "tmp"))
                name = self.path(*planted)
                shutil.rmtree(name)
                harness.run_as_account("/usr/bin/ln", "-s", self.victims, name)
                self.start_once()
                self.assert_root_tree_untouched()
                os.unlink(name)

    def test_a_received_folder_that_reaches_out_through_a_link_is_neither_handed_over_nor_swept(self):
        # The account's link at each step of a configured folder below the root.
        for depth in range(3):
            with self.subTest(depth=depth):
                top = self.path("queue", "a")
                if os.path.islink(top):
                    os.unlink(top)
                shutil.rmtree(top, ignore_errors=True)
                steps = ["a", "b", "c"]
                real = self.path("queue", *steps[:depth])
                harness.run_as_account("/usr/bin/mkdir", "-p", real)
                harness.run_as_account("/usr/bin/ln", "-s", self.victims, os.path.join(real, steps[depth]))
                self.reconfigure(self.path("queue", *steps) + "/")
                self.start_once()
                self.assert_root_tree_untouched()

    def reconfigure(self, received):
        config = self.path("received.txt")
        merged = subprocess.run([os.environ["AMCONFIG"], "export", "DSN=ORDAConfig;", self.path("full.txt")],
                                env=self.service.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(0, merged.returncode, merged.stderr)
        with open(self.path("full.txt")) as f:
            lines = f.readlines()
        with open(config, "w") as f:
            for line in lines:
                if line.startswith('"ReceivedPath"'):
                    line = f'"ReceivedPath" string "{received}"\n'
                f.write(line)
        loaded = subprocess.run([os.environ["AMCONFIG"], "load", config, "DSN=ORDAConfig;"], env=self.service.env(),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(0, loaded.returncode, loaded.stderr)


class AccountStart(RootStart):
    """Under systemd the service starts as its account with only the right to bind low ports: no root phase."""

    def make_service(self, settings=None, registry=None):
        self.low_port = harness.free_privileged_port()
        return harness.Service({"SMTPPort": f"int {self.low_port}"})

    def test_the_account_with_the_bind_capability_serves_on_a_low_port(self):
        self.service.port = self.low_port
        # A root start made the lock; the account may hold it but not change it.
        self.service.start()
        self.assertEqual(0, self.service.stop())
        self.give_configuration_to_root()
        lock = self.path("lock", "ORDARCV.lock")
        before = os.stat(lock)
        program = self.service.program
        self.service.program = "/usr/bin/setpriv"
        self.service.program_arguments = [
            f"--reuid={harness.SERVICE_ACCOUNT}", f"--regid={harness.SERVICE_ACCOUNT}", "--init-groups",
            "--inh-caps=+net_bind_service", "--ambient-caps=+net_bind_service", program]
        self.service.start()
        harness.assert_runs_as_the_account(self, self.service.process.pid, capabilities=CAP_NET_BIND_SERVICE)
        self.assertNotIn("Receive service runs as user", self.service.records().split("Receive service stopped")[-1])
        with self.service.smtp() as client:
            client.sendmail("alice@outside.test", ["bob@example.test"], b"Subject: as the account\r\n\r\nx\r\n")
        self.assertEqual(1, len(self.service.wait_queued(1)))
        self.assertEqual(0, self.service.stop())
        after = os.stat(lock)
        self.assertEqual((0, before.st_gid, before.st_mode), (after.st_uid, after.st_gid, after.st_mode))


    def give_configuration_to_root(self):
        """The layout the installation's preparation leaves: the configuration is root's, the group reads it."""
        group = grp.getgrnam(harness.SERVICE_ACCOUNT).gr_gid
        for top in ("registry", "data", "certs"):
            for folder, folders, files in os.walk(self.path(top)):
                os.chown(folder, 0, group)
                os.chmod(folder, 0o750)
                for name in files:
                    os.chown(os.path.join(folder, name), 0, group)
                    os.chmod(os.path.join(folder, name), 0o640)


class ReceivedOutsideTheRoot(RootStart):
    def make_service(self, settings=None, registry=None):
        base = os.path.dirname(os.environ["AM_ROOT"])
        victims = os.path.join(base, "rootonly-" + os.path.basename(os.environ["AM_ROOT"]))
        return harness.Service({"ReceivedPath": f'string "{victims}/"'})

    def test_a_root_only_folder_outside_the_root_is_not_handed_over_nor_swept(self):
        served = self.start_once()
        self.assertFalse(served, "the account cannot reach the folder: the service must say so and stop")
        self.assertIn(f"cannot reach {self.victims}", self.service.records())
        self.assert_root_tree_untouched()


class ReceivedInRootsFolderBelowTheRoot(RootStart):
    """A received folder below the root but in none of the account's folders (the programs' own, say) stays
    root's: an earlier version let the account write the configuration that names it."""

    def make_service(self, settings=None, registry=None):
        self.own = os.path.join(os.environ["AM_ROOT"], "bin", "incoming")
        return harness.Service({"ReceivedPath": f'string "{self.own}/"'})

    def test_it_is_not_handed_over_and_the_start_stops(self):
        os.makedirs(self.own, mode=0o700)
        os.chmod(os.path.dirname(self.own), 0o700)
        with open(os.path.join(self.own, "program"), "wb") as f:
            f.write(b"root's program\n")
        before = snapshot(os.path.dirname(self.own))
        served = self.start_once()
        self.assertFalse(served, "the account cannot reach the folder: the service must say so and stop")
        self.assertIn(f"cannot reach {self.own}", self.service.records())
        self.assertEqual(before, snapshot(os.path.dirname(self.own)))


class AccountFromTheRegistry(RootStart):
    def make_service(self, settings=None, registry=None):
        # Written by root here; the account could write the same, so the service must not read it.
        return harness.Service(registry={"User": '"root"', "Group": '"disk"'})

    def test_user_and_group_in_the_registry_are_ignored(self):
        self.service.start()
        harness.assert_runs_as_the_account(self, self.service.process.pid)
        self.assertEqual(0, self.service.stop())

    def test_a_start_that_would_run_as_root_refuses(self):
        for options in (["--user", "root"], ["--group", "root"], ["--user=root", "--group=amgate"]):
            with self.subTest(options=options):
                self.service.program_arguments = options
                self.service.launch()
                code = self.service.wait_exit(START_BOUND_SECONDS)
                self.assertIsNotNone(code, "still running as root: " + self.service.output())
                self.assertNotEqual(0, code)
                self.assertIn("cannot start: the service would run as root", self.service.output())


class PidFile(RootStart):
    def setUp(self):
        super().setUp()
        self.bin = os.path.join(os.path.dirname(self.service.root), "bin-" + os.path.basename(self.service.root))
        shutil.rmtree(self.bin, ignore_errors=True)
        os.makedirs(self.bin)
        shutil.copy(os.path.join(os.environ["AM_BUILD_DIR"], "family", "qel_system", "amsc"), self.bin)
        os.symlink(self.service.program, os.path.join(self.bin, "ORDARCV"))
        self.pid_file = self.path("run", "ORDARCV.pid")

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.bin, ignore_errors=True)

    def amsc(self, verb):
        return subprocess.run([os.path.join(self.bin, "amsc"), verb, "ORDARCV"], env=self.service.env(),
                              capture_output=True, text=True, timeout=120)

    def test_amsc_stop_signals_only_the_service(self):
        self.service.start()
        harness.assert_amsc_refuses_a_foreign_pid(self, self.amsc, self.pid_file, self.service)
        self.assertEqual(0, self.service.stop())
        # The service's own pid: amsc stops it.
        self.service.start()
        stopped = self.amsc("stop")
        self.assertEqual(0, stopped.returncode, stopped.stderr)
        self.assertEqual(0, self.service.process.wait(timeout=60))
        self.service.log.close()
        self.service.process = None

    def test_a_relinked_pid_file_lets_no_second_copy_run(self):
        moves = {
            "hard link": lambda: harness.run_as_account("/usr/bin/ln", self.pid_file, self.path("run", "kept.pid")),
            "rename": lambda: harness.run_as_account("/usr/bin/mv", self.pid_file, self.path("run", "kept.pid")),
        }
        for kind, move in moves.items():
            with self.subTest(kind):
                self.service.start()
                first = self.service.process
                first_log = self.service.log
                move()
                self.service.launch()
                second = self.service.process
                code = self.service.wait_exit(START_BOUND_SECONDS)
                second_output = self.service.output()
                if code is None:
                    second.kill()
                    second.wait()
                    self.service.log.close()
                self.service.process, self.service.log = first, first_log
                self.assertIsNotNone(code, "a second copy runs beside the first")
                self.assertNotEqual(0, code)
                self.assertIn("running already", second_output)
                self.assertIsNone(first.poll())
                self.assertTrue(harness.greets(self.service.port))
                self.assertEqual(0, self.service.stop())
                os.unlink(self.path("run", "kept.pid"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
