"""End to end: time-outs, durability across SIGKILL, a clean stop, and the account the service runs as."""
import grp
import json
import os
import pwd
import shutil
import signal
import smtplib
import socket
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

TIMEOUT_SECONDS = 3
STOP_TIMEOUT_SECONDS = 60  # TimeoutStopSec of the systemd unit


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.service = harness.Service({"SMTPTimeout": f"int {TIMEOUT_SECONDS}"})
        self.service.start()

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()

    def test_silent_client_is_closed_at_the_time_out(self):
        with self.service.raw(timeout=TIMEOUT_SECONDS + 20) as sock:
            reader = harness.ReplyReader(sock)
            self.assertTrue(reader.next().startswith(b"220"))
            started = time.monotonic()
            harness.read_to_end(sock)
            self.assertLess(time.monotonic() - started, TIMEOUT_SECONDS + 20)

    def test_message_answered_250_survives_sigkill(self):
        body = b"Subject: durable\r\n\r\nkept\r\n"
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            client.sendmail("alice@outside.test", ["bob@example.test"], body)
            self.service.kill()
        files = self.service.queued()
        self.assertEqual(1, len(files))
        with open(files[0], "rb") as f:
            self.assertTrue(f.read().endswith(body))
        self.service.start()
        self.assertEqual(files, self.service.queued())
        self.assertEqual(0, self.service.stop())

    def test_temporaries_of_a_dead_process_are_removed_at_start(self):
        self.service.kill()
        temporary = os.path.join(self.service.received, "tmp")
        os.makedirs(temporary, exist_ok=True)
        # Two in the temporary folder, one where older versions put them.
        for folder, name in ((temporary, "o0001.tmp"), (temporary, "o0002.tmp"), (self.service.received, "am_00A3.tmp")):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"half a message")
        kept = os.path.join(self.service.received, "kept.msg")
        with open(kept, "wb") as f:
            f.write(b"a queued message")
        self.service.start()
        self.assertEqual([], self.service.temporaries())
        self.assertTrue(os.path.exists(kept))
        self.assertTrue(self.service.wait_record("Removed 3 temporary message files left by an earlier run"),
                        self.service.records())

    def test_sighup_reload_is_recorded(self):
        self.service.process.send_signal(signal.SIGHUP)
        self.assertTrue(self.service.wait_record("Receive service configuration reloaded"), self.service.records())
        with self.service.smtp() as client:
            self.assertEqual(250, client.noop()[0])

    def test_sigterm_is_taken_while_a_reload_waits_for_the_store(self):
        store = os.path.join(self.service.root, "data", "ORDAConfig.sqlite")
        os.rename(store, store + ".away")
        with open(store, "wb") as f:
            f.write(b"no configuration store\n" * 512)
        os.chmod(store, 0o644)
        self.service.process.send_signal(signal.SIGHUP)
        self.assertTrue(self.service.wait_record("Receive control thread failed to initialize"), self.service.records())
        self.service.process.send_signal(signal.SIGTERM)
        # The unit's stop time-out: a liveness bound, not a measure of speed.
        code = self.service.wait_exit(STOP_TIMEOUT_SECONDS)
        self.assertIsNotNone(code, f"still running {STOP_TIMEOUT_SECONDS} s after SIGTERM: {self.service.output()}")
        self.assertEqual(0, code, self.service.output())
        self.assertNotIn("Receive service configuration reloaded", self.service.records())

    def test_stop_leaves_no_temporary_file(self):
        with self.service.raw() as sock:
            reader = harness.ReplyReader(sock)
            reader.next()
            sock.sendall(b"EHLO c.outside.test\r\nMAIL FROM:<a@outside.test>\r\nRCPT TO:<bob@example.test>\r\nDATA\r\n")
            for _ in range(4):
                reader.next()
            sock.sendall(b"Subject: half\r\n\r\npartial")
            # The stop comes in the middle of the data: the service has made the file header from the part sent.
            self.assertTrue(self.service.wait_record("Recipient String Size is:"), self.service.records())
            self.assertEqual(1, len(self.service.temporaries()))
            self.assertEqual(0, self.service.stop())
        self.assertEqual([], self.service.temporaries())
        self.assertEqual([], self.service.queued())


