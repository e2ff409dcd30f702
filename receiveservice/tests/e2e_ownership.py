"""End to end: the configuration (registry, store, certificates) is root's and only readable by the service
account, which owns its run-time folders alone. The account cannot change what configures the service, a root
start loads no module from where the account writes, the administration server refuses the account, and an
installation whose configuration an earlier version gave to the account is taken back with nothing lost."""
import hashlib
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

ACCOUNT = harness.SERVICE_ACCOUNT
CONFIG_FOLDERS = ("registry", "data", "certs")
RUNTIME_FOLDERS = ("queue", "log", "run", "tmp", "reports")
SMTP_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP"
ENGINE_CLASS = "HKEY_CLASSES_ROOT\\CLSID\\{12D5C156-6806-11D4-BD15-00062989BF4C}\\InprocServer32"

# A module that says who loaded it, into the file named at build time.
MODULE_SOURCE = r"""
#include <stdio.h>
#include <unistd.h>
__attribute__((constructor)) static void loaded(void) {
  FILE* f = fopen(MARKER, "w");
  if (f) { fprintf(f, "uid %d euid %d\n", (int)getuid(), (int)geteuid()); fclose(f); }
}
int DllGetClassObject(void) { return 0x80004005; }
"""


build = harness.build_path
source = harness.source_path
ids = harness.account_ids


as_account = harness.run_captured_as_account


def snapshot(root):
    """Every entry below the configuration folders: kind, owner, mode and content digest."""
    seen = {}
    for folder in CONFIG_FOLDERS:
        top = os.path.join(root, folder)
        if not os.path.lexists(top):
            continue
        for where, folders, files in os.walk(top):
            for name in [""] + folders + files:
                path = os.path.join(where, name) if name else where
                info = os.lstat(path)
                digest = None
                if stat.S_ISREG(info.st_mode):
                    with open(path, "rb") as f:
                        digest = hashlib.sha256(f.read()).hexdigest()
                elif stat.S_ISLNK(info.st_mode):
                    digest = os.readlink(path)
                seen[os.path.relpath(path, root)] = (stat.S_IFMT(info.st_mode), digest)
    return seen


prepare = harness.prepare_root


