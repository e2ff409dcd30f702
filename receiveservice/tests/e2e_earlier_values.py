"""End to end: an installation whose configuration an earlier version gave to the service account is prepared by
root, and nothing the account planted in it makes root widen a file, keep a value that leads through /proc or a
link, pass a driver in a data source, or serve from the account's entries in the root folder; root's tools write
no output through the account's links."""
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

ACCOUNT = harness.SERVICE_ACCOUNT
PRODUCT = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter"
CONFIG_FOLDERS = ("registry", "data", "certs")

build = harness.build_path
source = harness.source_path
ids = harness.account_ids


as_account = harness.run_captured_as_account
prepare = harness.prepare_root


def give_to_account(root):
    """The configuration folders and what is in them the account's, as earlier versions left them."""
    uid, gid = ids()
    for folder in CONFIG_FOLDERS:
        for where, _, files in os.walk(os.path.join(root, folder)):
            for path in [where] + [os.path.join(where, name) for name in files]:
                os.chown(path, uid, gid, follow_symlinks=False)


def owner_and_mode(path):
    info = os.lstat(path)
    return info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)


class Installation(unittest.TestCase):
    def setUp(self):
        assert os.geteuid() == 0, "only root prepares an installation and plays its account"
        self.root = tempfile.mkdtemp(prefix="earlier-", dir=os.path.dirname(os.environ["AM_ROOT"]))
        self.env = dict(os.environ, AM_ROOT=self.root)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def amreg(self, *arguments, account=False):
        command = [os.environ["AMREG"], *arguments]
        if account:
            return as_account(command, env=self.env)
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120)