class StopClosesListeners(unittest.TestCase):
    """Once the workers have stopped, both ports refuse: the kernel takes no connection that the stopping service
    would then drop without a greeting."""

    def setUp(self):
        self.service = harness.Service(tls=True)
        self.service.start()

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()

    def test_ports_refuse_from_the_stop_record_on(self):
        self.service.process.send_signal(signal.SIGTERM)
        self.assertTrue(self.service.wait_record("Receive service stopped"), self.service.records())
        for port in (self.service.port, self.service.tls_port):
            with self.subTest(port=port), self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", port), timeout=30,
                                         source_address=(harness.CLIENT_ADDRESS, 0)).close()
        self.assertEqual(0, self.service.wait_exit(60), self.service.output())


class DiskFull(unittest.TestCase):
    """A message file the disk cannot take is refused with 451, leaves nothing behind, and the session goes on."""

    def setUp(self):
        self.service = harness.Service()
        self.service.start(file_size_limit=256 * 1024)

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()

    def test_write_failure_answers_451_and_keeps_nothing(self):
        big = b"Subject: too big for the disk\r\n\r\n" + b"x" * 76 + b"\r\n"
        big = big + (b"y" * 998 + b"\r\n") * 1024
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            with self.assertRaises(smtplib.SMTPDataError) as refused:
                client.sendmail("alice@outside.test", ["bob@example.test"], big)
            self.assertEqual(451, refused.exception.smtp_code)
            self.assertEqual([], self.service.temporaries())
            self.assertEqual([], self.service.queued())
            client.sendmail("alice@outside.test", ["bob@example.test"], b"Subject: small\r\n\r\nfits\r\n")
        self.assertEqual(1, len(self.service.wait_queued(1)))
        self.assertEqual(0, self.service.stop())


class Refusal(unittest.TestCase):
    """A peer the policy refuses gets one 421 naming the server, and the connection closes after it."""

    def setUp(self):
        self.service = harness.Service({"DenyConnectionsFromOtherIPs": "int 1"})

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()

    def test_refused_peer_gets_421_and_is_closed(self):
        self.service.start(expect=b"421")
        with self.service.raw() as sock:
            reader = harness.ReplyReader(sock)
            self.assertEqual(
                b"421 mx.example.test has refused your connection because it has been configured to reject "
                b"connections from your mail server\r\n", reader.next())
            self.assertEqual(b"", sock.recv(4096))
        self.assertEqual(0, self.service.stop())


PASSWORD = "Sup3r-secret&pw"
OTHER_USER = "nobody"

# Run as another local user: tries to read every file and list every folder it is given, prints what it could.
PROBE = """
import json, os, sys
opened = []
for path in json.load(sys.stdin):
    try:
        if os.path.isdir(path):
            os.listdir(path)
        else:
            with open(path, "rb") as f:
                f.read(1)
        opened.append(path)
    except OSError:
        pass
print(json.dumps(opened))
"""


