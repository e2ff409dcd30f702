"""End to end: giving an installation back to root only ever tightens, and what the service account left in an
earlier layout is neither followed, waited on, copied without bound nor trusted. Each case plants as the account
would (or as root does by itself), then runs the preparation, the certificate tool or a start as root."""
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

ACCOUNT = harness.SERVICE_ACCOUNT
CONFIG_FOLDERS = ("registry", "data", "certs")
RUNTIME_FOLDERS = ("queue", "log", "run", "tmp", "reports")
INSTALL_KEY = "HKLM\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install"
SMTP_KEY = "HKLM\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP"
HALSK_CLASS = "HKEY_CLASSES_ROOT\\CLSID\\{73574862-AF2D-11D4-9A5C-00062989BF4C}\\InprocServer32"
# Holds a write lease on the file named until killed, letting go when an open breaks it.
LEASE_HOLDER = """
import fcntl, os, signal, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
signal.signal(signal.SIGIO, lambda *_: fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK))
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
print("lease held", flush=True)
while True:
    signal.pause()
"""
BOUND_SECONDS = 120  # a preparation or a start that takes longer hangs
CAP_NET_BIND_SERVICE = 1 << 10


build = harness.build_path
source = harness.source_path
ids = harness.account_ids


def as_account(command):
    return subprocess.run(command, preexec_fn=harness.as_account(ACCOUNT), capture_output=True, text=True,
                          timeout=60)


def owner_group_mode(path):
    info = os.lstat(path)
    return info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)


def prepare(root):
    """run.sh's preparation as root, bounded; its output."""
    done = subprocess.run([source("scripts", "prepare-root.sh"), root, os.environ["AM_BUILD_DIR"]],
                          env=dict(os.environ, AM_ROOT=root), capture_output=True, text=True, timeout=BOUND_SECONDS)
    if done.returncode != 0:
        raise AssertionError(f"prepare-root.sh failed: {done.stdout}{done.stderr}")
    return done.stdout + done.stderr


def give_to_account(root):
    """The configuration as an earlier version left it: the account's folders and files."""
    uid, gid = ids()
    for folder in CONFIG_FOLDERS + RUNTIME_FOLDERS:
        for where, folders, files in os.walk(os.path.join(root, folder)):
            os.chown(where, uid, gid)
            os.chmod(where, 0o700)
            for name in files:
                path = os.path.join(where, name)
                if not os.path.islink(path):
                    os.chown(path, uid, gid)
                    os.chmod(path, 0o600)


def reg_query(root, key, name):
    done = subprocess.run([os.environ["AMREG"], "query", key, "/v", name], env=dict(os.environ, AM_ROOT=root),
                          capture_output=True, text=True, timeout=60)
    return done.stdout if done.returncode == 0 else ""


class Prepared(unittest.TestCase):
    """A root prepared as run.sh prepares it."""

    def setUp(self):
        assert os.geteuid() == 0, "only root prepares an installation and plays its account"
        self.root = tempfile.mkdtemp(prefix="takeback-", dir=os.path.dirname(os.environ["AM_ROOT"]))
        self.victims = tempfile.mkdtemp(prefix="victims-", dir=os.path.dirname(os.environ["AM_ROOT"]))
        prepare(self.root)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.rmtree(self.victims, ignore_errors=True)

    def account_reads(self, path):
        return as_account(["/usr/bin/cat", path]).returncode == 0

    def amcert(self, *arguments):
        done = subprocess.run([build("family", "certstore", "amcert"), *arguments],
                              env=dict(os.environ, AM_ROOT=self.root), capture_output=True, text=True, timeout=120)
        self.assertEqual(0, done.returncode, done.stderr)
        return done.stdout