class StoreKey(Installation):
    """A key that was root's alone stays root's alone, whatever certificate the account's store names."""

    def test_the_account_cannot_name_roots_key_as_the_served_one(self):
        work = tempfile.mkdtemp(prefix="pair-", dir=os.path.dirname(self.root))
        self.addCleanup(shutil.rmtree, work, True)
        cert, key = os.path.join(work, "c.pem"), os.path.join(work, "k.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=x",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        os.environ["AM_ROOT"], saved = self.root, os.environ["AM_ROOT"]
        try:
            service = harness.Service(store_pair=(cert, key))
        finally:
            os.environ["AM_ROOT"] = saved
        identifier = service.certificate_id
        give_to_account(self.root)
        # Root's own secret, kept in the folder the account then owned.
        backup = os.path.join(self.root, "certs", "backup.key")
        subprocess.run(["openssl", "genrsa", "-out", backup, "2048"], check=True, capture_output=True)
        os.chmod(backup, 0o600)
        served = os.path.join(self.root, "certs", identifier + ".key")
        done = as_account(["/usr/bin/mv", "-f", backup, served])
        self.assertEqual(0, done.returncode, done.stderr)
        done = self.amreg("add", PRODUCT + "\\SMTP", "/v", "UsePermanentCertificate", "/t", "REG_DWORD", "/d", "0",
                          "/f", account=True)
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        prepare(self.root)
        self.assertEqual((0, 0o600), (os.lstat(served).st_uid, stat.S_IMODE(os.lstat(served).st_mode)))
        self.assertNotEqual(0, as_account(["/usr/bin/cat", served]).returncode, "the account reads root's key")


class RegistryValues(Installation):
    """Values the account wrote into the registry that lead through /proc or a link, or carry a driver, are
    gone after the preparation: their defaults apply."""

    CASES = (
        # (section, value, text, kept)
        ("Install", "InstallPath", "/proc/{pid}/cwd", False),
        ("Docs", "QELHelp", "/proc/{pid}/root/usr/share/doc", False),
        ("Server", "QueueViewPath", "/lib/x86_64-linux-gnu", False),  # /lib is a link to usr/lib
        ("SMTP", "DSN", "ORDAConfig;DRIVER={{/tmp/libevil.so}}", False),
        ("SqlUser", "UserName", "sa -o /tmp/out", False),
        ("Docs", "PDFManualHelp", "/usr/share/doc", True),  # root's alone, as written
    )

    def test_values_through_proc_links_or_drivers_are_reset(self):
        prepare(self.root)
        give_to_account(self.root)
        # A process of the account's, parked in a folder of root's: its /proc entries lead there.
        parked = subprocess.Popen(["/usr/bin/sleep", "300"], cwd="/usr/share/doc",
                                  preexec_fn=harness.as_account(ACCOUNT))
        self.addCleanup(parked.wait)
        self.addCleanup(parked.kill)
        cases = [(section, name, text.format(pid=parked.pid), kept) for section, name, text, kept in self.CASES]
        for section, name, text, _ in cases:
            done = self.amreg("add", f"{PRODUCT}\\{section}", "/v", name, "/d", text, "/f", account=True)
            self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        prepare(self.root)
        for section, name, text, kept in cases:
            with self.subTest(name=name, text=text):
                done = self.amreg("query", f"{PRODUCT}\\{section}", "/v", name)
                self.assertEqual(kept, text in done.stdout, done.stdout + done.stderr)


class StoreValues(Installation):
    """Values the account wrote into the configuration store that name a folder, a log or database name, a data
    source or a certificate: after the preparation the seeded default is back, or the value is gone so the
    configuration object's default applies. The administrator's other values stay."""

    CASES = (
        # (node, key, what the account writes, what the store holds after: None when removed)
        (1, "ReceivedPath", "{root}/registry/", "${{AM_ROOT}}/queue/received/"),
        (1, "DSN", "ORDAConfig;DRIVER={{{root}/queue/evil/libevil.so}}", None),
        (1, "ProtectedDomains", "planted.test", "planted.test"),
        (4, "BadFilesPath", "/proc/{pid}/cwd", None),
        (4, "IsolateQueues", "Quarantine;/proc/{pid}/cwd", None),
        (7, "LogName", "ORDALog -o {root}/queue/hf", "receive"),
        (71, "LogName", "ORDALog -o {root}/queue/hf", None),  # a log node no map entry names
    )

    def export(self):
        """The store's values as {node: {key: first item's text}}, read by root."""
        out = os.path.join(self.root, "tmp", "export.txt")
        done = subprocess.run([build("family", "propstore", "amconfig"), "export", "DSN=ORDAConfig;", out],
                              env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(0, done.returncode, done.stderr)
        with open(out, encoding="utf-8") as f:
            text = f.read()
        os.unlink(out)
        return text

    @staticmethod
    def values(text):
        nodes, node = {}, None
        for line in text.splitlines():
            words = line.split(" ", 2)
            if words[0] == "node":
                node = nodes.setdefault(int(words[1]), {})
            elif node is not None and line.startswith('"'):
                item = words[2] if len(words) > 2 else ""
                node[words[0].strip('"')] = item[1:-1] if item.startswith('"') else item
        return nodes

    def plant(self, cases):
        """The account's edit of its store: each value replaced or added, through the configuration tool."""
        lines, node, seen = [], None, set()
        pending = {}
        for number, key, text, _ in cases:
            pending.setdefault(number, {})[key] = f'"{key}" string "{text}"'

        def close(number):
            if number in pending:
                lines.extend(line for key, line in pending[number].items() if (number, key) not in seen)
                seen.add(number)
        for line in self.export().splitlines():
            words = line.split(" ", 2)
            if words[0] == "node" or line.startswith("["):
                close(node)
                node = int(words[1]) if words[0] == "node" else None
            elif node in pending and words[0].strip('"') in pending[node]:
                seen.add((node, words[0].strip('"')))
                line = pending[node][words[0].strip('"')]
            lines.append(line)
        close(node)
        for number in pending:
            if number not in seen:
                lines.append(f"node {number}")
                close(number)
        edited = os.path.join(self.root, "tmp", "planted.txt")
        with open(edited, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        os.chown(edited, *ids())
        done = as_account([build("family", "propstore", "amconfig"), "load", edited, "DSN=ORDAConfig;"],
                          env=self.env)
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)

    def test_values_that_lead_root_anywhere_are_reset(self):
        prepare(self.root)
        give_to_account(self.root)
        parked = subprocess.Popen(["/usr/bin/sleep", "300"], cwd=os.path.join(self.root, "registry"),
                                  preexec_fn=harness.as_account(ACCOUNT))
        self.addCleanup(parked.wait)
        self.addCleanup(parked.kill)
        cases = [(node, key, text.format(root=self.root, pid=parked.pid),
                  after.format() if after is not None else None) for node, key, text, after in self.CASES]
        self.plant(cases)
        planted = self.values(self.export())
        for node, key, text, _ in cases:
            self.assertEqual(text, planted.get(node, {}).get(key), (node, key))
        done = prepare(self.root)
        said = done.stdout + done.stderr
        stored = self.values(self.export())
        for node, key, text, after in cases:
            with self.subTest(node=node, key=key):
                self.assertEqual(after, stored.get(node, {}).get(key))
                self.assertEqual(after != text, key in said and text in said, said)
        # A store of root's own is left as root wrote it.
        done = prepare(self.root)
        self.assertNotIn("ReceivedPath", done.stdout + done.stderr)


class RootFolderEntries(Installation):
    """The account's entries in root's own folders of the root (pipe/, lock/, the resources link) do not
    survive a preparation: root's administration server serves, and the texts are the build's."""

    def serve(self, check):
        """Runs root's administration server on this root and gives `check` the socket it serves."""
        server = subprocess.Popen([build("family", "adminserver", "amadminsrv")], env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            line = server.stdout.readline().decode()
            self.assertIn("serving", line)
            check(os.path.join(self.root, "pipe", line.split()[-1]))
        finally:
            server.terminate()
            server.wait(timeout=60)
            server.stdout.close()

    def test_the_accounts_socket_lock_and_resources_link_are_replaced(self):
        prepare(self.root)
        served = []
        self.serve(served.append)
        uid, gid = ids()
        # Once the account's: the root folder itself and root's folders in it.
        for folder in ("", "pipe", "lock"):
            os.chown(os.path.join(self.root, folder), uid, gid)
        lock = os.path.join(self.root, "lock", "ORDARCV.lock")
        os.unlink(lock)
        resources = os.path.join(self.root, "resources")
        os.unlink(resources)
        os.makedirs(os.path.join(self.root, "queue", "texts"))
        os.chown(os.path.join(self.root, "queue", "texts"), uid, gid)
        planted = ("import os, socket, sys\n"
                   "root, name = sys.argv[1], sys.argv[2]\n"
                   "s = socket.socket(socket.AF_UNIX); s.bind(name); s.listen()\n"
                   "open(os.path.join(root, 'lock', 'ORDARCV.lock'), 'w').close()\n"
                   "os.symlink(os.path.join(root, 'queue', 'texts'), os.path.join(root, 'resources'))\n")
        done = as_account(["/usr/bin/python3", "-c", planted, self.root, served[0]])
        self.assertEqual(0, done.returncode, done.stderr)
        prepare(self.root)
        self.assertEqual((0, 0, 0o750), owner_and_mode(os.path.join(self.root, "pipe")))
        self.assertEqual([], os.listdir(os.path.join(self.root, "pipe")))
        self.assertEqual(0, os.lstat(lock).st_uid)
        self.assertEqual(0, os.lstat(resources).st_uid)
        self.assertEqual(os.path.realpath(build("resources")), os.path.realpath(resources))

        def connects(path):
            with socket.socket(socket.AF_UNIX) as probe:
                probe.connect(path)
        self.serve(connects)


    def test_what_the_account_left_in_place_of_roots_entries_is_replaced(self):
        prepare(self.root)
        victim = tempfile.mkdtemp(prefix="victim-", dir=os.path.dirname(self.root))
        self.addCleanup(shutil.rmtree, victim, True)
        os.chmod(victim, 0o700)
        with open(os.path.join(victim, "inside"), "w") as f:
            f.write("root's\n")
        uid, gid = ids()
        os.chown(self.root, uid, gid)
        cases = (
            # (entry, what the account makes there)
            ("lock", f"ln -s {victim} lock"),
            ("pipe", f"ln -s {victim} pipe"),
            ("resources", "mkdir -p resources/InboundGate_res && echo planted > resources/InboundGate_res/x"),
        )
        for entry, command in cases:
            with self.subTest(entry=entry):
                path = os.path.join(self.root, entry)
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path)
                else:
                    os.unlink(path)
                done = as_account(["/usr/bin/sh", "-c", f"cd {self.root} && {command}"])
                self.assertEqual(0, done.returncode, done.stderr)
        prepare(self.root)
        self.assertEqual((0, 0o700), (os.lstat(victim).st_uid, stat.S_IMODE(os.lstat(victim).st_mode)))
        self.assertEqual(["inside"], os.listdir(victim))
        for entry, _ in cases:
            with self.subTest(entry=entry):
                self.assertEqual(0, os.lstat(os.path.join(self.root, entry)).st_uid)
        self.assertEqual(os.path.realpath(build("resources")), os.path.realpath(os.path.join(self.root, "resources")))
        self.assertTrue(os.path.isfile(os.path.join(self.root, "lock", "ORDARCV.lock")))


class ToolOutput(Installation):
    """amsql, run by root, writes its output through no link the account left at the output's name."""

    def test_amsql_output_is_not_written_through_a_link(self):
        prepare(self.root)
        victim = os.path.join(self.root, "root-only.txt")
        with open(victim, "w") as f:
            f.write("root's\n")
        os.chmod(victim, 0o600)
        script = os.path.join(self.root, "queue", "s.sql")
        with open(script, "w") as f:
            f.write("SELECT 1;\n")
        output = os.path.join(self.root, "queue", "hf.log")
        self.assertEqual(0, as_account(["/usr/bin/ln", "-s", victim, output]).returncode)
        done = subprocess.run([build("family", "propstore", "amsql"), "-i", script, "-D", "ORDAConfig", "-E",
                               "-o", output], env=self.env, capture_output=True, text=True, timeout=120)
        self.assertNotEqual(0, done.returncode)
        with open(victim) as f:
            self.assertEqual("root's\n", f.read())
        self.assertEqual(0o600, stat.S_IMODE(os.stat(victim).st_mode))





class ProgramsFolder(Installation):
    """The installer keeps its boot-time copy in bin/ of the root, and the boot unit runs it as root: a bin/ the
    account made while it owned the root folder does not stay the account's, nor does what it put there; it is
    set aside, root's alone and whole. Root's units run a program from bin/ only while nobody but root could
    have changed it."""

    def test_the_accounts_programs_folder_is_not_left_to_root(self):
        prepare(self.root)
        uid, gid = ids()
        os.chown(self.root, uid, gid)
        planted = f"mkdir {self.root}/bin && printf '#!/bin/sh\\nid\\n' > {self.root}/bin/hotfix_setup && " \
                  f"chmod 755 {self.root}/bin/hotfix_setup"
        done = as_account(["/usr/bin/sh", "-c", planted])
        self.assertEqual(0, done.returncode, done.stderr)
        prepared = prepare(self.root)
        for entry in ("bin", "bin/hotfix_setup"):
            with self.subTest(entry=entry):
                path = os.path.join(self.root, entry)
                self.assertFalse(os.path.lexists(path) and os.lstat(path).st_uid != 0,
                                 f"{path} is still the account's")
        aside = [name for name in os.listdir(self.root) if name.startswith("bin.taken-")]
        self.assertEqual(1, len(aside), os.listdir(self.root))
        place = os.path.join(self.root, aside[0])
        self.assertEqual((0, 0, 0o700), owner_and_mode(place))
        self.assertIn(place, prepared.stdout)
        with open(os.path.join(place, "bin", "hotfix_setup")) as kept:
            self.assertEqual("#!/bin/sh\nid\n", kept.read())
        prepare(self.root)  # nothing more to set aside
        self.assertEqual(aside, [name for name in os.listdir(self.root) if name.startswith("bin.taken-")])

    def test_root_units_run_no_program_another_user_could_change(self):
        """Each unit's check, run as written on an installation at this root: root's programs pass; any one of
        them, or a folder above it, that another user could change is refused and named."""
        units = source("resources", "systemd")
        for unit in sorted(os.listdir(units)):
            with open(os.path.join(units, unit)) as f:
                lines = f.read().splitlines()
            checks = [line for line in lines if line.startswith("ExecStartPre=+:/bin/sh -c '") and "find" in line]
            runs = sorted({name for line in lines if line.startswith("Exec") and line not in checks
                           for name in re.findall(r"/opt/amgate/bin/([\w.-]+)", line)})
            with self.subTest(unit=unit):
                self.assertEqual(1, len(checks), "one check")
                first = next(line for line in lines if line.startswith("Exec") and "Condition" not in line)
                self.assertEqual(checks[0], first, "the check comes before anything else the unit runs")
                script = checks[0][len("ExecStartPre=+:/bin/sh -c '"):-1].replace("/opt/amgate", self.root)
                self.assertTrue(runs)
                self.check_unit(script, runs)

    def check_unit(self, script, programs):
        uid, gid = ids()
        bin_folder = os.path.join(self.root, "bin")
        cases = [("root's", None, 0)] + [
            (f"{what} {program}", (path, change), 1)
            for program in programs
            for what, path, change in (
                ("the account's", os.path.join(bin_folder, program), lambda p: os.chown(p, uid, gid)),
                ("others may write", os.path.join(bin_folder, program), lambda p: os.chmod(p, 0o757)),
                ("a link at", os.path.join(bin_folder, program),
                 lambda p: (os.unlink(p), os.symlink("/bin/true", p))))] + [
            ("the account's bin/", (bin_folder, lambda p: os.chown(p, uid, gid)), 1),
            ("a group may write bin/", (bin_folder, lambda p: os.chmod(p, 0o775)), 1),
            ("the account's root", (self.root, lambda p: os.chown(p, uid, gid)), 1),
        ]
        for name, plant, refused in cases:
            with self.subTest(case=name):
                shutil.rmtree(bin_folder, ignore_errors=True)
                os.chown(self.root, 0, 0)
                os.chmod(self.root, 0o750)
                os.mkdir(bin_folder, 0o755)
                for program in programs:
                    shutil.copy("/bin/true", os.path.join(bin_folder, program))
                    os.chmod(os.path.join(bin_folder, program), 0o755)
                if plant:
                    plant[1](plant[0])
                done = subprocess.run(["/bin/sh", "-c", script], capture_output=True, text=True, timeout=60)
                self.assertEqual(refused, done.returncode, done.stderr)
                if refused:
                    self.assertIn(plant[0] + ":", done.stderr)
                    self.assertEqual(1, len(done.stderr.splitlines()), done.stderr)


class RootsName(Installation):
    """The installation root's name, in a folder the account may write, is the account's link: root's
    preparation and the take-back tool refuse it and change nothing where it leads."""

    def test_a_link_at_the_roots_name_leads_root_nowhere(self):
        scratch = tempfile.mkdtemp(prefix="scratch-", dir=os.path.dirname(self.root))
        self.addCleanup(shutil.rmtree, scratch, True)
        os.chmod(scratch, 0o1777)
        victim = tempfile.mkdtemp(prefix="victim-", dir=os.path.dirname(self.root))
        self.addCleanup(shutil.rmtree, victim, True)
        os.chmod(victim, 0o700)
        with open(os.path.join(victim, "inside"), "w") as f:
            f.write("root's\n")
        link = os.path.join(scratch, "root")
        self.assertEqual(0, as_account(["/usr/bin/ln", "-s", victim, link]).returncode)
        starts = (
            ("prepare-root.sh", [source("scripts", "prepare-root.sh"), link, os.environ["AM_BUILD_DIR"]]),
            ("amownership", [build("family", "certstore", "amownership"), link, ACCOUNT]),
        )
        for name, command in starts:
            with self.subTest(name):
                done = subprocess.run(command, env=dict(os.environ, AM_ROOT=link), capture_output=True, text=True,
                                      timeout=300)
                self.assertNotEqual(0, done.returncode, done.stdout + done.stderr)
                self.assertIn("link", done.stdout + done.stderr)
                self.assertEqual((0, 0, 0o700), owner_and_mode(victim))
                self.assertEqual(["inside"], os.listdir(victim))


class PendingChanges(Installation):
    """The installer's changes deferred to the next start are root's own record: one the account wrote while
    it owned the configuration makes root's boot-time run move, copy or remove nothing."""

    def test_the_accounts_record_of_deferred_changes_is_not_carried_out(self):
        cases = (
            # (what root runs before the boot-time run, whether the account holds a lock on its record)
            ("the take-back first", True, False),
            ("the boot-time run first, as its unit orders it", False, False),
            ("the boot-time run first, the account holding its record's lock", False, True),
        )
        for name, take_back_first, held in cases:
            with self.subTest(name):
                root = tempfile.mkdtemp(prefix="pending-", dir=os.path.dirname(self.root))
                self.addCleanup(shutil.rmtree, root, True)
                prepare(root)
                victim = tempfile.mkdtemp(prefix="victim-", dir=os.path.dirname(root))
                self.addCleanup(shutil.rmtree, victim, True)
                os.chmod(victim, 0o700)
                secret = os.path.join(victim, "secret")
                with open(secret, "w") as f:
                    f.write("root's\n")
                os.chmod(secret, 0o600)
                give_to_account(root)
                record = f"delete\t{secret}\t\n"
                planted = f"printf '{record}' > {root}/data/hotfix_pending"
                done = as_account(["/usr/bin/sh", "-c", planted])
                self.assertEqual(0, done.returncode, done.stderr)
                if take_back_first:
                    prepare(root)
                work = tempfile.mkdtemp(prefix="boot-", dir=os.path.dirname(root))
                self.addCleanup(shutil.rmtree, work, True)
                if held:
                    holder = subprocess.Popen(["/usr/bin/flock", "-x", f"{root}/data/hotfix_pending", "-c",
                                               "echo held; exec /usr/bin/sleep 600"], stdout=subprocess.PIPE,
                                              preexec_fn=harness.as_account(ACCOUNT), start_new_session=True, text=True)
                    self.addCleanup(holder.wait, 30)
                    self.addCleanup(os.killpg, holder.pid, signal.SIGKILL)
                    self.addCleanup(holder.stdout.close)
                    self.assertEqual("held\n", holder.stdout.readline())
                # The limit ends only a run that waits on the account: a boot-time run that works takes a second.
                done = subprocess.run([build("Tools", "hotfix_setup", "hotfix_setup"), "--complete-pending"],
                                      cwd=work, env=dict(os.environ, AM_ROOT=root), capture_output=True, text=True,
                                      timeout=120)
                if held:
                    self.assertEqual(1, done.returncode)
                    self.assertIn(f"{root}/data/hotfix_pending: the record of deferred changes is not root's alone",
                                  done.stderr)
                self.assertTrue(os.path.exists(secret), "root removed a file the account named")
                with open(secret) as f:
                    self.assertEqual("root's\n", f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