class Privileges(harness.ServiceTestCase):
    """Started by root, the service serves as the service account; another local user reads nothing under the
    installation root, neither files nor the configuration store with the AUTH users' passwords."""

    @classmethod
    def make_service(cls):
        # Run as another user, this test cannot show the switch: it fails rather than pass unseen.
        assert os.geteuid() == 0, "only root can start the service as root and play another user"
        return harness.Service({"AuthEnabled": "int 1", "AuthPlainEnabled": "int 1",
                                "AuthenticatedUsers": f'string "alice;{PASSWORD}"'},
                               registry={"User": f'"{harness.SERVICE_ACCOUNT}"',
                                         "Group": f'"{harness.SERVICE_ACCOUNT}"'})

    def test_started_by_root_it_serves_as_the_service_account(self):
        harness.assert_runs_as_the_account(self, self.service.process.pid)
        account = pwd.getpwnam(harness.SERVICE_ACCOUNT)
        group = grp.getgrnam(harness.SERVICE_ACCOUNT).gr_gid
        self.assertTrue(self.service.wait_record(f"Receive service runs as user {harness.SERVICE_ACCOUNT}"))
        before = set(self.service.queued())
        with self.service.smtp() as client:
            client.sendmail("alice@outside.test", ["bob@example.test"], b"Subject: owner\r\n\r\nx\r\n")
        new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
        self.assertEqual(1, len(new))
        info = os.stat(new[0])
        self.assertEqual((account.pw_uid, group), (info.st_uid, info.st_gid))
        self.assertEqual(0o640, stat.S_IMODE(info.st_mode), "the next service of the group reads the message")

    def test_another_local_user_reads_nothing_under_the_root(self):
        # Written by the service after the switch too.
        self.service.process.send_signal(signal.SIGHUP)
        self.assertTrue(self.service.wait_record("Receive service configuration reloaded"))
        paths = [self.service.root]
        for folder, folders, files in os.walk(self.service.root):
            paths += [os.path.join(folder, name) for name in folders + files]
        # The system interpreter: the one running the test may lie where only root can go.
        probe = subprocess.run(["/usr/bin/python3", "-c", PROBE], input=json.dumps(paths), capture_output=True,
                               text=True, preexec_fn=harness.as_account(OTHER_USER), timeout=60)
        self.assertEqual(0, probe.returncode, probe.stderr)
        self.assertEqual([], json.loads(probe.stdout))
        store = os.path.join(self.service.root, "data", "ORDAConfig.sqlite")
        self.assertEqual(0o640, stat.S_IMODE(os.stat(store).st_mode))
        self.assertEqual(0o750, stat.S_IMODE(os.stat(os.path.dirname(store)).st_mode))
        try:
            export = subprocess.run([os.environ["AMCONFIG"], "export", "DSN=ORDAConfig;", "/dev/stdout"],
                                    env=self.service.env(), capture_output=True, text=True,
                                    preexec_fn=harness.as_account(OTHER_USER), timeout=60)
        except PermissionError:
            # The build lies where that user cannot go (a private checkout): it cannot even start the tool.
            return
        self.assertNotEqual(0, export.returncode)
        self.assertNotIn(PASSWORD, export.stdout + export.stderr)