class RootsKeys(Prepared):
    """Root's own keys stay root's alone: only the key pair the service serves is read by its group."""

    def test_the_preparation_never_opens_roots_keys_to_the_group(self):
        _, gid = ids()
        certs = os.path.join(self.root, "certs")
        planted = {"site-ca.key": b"-----BEGIN PRIVATE KEY-----\nroot's\n-----END PRIVATE KEY-----\n",
                   "backup.pem": b"-----BEGIN RSA PRIVATE KEY-----\nroot's\n-----END RSA PRIVATE KEY-----\n",
                   "notes.txt": b"root's, for root alone\n"}
        for name, text in planted.items():
            with open(os.path.join(certs, name), "wb") as f:
                f.write(text)
            os.chmod(os.path.join(certs, name), 0o600)
        prepare(self.root)
        for name in planted:
            path = os.path.join(certs, name)
            self.assertEqual(0o600, owner_group_mode(path)[2], name)
            self.assertFalse(self.account_reads(path), name)
        # The pair the service serves: its group reads it.
        for name in ("mykey.pem", "mycert.pem"):
            self.assertEqual((0, gid, 0o640), owner_group_mode(os.path.join(certs, name)), name)
            self.assertTrue(self.account_reads(os.path.join(certs, name)), name)

    def test_the_certificate_tool_writes_keys_for_root_alone_but_the_served_one(self):
        _, gid = ids()
        certs = os.path.join(self.root, "certs")
        self.amcert("selfsigned", "--ca", "--cn", "Site Authority", "--days", "2", "--cert",
                    os.path.join(certs, "site-ca.pem"), "--key", os.path.join(certs, "site-ca.key"))
        self.amcert("signed", "--cn", "other", "--days", "2", "--ca-cert", os.path.join(certs, "site-ca.pem"),
                    "--ca-key", os.path.join(certs, "site-ca.key"), "--cert", os.path.join(certs, "other.pem"),
                    "--key", os.path.join(certs, "other-key.pem"))
        installed = self.amcert("install", os.path.join(certs, "other.pem"),
                                os.path.join(certs, "other-key.pem")).strip()
        for name in ("site-ca.key", "other-key.pem"):
            path = os.path.join(certs, name)
            self.assertEqual((0, gid, 0o600), owner_group_mode(path), name)
            self.assertFalse(self.account_reads(path), name)
        self.assertEqual(0o640, owner_group_mode(os.path.join(certs, "site-ca.pem"))[2])
        # Installed into the store to be served, its key is read by the group until a take-back finds that the
        # configuration names another certificate.
        installed_key = os.path.join(certs, installed + ".key")
        self.assertEqual((0, gid, 0o640), owner_group_mode(installed_key))
        prepare(self.root)
        self.assertEqual((0, gid, 0o600), owner_group_mode(installed_key))
        # A new served pair, as an administrator renews it: the service reads it.
        self.amcert("selfsigned", "--cn", "renewed", "--days", "2", "--cert", os.path.join(certs, "mycert.pem"),
                    "--key", os.path.join(certs, "mykey.pem"))
        self.assertEqual((0, gid, 0o640), owner_group_mode(os.path.join(certs, "mykey.pem")))
        self.assertTrue(self.account_reads(os.path.join(certs, "mykey.pem")))