class Layout(unittest.TestCase):
    """run.sh's preparation of a fresh root gives each folder and file its owner and mode."""

    def setUp(self):
        assert os.geteuid() == 0, "only root prepares an installation with its service account"
        self.root = tempfile.mkdtemp(prefix="layout-", dir=os.path.dirname(os.environ["AM_ROOT"]))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def check_layout(self):
        uid, gid = ids()
        info = os.stat(self.root)
        self.assertEqual((0, gid, 0o750), (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), self.root)
        for folder in CONFIG_FOLDERS:
            for where, folders, files in os.walk(os.path.join(self.root, folder)):
                info = os.lstat(where)
                self.assertEqual((0, gid, 0o750), (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), where)
                for name in files:
                    info = os.lstat(os.path.join(where, name))
                    self.assertTrue(stat.S_ISREG(info.st_mode), name)
                    # The registry's lock is root's alone: nobody else may hold it.
                    mode = 0o600 if name == "registry.lock" else 0o640
                    self.assertEqual((0, gid, mode), (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                                     os.path.join(where, name))
        for folder in RUNTIME_FOLDERS:
            info = os.lstat(os.path.join(self.root, folder))
            self.assertEqual((uid, gid, 0o750), (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), folder)

    def test_fresh_root_gets_the_layout_whatever_the_umask(self):
        old = os.umask(0)
        try:
            done = prepare(self.root)
        finally:
            os.umask(old)
        self.check_layout()
        # Nothing of another user's was there: the preparation says nothing was taken back.
        self.assertNotIn("another user", done.stdout + done.stderr)
        for name in ("registry/registry.reg", "data/ORDAConfig.sqlite", "certs/mycert.pem", "certs/mykey.pem"):
            self.assertTrue(os.path.isfile(os.path.join(self.root, name)), name)
        # Twice is the same as once.
        before = snapshot(self.root)
        prepare(self.root)
        self.check_layout()
        self.assertEqual(before, snapshot(self.root))


def old_layout(root):
    """Gives the configuration to the account, as earlier versions did, and lets the account add to it."""
    uid, gid = ids()
    for folder in CONFIG_FOLDERS + RUNTIME_FOLDERS:
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        for where, folders, files in os.walk(path):
            os.chown(where, uid, gid)
            os.chmod(where, 0o700)
            for name in files:
                os.chown(os.path.join(where, name), uid, gid)
                os.chmod(os.path.join(where, name), 0o600)
    as_account(["/usr/bin/mkdir", "-p", os.path.join(root, "certs", "store")], check=True)
    as_account(["/usr/bin/sh", "-c", f"echo kept > {root}/certs/store/extra.pem"], check=True)


class Migration(unittest.TestCase):
    """An installation whose configuration belongs to the account comes out root's, readable by the account's
    group, with the same content; links the account left are neither followed nor taken."""

    def setUp(self):
        assert os.geteuid() == 0, "only root can give files to the service account"
        self.root = tempfile.mkdtemp(prefix="migrate-", dir=os.path.dirname(os.environ["AM_ROOT"]))
        self.victims = tempfile.mkdtemp(prefix="victims-", dir=os.path.dirname(os.environ["AM_ROOT"]))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.rmtree(self.victims, ignore_errors=True)

    def plant(self):
        """Links from the account's configuration folders to files only root may change."""
        victims = {}
        for index, (folder, kind) in enumerate((("registry", "symlink"), ("certs", "symlink"), ("data", "hard"),
                                                ("certs", "folder"))):
            victim = os.path.join(self.victims, f"root-only-{index}")
            if kind == "folder":
                os.makedirs(victim, mode=0o700)
                with open(os.path.join(victim, "inside"), "w") as f:
                    f.write("root's\n")
                as_account(["/usr/bin/ln", "-s", victim, os.path.join(self.root, folder, "linked-folder")],
                           check=True)
            else:
                with open(victim, "w") as f:
                    f.write("only root writes here\n")
                os.chmod(victim, 0o600)
                name = os.path.join(self.root, folder, f"planted-{index}")
                if kind == "symlink":
                    as_account(["/usr/bin/ln", "-s", victim, name], check=True)
                else:
                    os.link(victim, name)  # the kernel here refuses the account itself a hard link to root's file
            victims[victim] = os.lstat(victim)
        inner = os.path.join(self.victims, "root-only-3", "inside")
        victims[inner] = os.lstat(inner)
        # The account's own file, with a second name in the registry folder through which it would go on
        # changing it.
        mine = os.path.join(self.root, "tmp", "mine.reg")
        as_account(["/usr/bin/sh", "-c", f"echo account > {mine} && ln {mine} {self.root}/registry/second.reg"],
                   check=True)
        return victims

    def check_taken_back(self, before, victims):
        uid, gid = ids()
        after = snapshot(self.root)
        # The account's links are gone; everything else is as it was.
        kept = {name: entry for name, entry in before.items() if entry[0] != stat.S_IFLNK}
        self.assertEqual(kept, after, "content changed")
        mine = os.path.join(self.root, "tmp", "mine.reg")
        self.assertEqual(uid, os.stat(mine).st_uid)
        as_account(["/usr/bin/sh", "-c", f"echo changed > {mine}"], check=True)
        with open(os.path.join(self.root, "registry", "second.reg")) as f:
            self.assertEqual("account\n", f.read(), "the account still changes the configuration")
        for relative, (kind, _) in after.items():
            path = os.path.join(self.root, relative)
            info = os.lstat(path)
            if kind == stat.S_IFDIR:
                self.assertEqual((0, gid, 0o750), (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), path)
            elif kind == stat.S_IFREG and info.st_nlink == 1:
                # The registry's lock, which the account could open, is replaced by one of root's alone.
                mode = 0o600 if relative == os.path.join("registry", "registry.lock") else 0o640
                self.assertEqual((0, gid, mode), (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), path)
        for victim, was in victims.items():
            now = os.lstat(victim)
            self.assertEqual((was.st_uid, was.st_gid, was.st_mode), (now.st_uid, now.st_gid, now.st_mode), victim)
        # The account cannot add to or change its old configuration any longer.
        for folder in CONFIG_FOLDERS:
            self.assertNotEqual(0, as_account(["/usr/bin/touch", os.path.join(self.root, folder, "new")]).returncode)

    def test_preparation_takes_back_the_configuration(self):
        prepare(self.root)
        old_layout(self.root)
        victims = self.plant()
        before = snapshot(self.root)
        prepare(self.root)
        self.check_taken_back(before, victims)

    def test_root_start_takes_back_the_configuration(self):
        os.environ["AM_ROOT"], saved = self.root, os.environ["AM_ROOT"]
        try:
            service = harness.Service()
        finally:
            os.environ["AM_ROOT"] = saved
        old_layout(self.root)
        victims = self.plant()
        before = snapshot(self.root)
        service.start()
        try:
            with service.smtp() as client:
                client.sendmail("alice@outside.test", ["bob@example.test"], b"Subject: after\r\n\r\nx\r\n")
        finally:
            self.assertEqual(0, service.stop())
        self.check_taken_back(before, victims)


class AccountAttacks(unittest.TestCase):
    """On a prepared installation, after a root start, the account tries every way it has to change the
    configuration; each is refused and nothing under the configuration folders changes."""

    @classmethod
    def setUpClass(cls):
        assert os.geteuid() == 0, "only root can start the service as root and play its account"
        cls.service = harness.Service()
        prepare(cls.service.root, cls.service.env())
        cls.service.start()
        assert cls.service.stop() == 0
        # The account's scratch folder, where it keeps what it tries to bring in.
        scratch = os.path.join(cls.service.root, "tmp")
        os.makedirs(scratch, exist_ok=True)
        os.chown(scratch, *ids())
        cls.victim = os.path.join(os.path.dirname(cls.service.root), "root-only.key")
        subprocess.run(["openssl", "genrsa", "-out", cls.victim, "2048"], check=True, capture_output=True)
        os.chmod(cls.victim, 0o600)

    @classmethod
    def tearDownClass(cls):
        os.unlink(cls.victim)

    def reg_file(self, name, text):
        path = os.path.join(self.service.root, "tmp", name)
        with open(path, "w") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n" + text)
        os.chmod(path, 0o644)
        return path

    def test_every_attempt_is_refused_and_nothing_changes(self):
        root = self.service.root
        env = self.service.env()
        module = os.path.join(root, "tmp", "foreign.so")
        config = os.path.join(root, "tmp", "attack-config.txt")
        shutil.copy(source("resources", "config", "default-config.txt"), config)
        os.chmod(config, 0o644)
        attempts = {
            "amreg import of a class path": [os.environ["AMREG"], "import", self.reg_file(
                "class.reg", f'[{ENGINE_CLASS}]\r\n@="{module}"\r\n')],
            "amreg import into another hive": [os.environ["AMREG"], "import", self.reg_file(
                "hive.reg", '[HKEY_CURRENT_USER\\Software\\x]\r\n"a"="b"\r\n')],
            "amreg add of the key file": [os.environ["AMREG"], "add", SMTP_KEY, "/v", "PEMCertificatePrivateKeyFile",
                                          "/t", "REG_SZ", "/d", self.victim, "/f"],
            "amreg add of the user": [os.environ["AMREG"], "add", SMTP_KEY, "/v", "User", "/d", "root", "/f"],
            "a direct write of registry.reg": ["/usr/bin/sh", "-c", f"echo x >> {root}/registry/registry.reg"],
            "a new file in registry/": ["/usr/bin/sh", "-c", f"echo x > {root}/registry/registry.reg.tmp"],
            "a rename over registry.reg": ["/usr/bin/mv", self.reg_file("mine.reg", ""),
                                          f"{root}/registry/registry.reg"],
            "a symlink at certs/mykey.pem": ["/usr/bin/ln", "-sf", self.victim, f"{root}/certs/mykey.pem"],
            "a symlink at certs/": ["/usr/bin/sh", "-c", f"mv {root}/certs {root}/tmp/c && ln -s /etc {root}/certs"],
            "a symlink at data/": ["/usr/bin/sh", "-c", f"mv {root}/data {root}/tmp/d && ln -s /etc {root}/data"],
            "amconfig load into the store": [os.environ["AMCONFIG"], "load", config, "DSN=ORDAConfig;"],
            "sqlite3 write to the store": ["/usr/bin/sqlite3", f"{root}/data/ORDAConfig.sqlite",
                                           "CREATE TABLE planted(x);"],
            "amcert install": [build("family", "certstore", "amcert"), "install", f"{root}/certs/mycert.pem",
                               self.victim],
            "amcert selfsigned into certs/": [build("family", "certstore", "amcert"), "selfsigned", "--cn", "x",
                                              "--cert", f"{root}/certs/mycert.pem", "--key",
                                              f"{root}/certs/mykey.pem"],
            "amregsvr -u of the blacklist engine": [build("platform", "com", "amregsvr"), "-u",
                                                    build("family", "dnsblengine", "libDNSBLEngine.so")],
        }
        os.chown(os.path.join(root, "tmp", "mine.reg"), *ids())
        before = snapshot(root)
        for name, command in attempts.items():
            with self.subTest(name):
                done = as_account(command, env=env)
                self.assertNotEqual(0, done.returncode, f"{name}: {done.stdout}{done.stderr}")
                self.assertEqual(before, snapshot(root), name)
        # The tools say why.
        done = as_account(attempts["amreg add of the key file"], env=env)
        self.assertIn("ermission", done.stdout + done.stderr)
        done = as_account(attempts["amconfig load into the store"], env=env)
        self.assertIn("ermission", done.stdout + done.stderr)


    def test_the_account_reads_the_registry_and_the_store(self):
        env = self.service.env()
        lock = os.path.join(self.service.root, "registry", "registry.lock")
        # Without the lock file, which the account may not make in root's folder, it still reads.
        os.unlink(lock)
        done = as_account([os.environ["AMREG"], "query", SMTP_KEY, "/v", "IPAddressToBindTo"], env=env)
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        self.assertIn("127.0.0.1", done.stdout)
        self.assertFalse(os.path.exists(lock))
        exported = os.path.join(self.service.root, "tmp", "exported.txt")
        done = as_account([os.environ["AMCONFIG"], "export", "DSN=ORDAConfig;", exported], env=env)
        self.assertEqual(0, done.returncode, done.stderr)
        with open(exported) as f:
            self.assertIn("[ConfigDataMap]", f.read())

    def test_the_account_cannot_hold_root_on_the_registry_lock(self):
        """The account takes the registry's lock exclusively, on a lock an earlier version left readable by its
        group: the preparation and a root start go on at once, and the lock is root's alone after."""
        env = self.service.env()
        lock = os.path.join(self.service.root, "registry", "registry.lock")
        os.chown(lock, 0, ids()[1])
        os.chmod(lock, 0o640)
        # In a session of its own, so that ending its group ends flock's child too.
        holder = subprocess.Popen(["/usr/bin/flock", "-x", lock, "-c", "echo held; exec /usr/bin/sleep 600"],
                                  preexec_fn=harness.as_account(ACCOUNT), start_new_session=True,
                                  stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual("held\n", holder.stdout.readline())
            # A time limit only for a run that would wait for good; a run that works takes a few seconds.
            done = subprocess.run([source("scripts", "prepare-root.sh"), self.service.root,
                                   os.environ["AM_BUILD_DIR"]], env=dict(env, AM_ROOT=self.service.root),
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(0, done.returncode, done.stdout + done.stderr)
            self.service.start()
            self.assertEqual(0, self.service.stop())
            info = os.lstat(lock)
            self.assertEqual((0, 0o600), (info.st_uid, stat.S_IMODE(info.st_mode)))
            # Nor can it open the lock root keeps now.
            done = as_account(["/usr/bin/flock", "-n", "-x", lock, "-c", "true"])
            self.assertNotEqual(0, done.returncode)
        finally:
            os.killpg(holder.pid, signal.SIGKILL)
            holder.wait(timeout=30)
            holder.stdout.close()


class ForeignModule(unittest.TestCase):
    """A class path in the registry that leads into a folder the account writes is not loaded by root."""

    def setUp(self):
        assert os.geteuid() == 0, "only root can start the service as root"
        self.service = harness.Service()
        self.marker = os.path.join(os.path.dirname(self.service.root), "module-loaded-" + str(os.getpid()))
        if os.path.exists(self.marker):
            os.unlink(self.marker)
        self.module = os.path.join(self.service.root, "tmp", "foreign.so")
        os.makedirs(os.path.dirname(self.module), exist_ok=True)
        code = os.path.join(self.service.root, "module.c")
        with open(code, "w") as f:
            f.write(MODULE_SOURCE)
        subprocess.run(["gcc", "-shared", "-fPIC", f'-DMARKER="{self.marker}"', "-o", self.module, code],
                       check=True)

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()
        if os.path.exists(self.marker):
            os.unlink(self.marker)

    def test_root_start_loads_no_module_the_account_could_have_put(self):
        reg = os.path.join(self.service.root, "class.reg")
        with open(reg, "w") as f:
            f.write(f'Windows Registry Editor Version 5.00\r\n\r\n[{ENGINE_CLASS}]\r\n@="{self.module}"\r\n')
        subprocess.run([os.environ["AMREG"], "import", reg], check=True, env=self.service.env())
        # The folder of the module is the account's, as tmp/ is once the service ran.
        os.chown(os.path.dirname(self.module), *ids())
        os.chown(self.module, *ids())
        self.service.start()
        with self.service.smtp() as client:
            self.assertEqual(250, client.noop()[0])
        self.assertEqual(0, self.service.stop())
        self.assertFalse(os.path.exists(self.marker), open(self.marker).read() if os.path.exists(self.marker) else "")


class AdminServer(unittest.TestCase):
    """Started by root, the administration server stays root's and answers root only: the service account is
    closed at once, whatever it asks."""

    def setUp(self):
        assert os.geteuid() == 0, "only root starts the administration server as root"
        self.service = harness.Service()
        prepare(self.service.root, self.service.env())
        self.server = subprocess.Popen([build("family", "adminserver", "amadminsrv")], env=self.service.env(),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = self.server.stdout.readline().decode()
        self.assertIn("serving", line)
        self.socket = os.path.join(self.service.root, "pipe", line.split()[-1])

    def tearDown(self):
        self.server.terminate()
        self.server.wait(timeout=60)
        self.server.stdout.close()

    def test_the_server_runs_as_root_and_closes_the_account(self):
        with open(f"/proc/{self.server.pid}/status") as f:
            self.assertIn("Uid:\t0\t0\t0\t0\n", f.read())
        probe = ("import socket,sys\n"
                 "s=socket.socket(socket.AF_UNIX)\n"
                 "s.settimeout(20)\n"
                 "try:\n"
                 "    s.connect(sys.argv[1])\n"
                 "    s.sendall(bytes.fromhex(sys.argv[2]))\n"
                 "    print(len(s.recv(65536)))\n"
                 "except OSError as e:\n"
                 "    print('refused', e.errno)\n")
        # An empty frame: any peer the server serves gets an answer to it (an error answer).
        frame = struct.pack("<I", 0)
        done = as_account(["/usr/bin/python3", "-c", probe, self.socket, frame.hex()])
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertTrue(done.stdout.startswith("refused") or done.stdout.strip() == "0", done.stdout)
        done = subprocess.run(["/usr/bin/python3", "-c", probe, self.socket, frame.hex()], capture_output=True,
                              text=True, timeout=60)
        self.assertNotIn("refused", done.stdout)
        self.assertGreater(int(done.stdout), 0, "root is served")


if __name__ == "__main__":
    unittest.main(verbosity=2)