class PlantedEntries(unittest.TestCase):
    """Started by root, the service opens its pid file and its log files in folders the service account owns,
    before it switches: what the account put there in their place is never followed, so files only root may
    change stay as they are, and no descriptor into them is kept."""

    def setUp(self):
        assert os.geteuid() == 0, "only root can start the service as root and play its account"
        self.service = harness.Service(registry={"User": f'"{harness.SERVICE_ACCOUNT}"',
                                                 "Group": f'"{harness.SERVICE_ACCOUNT}"'})
        # A first run hands the folders to the account.
        self.service.start()
        self.assertEqual(0, self.service.stop())
        # Beside the installation root, on its file system (for the hard links), where only root goes.
        self.victims = os.path.join(os.path.dirname(self.service.root), "victims-" + os.path.basename(self.service.root))
        if os.path.isdir(self.victims):
            shutil.rmtree(self.victims)
        os.makedirs(self.victims, mode=0o700)

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()
        shutil.rmtree(self.victims, ignore_errors=True)

    def planted_names(self):
        today = time.strftime("%Y%m%d")
        return [os.path.join(self.service.root, "run", "ORDARCV.pid"),
                os.path.join(self.service.root, "log", f"receive-{today}.log"),
                os.path.join(self.service.root, "log", "ORDARCV.trace.log"),
                os.path.join(self.service.root, "log", "receive.bin.tmp")]

    def make_victim(self, index):
        path = os.path.join(self.victims, f"root-only-{index}")
        with open(path, "wb") as f:
            f.write(b"only root writes here\n")
        os.chmod(path, 0o600)
        return path

    def test_what_the_account_planted_is_not_followed(self):
        def symlink(victim, name):
            harness.run_as_account("/usr/bin/ln", "-s", victim, name)

        def hard_link(victim, name):
            # The kernel here refuses the account a hard link to a file it does not own; one that lets it (the
            # protection switched off) must still not make the service write through it.
            os.link(victim, name)

        def fifo(victim, name):
            harness.run_as_account("/usr/bin/mkfifo", name)

        for kind, plant in (("symbolic link", symlink), ("hard link to a root file", hard_link), ("FIFO", fifo)):
            with self.subTest(kind):
                victims = {}
                for index, name in enumerate(self.planted_names()):
                    if os.path.lexists(name):
                        os.unlink(name)
                    victim = self.make_victim(index)
                    plant(victim, name)
                    victims[victim] = os.stat(victim)
                self.service.start()
                status = open(f"/proc/{self.service.process.pid}/status").read()
                uid = pwd.getpwnam(harness.SERVICE_ACCOUNT).pw_uid
                self.assertIn(f"Uid:\t{uid}\t{uid}\t{uid}\t{uid}\n", status)
                with self.service.smtp() as client:
                    client.sendmail("alice@outside.test", ["bob@example.test"], b"Subject: planted\r\n\r\nx\r\n")
                self.service.process.send_signal(signal.SIGHUP)
                time.sleep(1)
                held = set()
                fd_folder = f"/proc/{self.service.process.pid}/fd"
                for fd in os.listdir(fd_folder):
                    try:
                        info = os.stat(os.path.join(fd_folder, fd))
                    except OSError:
                        continue
                    held.add((info.st_dev, info.st_ino))
                self.assertEqual(0, self.service.stop())
                for victim, before in victims.items():
                    after = os.stat(victim)
                    with open(victim, "rb") as f:
                        self.assertEqual(b"only root writes here\n", f.read(), victim)
                    self.assertEqual((before.st_uid, before.st_gid, before.st_mode, before.st_size),
                                     (after.st_uid, after.st_gid, after.st_mode, after.st_size), victim)
                    self.assertNotIn((after.st_dev, after.st_ino), held, f"a descriptor into {victim} was kept")
                    os.unlink(victim)


class UnreachableRoot(unittest.TestCase):
    """An installation root the service account cannot reach: the service says so, naming the root and the
    account, and stops with an error instead of refusing every message."""

    def setUp(self):
        assert os.geteuid() == 0, "only root can start the service as root"
        outer = os.environ["AM_ROOT"]
        self.locked = os.path.join(outer, "locked")
        self.saved_root = outer
        os.environ["AM_ROOT"] = os.path.join(self.locked, "root")
        self.service = harness.Service(registry={"User": f'"{harness.SERVICE_ACCOUNT}"',
                                                 "Group": f'"{harness.SERVICE_ACCOUNT}"'})
        os.chmod(self.locked, 0o700)

    def tearDown(self):
        os.environ["AM_ROOT"] = self.saved_root
        if self.service.process is not None:
            self.service.kill()

    def test_the_service_stops_with_a_record_naming_the_root_and_the_account(self):
        self.service.launch()
        code = self.service.wait_exit(STOP_TIMEOUT_SECONDS)
        self.assertIsNotNone(code, f"still serving: {self.service.output()}")
        self.assertNotEqual(0, code)
        self.assertIn(f"Receive service stops: the service user {harness.SERVICE_ACCOUNT} cannot reach "
                      f"{self.service.root}", self.service.records())


if __name__ == "__main__":
    unittest.main(verbosity=2)