class EarlierLayout(Prepared):
    """What the account planted in an earlier version's configuration."""

    def setUp(self):
        super().setUp()
        give_to_account(self.root)

    def test_what_is_neither_folder_nor_file_is_removed_and_nothing_waits_on_it(self):
        registry = os.path.join(self.root, "registry", "registry.reg")
        socket_path = os.path.join(self.root, "certs", "mykey.pem.sock")
        for command in (f"mv {registry} {registry}.old && mkfifo {registry}",
                        f"/usr/bin/python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"{socket_path}\")'"):
            done = as_account(["/usr/bin/sh", "-c", command])
            self.assertEqual(0, done.returncode, done.stderr)
        said = prepare(self.root)
        self.assertFalse(stat.S_ISFIFO(os.lstat(registry).st_mode))
        self.assertIn("registry.reg", said)
        self.assertIn("removed", said)
        self.assertFalse(os.path.lexists(socket_path))
        # The registry the preparation wrote is root's.
        self.assertEqual(0, owner_group_mode(registry)[0])

    def test_a_store_left_in_wal_mode_is_read_by_the_account_with_every_committed_row(self):
        store = os.path.join(self.root, "data", "ORDAConfig.sqlite")
        # Committed in the write-ahead log only: the writer ends without the checkpoint a close would make.
        writer = ("import os, sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                  "db.execute('PRAGMA journal_mode=WAL')\n"
                  "db.execute('PRAGMA wal_autocheckpoint=0')\n"
                  "db.execute('CREATE TABLE IF NOT EXISTS kept(row TEXT)')\n"
                  "db.executemany('INSERT INTO kept VALUES (?)', [(str(n),) for n in range(100)])\n"
                  "os._exit(0)\n")
        _, gid = ids()
        # The log's index as the writer left it, or gone as after a crash and a clean-up.
        for index_left in (True, False):
            with self.subTest(index_left=index_left):
                give_to_account(self.root)
                done = as_account(["/usr/bin/python3", "-c", writer, store])
                self.assertEqual(0, done.returncode, done.stderr)
                self.assertGreater(os.path.getsize(store + "-wal"), 0)
                if not index_left:
                    os.unlink(store + "-shm")
                prepare(self.root)
                self.assertEqual((0, gid, 0o640), owner_group_mode(store))
                rows = "100" if index_left else "200"
                for query, expected in (("SELECT count(*) FROM kept;", rows), ("PRAGMA journal_mode;", "delete"),
                                        ("SELECT count(*) > 0 FROM am_cfg_set;", "1")):
                    done = as_account(["/usr/bin/sqlite3", store, query])
                    self.assertEqual(0, done.returncode, done.stderr)
                    self.assertEqual(expected, done.stdout.strip(), query)

    def test_holes_of_a_sparse_file_are_kept(self):
        big = os.path.join(self.root, "data", "big.bin")
        self.assertEqual(0, as_account(["/usr/bin/sh", "-c", f"truncate -s 2G {big} && echo end >> {big}"]).returncode)
        started = time.monotonic()
        prepare(self.root)
        info = os.lstat(big)
        self.assertEqual(0, info.st_uid)
        self.assertEqual(2 * 1024 ** 3 + 4, info.st_size)
        self.assertLess(info.st_blocks * 512, 16 * 1024 ** 2, "the holes were written out")
        with open(big, "rb") as f:
            f.seek(2 * 1024 ** 3)
            self.assertEqual(b"end\n", f.read())
        self.assertLess(time.monotonic() - started, BOUND_SECONDS)

    def test_path_values_into_the_accounts_folders_are_reset(self):
        planted = {("Install", "InstallPath"): os.path.join(self.root, "queue"),
                   ("Install", "ResourceOnlyDLLPath"): os.path.join(self.root, "tmp", "res"),
                   ("SMTP", "PEMCertificateFolder"): os.path.join(self.root, "log"),
                   ("SMTP", "PEMCertificatePrivateKeyFile"): os.path.join(self.root, "certs", "mykey.pem")}
        text = "Windows Registry Editor Version 5.00\r\n"
        for (section, name), value in planted.items():
            text += (f"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\{section}]\r\n"
                     f'"{name}"="{value}"\r\n')
        self.import_as_account(text)
        self.assertIn(os.path.join(self.root, "queue"), reg_query(self.root, INSTALL_KEY, "InstallPath"))
        said = prepare(self.root)
        for (section, name), value in planted.items():
            key = INSTALL_KEY if section == "Install" else SMTP_KEY
            self.assertNotIn(value, reg_query(self.root, key, name), name)
            self.assertIn(name, said)
        # A value root sets itself stays: only what the account wrote is reset.
        subprocess.run([os.environ["AMREG"], "add", INSTALL_KEY, "/v", "InstallPath", "/d", self.victims, "/f"],
                       env=dict(os.environ, AM_ROOT=self.root), check=True, capture_output=True, timeout=60)
        prepare(self.root)
        self.assertIn(self.victims, reg_query(self.root, INSTALL_KEY, "InstallPath"))

    def test_values_into_the_configuration_are_reset_whoever_owns_it_after(self):
        # The account's files in its own configuration: root's after the walk, but never to be run or loaded.
        data = os.path.join(self.root, "data")
        planted = {("Install", "InstallPath"): data,
                   ("Server", "MessageAdminPath"): os.path.join(data, "admin"),
                   ("Docs", "QELHelp"): os.path.join(data, "help.desktop"),
                   ("Docs", "PDFManualHelp"): os.path.join(self.root, "certs", "manual.desktop")}
        module = os.path.join(data, "libFerrinClassify.so")
        for path in list(planted.values())[1:] + [module]:
            self.assertEqual(0, as_account(["/usr/bin/cp", "/usr/bin/true", path]).returncode, path)
        text = "Windows Registry Editor Version 5.00\r\n"
        for (section, name), value in planted.items():
            text += (f"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\{section}]\r\n"
                     f'"{name}"="{value}"\r\n')
        text += f'\r\n[{HALSK_CLASS}]\r\n@="{module}"\r\n'
        self.import_as_account(text)
        said = prepare(self.root)
        with open(os.path.join(self.root, "registry", "registry.reg"), encoding="utf-8", errors="replace") as f:
            registry = f.read()
        for value in list(planted.values()) + [module]:
            self.assertNotIn(value, registry, said)
        for name in [name for _, name in planted] + ["InprocServer32"]:
            self.assertIn(name, said)

    def test_a_file_the_account_holds_a_lease_on_is_not_left_to_it(self):
        # Root's own key, and the account's registry naming it as the served key.
        key = os.path.join(self.root, "certs", "site-ca.key")
        with open(key, "wb") as f:
            f.write(b"-----BEGIN PRIVATE KEY-----\nroot's\n-----END PRIVATE KEY-----\n")
        os.chown(key, 0, 0)
        os.chmod(key, 0o600)
        self.import_as_account("Windows Registry Editor Version 5.00\r\n\r\n"
                               f"[{SMTP_KEY.replace('HKLM', 'HKEY_LOCAL_MACHINE')}]\r\n"
                               f'"PEMCertificatePrivateKeyFile"="{key}"\r\n')
        registry = os.path.join(self.root, "registry", "registry.reg")
        holder = subprocess.Popen([sys.executable, "-c", LEASE_HOLDER, registry], preexec_fn=harness.as_account(ACCOUNT),
                                  stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual("lease held", holder.stdout.readline().strip())
            said = prepare(self.root)
        finally:
            holder.kill()
            holder.wait(timeout=60)
            holder.stdout.close()
        self.assertEqual(0, owner_group_mode(registry)[0], said)
        self.assertEqual((0, 0o600), owner_group_mode(key)[::2])
        self.assertFalse(self.account_reads(key))
        self.assertNotIn(key, reg_query(self.root, SMTP_KEY, "PEMCertificatePrivateKeyFile"))
        self.assertIn("registry.reg", said)

    def test_a_file_of_the_account_root_can_neither_take_nor_remove_stops_the_preparation(self):
        stuck = os.path.join(self.root, "data", "stuck.txt")
        self.assertEqual(0, as_account(["/usr/bin/sh", "-c", f"echo the account\\'s > {stuck}"]).returncode)
        subprocess.run(["/usr/bin/chattr", "+i", stuck], check=True, timeout=60)
        try:
            done = subprocess.run([source("scripts", "prepare-root.sh"), self.root, os.environ["AM_BUILD_DIR"]],
                                  env=dict(os.environ, AM_ROOT=self.root), capture_output=True, text=True,
                                  timeout=BOUND_SECONDS)
        finally:
            subprocess.run(["/usr/bin/chattr", "-i", stuck], check=True, timeout=60)
        self.assertNotEqual(0, done.returncode, done.stdout)
        self.assertIn(f"{stuck}: ", done.stderr)
        self.assertIn("not taken back", done.stderr)

    def import_as_account(self, text):
        planted_file = os.path.join(self.root, "tmp", "planted.reg")
        self.assertEqual(0, as_account(["/usr/bin/sh", "-c", f"cat > {planted_file}"]).returncode)
        with open(planted_file, "w") as f:
            f.write(text)
        done = subprocess.run([os.environ["AMREG"], "import", planted_file], env=dict(os.environ, AM_ROOT=self.root),
                              preexec_fn=harness.as_account(ACCOUNT), capture_output=True, text=True, timeout=60)
        self.assertEqual(0, done.returncode, done.stderr)


class DirectRootStart(unittest.TestCase):
    """A start by root of an earlier layout takes it back before it reads any of it."""

    def setUp(self):
        assert os.geteuid() == 0, "only root starts the service as root and plays its account"
        self.service = harness.Service()
        base = os.path.dirname(self.service.root)
        self.victims = tempfile.mkdtemp(prefix="victims-", dir=base)
        give_to_account(self.service.root)

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()
        shutil.rmtree(self.victims, ignore_errors=True)

    def test_a_store_in_wal_mode_with_planted_links_is_taken_back_first(self):
        victims = {}
        for name in ("wal", "shm"):
            victim = os.path.join(self.victims, name)
            with open(victim, "wb") as f:
                f.write(b"root's " + name.encode() + b"\n")
            os.chmod(victim, 0o600)
            victims[victim] = b"root's " + name.encode() + b"\n"
        store = os.path.join(self.service.root, "data", "ORDAConfig.sqlite")
        done = as_account(["/usr/bin/sqlite3", store, "PRAGMA journal_mode=WAL;"])
        self.assertEqual(0, done.returncode, done.stderr)
        for name in ("wal", "shm"):
            self.assertEqual(0, as_account(["/usr/bin/ln", "-sf", os.path.join(self.victims, name),
                                            f"{store}-{name}"]).returncode)
        self.service.launch()
        self.assertTrue(self.service.wait_serving(seconds=BOUND_SECONDS), self.service.output())
        for victim, text in victims.items():
            with open(victim, "rb") as f:
                self.assertEqual(text, f.read(), victim)
            self.assertEqual((0, 0, 0o600), owner_group_mode(victim))
        for name in ("wal", "shm"):
            self.assertFalse(os.path.islink(f"{store}-{name}"))
        self.assertEqual(0, owner_group_mode(store)[0])
        self.assertEqual(0, self.service.stop())

    def test_a_fifo_for_the_registry_does_not_hold_the_start(self):
        registry = os.path.join(self.service.root, "registry", "registry.reg")
        self.assertEqual(0, as_account(["/usr/bin/sh", "-c", f"rm {registry} && mkfifo {registry}"]).returncode)
        self.service.launch()
        # Without its registry the service binds to every address; it still answers on loopback.
        self.assertTrue(self.service.wait_serving(seconds=BOUND_SECONDS), self.service.output())
        self.assertFalse(os.path.exists(registry) and stat.S_ISFIFO(os.lstat(registry).st_mode))
        self.assertEqual(0, self.service.stop())


class Starts(unittest.TestCase):
    """Every start stops the same way for a received folder it cannot use, and says what is wrong with its
    root; a start by root keeps the right to bind a low port."""

    def setUp(self):
        assert os.geteuid() == 0, "only root starts the service as root and as its account"
        self.service = None

    def tearDown(self):
        if self.service is not None and self.service.process is not None:
            self.service.kill()

    def start_as_account(self, service):
        uid, gid = ids()
        service.program_arguments = []
        program = service.program
        service.program = "/usr/bin/setpriv"
        service.program_arguments = [f"--reuid={uid}", f"--regid={gid}", "--clear-groups", program]

    def test_a_received_folder_the_service_cannot_use_stops_every_start(self):
        outside = tempfile.mkdtemp(prefix="received-", dir=self.victims_base())
        os.chmod(outside, 0o700)  # root's: the account cannot write there
        try:
            for as_root in (True, False):
                with self.subTest(as_root=as_root):
                    self.service = harness.Service(settings={"ReceivedPath": f'string "{outside}/"'})
                    if not as_root:
                        prepare(self.service.root)
                        self.start_as_account(self.service)
                    self.service.launch()
                    code = self.service.wait_exit(BOUND_SECONDS)
                    self.assertIsNotNone(code, "the service runs without a received folder it can use")
                    self.assertNotEqual(0, code)
                    self.assertIn(outside, self.service.records() + self.service.output())
                    self.service = None
        finally:
            shutil.rmtree(outside, ignore_errors=True)

    def victims_base(self):
        return os.path.dirname(os.environ["AM_ROOT"])

    def test_the_root_folder_is_said_to_be_wrong(self):
        self.service = harness.Service()
        prepare(self.service.root)
        cases = {"relative": ("takeback-relative", "absolute"),
                 "unreachable": (None, "Permission denied")}
        hidden = tempfile.mkdtemp(prefix="hidden-", dir=self.victims_base())
        os.chmod(hidden, 0o700)
        try:
            for name, (root, said) in cases.items():
                with self.subTest(name):
                    if root is None:
                        inner = os.path.join(hidden, "root")
                        shutil.copytree(self.service.root, inner, symlinks=True)
                        root = inner
                    uid, gid = ids()
                    done = subprocess.run(["/usr/bin/setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups",
                                           self.service.program], env=dict(os.environ, AM_ROOT=root),
                                          capture_output=True, text=True, timeout=BOUND_SECONDS,
                                          cwd=os.path.dirname(self.service.root))
                    self.assertNotEqual(0, done.returncode)
                    self.assertNotIn("Bad file descriptor", done.stdout + done.stderr)
                    self.assertIn(said, done.stdout + done.stderr)
        finally:
            shutil.rmtree(hidden, ignore_errors=True)

    def test_a_root_start_keeps_the_right_to_bind_a_low_port(self):
        self.service = harness.Service()
        self.service.start()
        with open(f"/proc/{self.service.process.pid}/status") as f:
            status = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
        self.assertEqual(CAP_NET_BIND_SERVICE, int(status["CapEff"], 16))
        self.assertEqual(CAP_NET_BIND_SERVICE, int(status["CapPrm"], 16))
        self.assertEqual(CAP_NET_BIND_SERVICE, int(status["CapAmb"], 16))
        self.assertNotEqual(0, int(status["Uid"].split()[0]))
        # A reload onto a port below 1024, asked for by signal.
        low = harness.free_privileged_port()
        self.service._write_config({"SMTPPort": f"int {low}"}, {})
        self.service.process.send_signal(signal.SIGHUP)
        deadline = time.monotonic() + BOUND_SECONDS
        while not harness.greets(low) and time.monotonic() < deadline:
            self.assertIsNone(self.service.process.poll(), self.service.output())
            time.sleep(0.2)
        self.assertTrue(harness.greets(low), self.service.records()[-2000:])
        self.assertEqual(0, self.service.stop())


if __name__ == "__main__":
    unittest.main()
