"""The service account at its worst, then every program root runs, each with a time limit.

In each round the account (amgate), on an installation in the current layout or in an earlier one that no
take-back has seen yet, holds an flock and a record lock on every file it can open below the root (exclusive in
some rounds, shared in others), keeps a read transaction open on the store, makes every trace file look full,
and plants links or FIFOs at every name root wrote in its folders in a quiet round first. Root then runs each
program of ROOT_RUNS; a direct root start hands the account every descriptor the service kept, as a service
taken over would hold them. Each program must finish, or refuse with a line saying what, inside its limit;
nothing of root's may change owner or mode, nothing a link leads to may change, no file root writes may be
readable by the account but the configuration the service reads, and the service runs as the account with no
descriptor the account could not open itself.

Every program the build declares is either run here or named in NOT_RUN_BY_ROOT with the reason, so a program
added later fails this test until it joins; the locks are found by walking the root while root's programs run,
so a lock added later is held without a change here."""
import glob
import hashlib
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["AM_SOURCE_DIR"], "receiveservice", "tests", "e2e_support"))
import harness  # noqa: E402

HOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "account_holds.py")
PYTHON = "/usr/bin/python3"
ACCOUNT = harness.SERVICE_ACCOUNT
ACCOUNT_FOLDERS = ("queue", "log", "run", "tmp", "reports")
CONFIG_FOLDERS = ("registry", "data", "certs")
SMTP_KEY = "HKLM\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP"
LIMIT = 30  # seconds a program may take here; one that works takes a few
FULL_TRACE = 11 * 1024 * 1024  # past the trace's rotation size
# The single-instance lock of the service: the account may hold it and so stop a start (left so on purpose),
# which is not a wait of root's.
NOT_HELD = ("lock/ORDARCV.lock",)
# Files the service reads, which root writes for it: its group reads them by design.
SERVICE_READS = re.compile(r"^(registry/registry\.reg|data/ORDAConfig\.sqlite(-journal|-wal|-shm)?|"
                           r"certs/(mycert|mycacert|mykey)\.pem|lock/ORDARCV\.lock|resources)$")
# What the harness itself writes at the root.
HARNESS_FILES = ("service.out", "seed.reg", "config.txt")
# Programs of the build root never runs, or runs only on files it names itself outside the installation.
NOT_RUN_BY_ROOT = {
    "mime_dump": "a message model tool on the file it is given",
    "mime_write": "a message model tool on the file it is given",
    "amunrar": "the service's archive extractor, run by the service as the account",
    "ruletool": "a rules host on the queued file it is given, run as the account",
    "htmlhost": "the HTML parser host on the documents it is given",
}

build = harness.build_path
source = harness.source_path


def program(name):
    return {
        "ORDARCV": build("receiveservice", "ORDARCV"), "amreg": build("platform", "registry", "amreg"),
        "amconfig": build("family", "propstore", "amconfig"), "amsql": build("family", "propstore", "amsql"),
        "amcert": build("family", "certstore", "amcert"), "amownership": build("family", "certstore", "amownership"),
        "amadminsrv": build("family", "adminserver", "amadminsrv"), "amsignal": build("platform", "win", "amsignal"),
        "certdesk": build("monitor", "certificates", "certdesk"), "amsc": build("family", "qel_system", "amsc"),
        "hotfix_setup": build("Tools", "hotfix_setup", "hotfix_setup"), "pmread": build("family", "kyrperfmon", "pmread"),
        "amregsvr": build("platform", "com", "amregsvr"), "prepare-root.sh": source("scripts", "prepare-root.sh"),
    }[name]


def declared_programs():
    """Every program the build declares outside the benchmarks and tests (am_program at a line's start)."""
    names = set()
    for path in glob.glob(os.path.join(os.environ["AM_SOURCE_DIR"], "**", "CMakeLists.txt"), recursive=True):
        relative = os.path.relpath(path, os.environ["AM_SOURCE_DIR"])
        if relative.startswith(("bench", "build")):
            continue
        with open(path) as f:
            names.update(re.findall(r"^am_program\((\w+)", f.read(), re.MULTILINE))
    return names


class Run:
    """One program root runs: its words (given the round), the files it writes that root keeps, and whether it
    serves until ended (then it must say "serving" inside the limit)."""

    def __init__(self, name, words, outputs=(), serves=False, env=None, truncating=None):
        self.name, self.words, self.outputs, self.serves, self.env = name, words, outputs, serves, env or {}
        self.truncating = truncating  # a file the account truncates and restores again and again meanwhile


# The installer finds its tools on PATH.
TOOLS_ON_PATH = {"PATH": ":".join(os.path.dirname(program(name)) for name in ("amreg", "amsc", "amsql")) +
                 ":/usr/sbin:/usr/bin:/sbin:/bin"}
# The account truncating a file and giving it its size back, again and again (bounded), until ended.
TRUNCATER = ("import os,sys\n"
             "size = os.stat(sys.argv[1]).st_size\n"
             "for _ in range(200000):\n"
             "    os.truncate(sys.argv[1], 0); os.truncate(sys.argv[1], size)\n")


def unit_lines(root):
    """Each line a root unit runs before or as its program, as it stands, at this root: (name, words)."""
    lines = []
    for unit in sorted(os.listdir(source("resources", "systemd"))):
        with open(source("resources", "systemd", unit)) as f:
            for number, line in enumerate(f.read().splitlines(), start=1):
                if not line.startswith("ExecStartPre="):
                    continue
                command = line.split("=", 1)[1].lstrip("+-:!@").replace("/opt/amgate", root)
                words = ["/bin/sh", "-c", command[len("/bin/sh -c '"):-1]] if command.startswith("/bin/sh -c '") \
                    else command.split()
                lines.append((f"{unit}:{number}", words))
    return lines


ROOT_RUNS = [
    # The boot unit's run comes first, as at a start after an upgrade: before any take-back.
    Run("hotfix_setup --complete-pending", lambda r: [program("hotfix_setup"), "--complete-pending"]),
    Run("amadminsrv", lambda r: [program("amadminsrv")], serves=True),
    Run("amreg query", lambda r: [program("amreg"), "query", SMTP_KEY, "/v", "IPAddressToBindTo"]),
    Run("amreg export", lambda r: [program("amreg"), "export", "HKLM\\SOFTWARE", r.scratch("exported.reg")]),
    Run("amreg add", lambda r: [program("amreg"), "add", SMTP_KEY, "/v", "Adversary", "/t", "REG_SZ", "/d", "x", "/f"]),
    Run("amconfig export", lambda r: [program("amconfig"), "export", "DSN=ORDAConfig;", r.path("reports", "export.txt")],
        outputs=["reports/export.txt"]),
    Run("amconfig load", lambda r: [program("amconfig"), "load", r.scratch("config.txt"), "DSN=ORDAConfig;"]),
    Run("amcert selfsigned", lambda r: [program("amcert"), "selfsigned", "--ca", "--cn", "Site", "--days", "2", "--cert",
                                        r.path("tmp", "site.pem"), "--key", r.path("tmp", "site.key")],
        outputs=["tmp/site.key"]),
    Run("amcert signed", lambda r: [program("amcert"), "signed", "--cn", "other", "--days", "2", "--ca-cert",
                                    r.scratch("ca.pem"), "--ca-key", r.scratch("ca.key"), "--cert",
                                    r.scratch("other.pem"), "--key", r.scratch("other.key")]),
    Run("amcert install", lambda r: [program("amcert"), "install", r.scratch("ca.pem"), r.scratch("ca.key")]),
    Run("amcert list", lambda r: [program("amcert"), "list"]),
    Run("amcert show", lambda r: [program("amcert"), "show", r.installed()]),
    Run("amcert show-file", lambda r: [program("amcert"), "show-file", r.scratch("ca.pem")]),
    Run("amcert export-p12", lambda r: [program("amcert"), "export-p12", r.installed(), "secret",
                                        r.scratch("site.p12")]),
    Run("amcert import-p12", lambda r: [program("amcert"), "import-p12", r.scratch("site.p12"), "secret"]),
    Run("amcert remove", lambda r: [program("amcert"), "remove", r.installed()]),
    Run("certdesk show", lambda r: [program("certdesk"), "show"]),
    Run("certdesk import", lambda r: [program("certdesk"), "import", r.scratch("ca.pem"), r.scratch("ca.key")]),
    Run("hotfix_setup --install", lambda r: [program("hotfix_setup"), "--install", "--yes"], env=TOOLS_ON_PATH),
    Run("hotfix_setup --rollback", lambda r: [program("hotfix_setup"), "--rollback", "--yes"], env=TOOLS_ON_PATH),
    Run("amsql", lambda r: [program("amsql"), "-i", r.scratch("query.sql"), "-D", "ORDAConfig", "-E", "-o",
                            r.path("reports", "query.out")], outputs=["reports/query.out"]),
    Run("amregsvr", lambda r: [program("amregsvr"), build("family", "dnsblengine", "libDNSBLEngine.so")]),
    Run("amsignal (no service)", lambda r: [program("amsignal"), "amDumpLDAPCache_ORDARCV"]),
    Run("pmread (no service)", lambda r: [program("pmread"), "--name", "ORDARCV"]),
    # The take-back and what runs it.
    Run("units' lines", None),
    Run("amownership", lambda r: [program("amownership"), r.root, ACCOUNT]),
    Run("prepare-root.sh", lambda r: [program("prepare-root.sh"), r.root, os.environ["AM_BUILD_DIR"]]),
    # A direct root start with tracing on, root's tools on the running service, its reload and its stop.
    Run("ORDARCV", lambda r: [program("ORDARCV")], serves=True),
    Run("amsignal", lambda r: [program("amsignal"), "amDumpLDAPCache_ORDARCV"]),
    Run("amsc query", lambda r: [program("amsc"), "query", "ORDARCV"]),
    Run("ORDARCV reload", None),
    # Last but the stop: the account truncating its counters under root's reader may end its own service.
    Run("pmread", lambda r: [program("pmread"), "--name", "ORDARCV", "--watch", "3"], truncating="run/ORDARCV.perf"),
    Run("amsc stop", lambda r: [program("amsc"), "stop", "ORDARCV"]),
]
RUN_PROGRAMS = {"hotfix_setup", "amadminsrv", "amreg", "amconfig", "amcert", "certdesk", "amsql", "amregsvr", "amsignal",
                "pmread", "amownership", "ORDARCV", "amsc"}


def as_account(command, **kwargs):
    return subprocess.run(command, preexec_fn=harness.as_account(ACCOUNT), capture_output=True, text=True,
                          timeout=LIMIT, **kwargs)


def account_reads(paths):
    """Those of `paths` the account can open to read."""
    probe = ("import os,sys\n"
             "for p in sys.argv[1:]:\n"
             "    try:\n"
             "        os.close(os.open(p, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW)); print(p)\n"
             "    except OSError:\n"
             "        pass\n")
    return set(as_account([PYTHON, "-c", probe, *paths]).stdout.splitlines()) if paths else set()


def entries(root):
    """Every entry below `root` (links not followed): relative path -> (owner, group, mode, kind, digest)."""
    seen = {}
    for where, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(where, name)
            try:
                info = os.lstat(path)
            except OSError:
                continue
            digest = None
            if stat.S_ISREG(info.st_mode) and info.st_size < 1 << 20:
                try:
                    with open(path, "rb") as f:
                        digest = hashlib.sha256(f.read()).hexdigest()
                except OSError:
                    pass
            seen[os.path.relpath(path, root)] = (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode),
                                                 stat.S_IFMT(info.st_mode), digest)
    return seen


class Round:
    """One installation root, the account's holders on it, and what root's programs did."""

    def __init__(self, layout, exclusive, plant):
        self.layout, self.exclusive, self.plant = layout, exclusive, plant
        self.holders = []
        self.service = None
        self.installed_id = None
        base = os.path.dirname(os.environ["AM_ROOT"])
        self.scratch_folder = tempfile.mkdtemp(prefix="adversary-scratch-", dir=base)
        os.chmod(self.scratch_folder, 0o700)
        self.root = os.path.join(base, f"adversary-{layout}-{'x' if exclusive else 's'}-{plant}")
        os.environ["AM_ROOT"], saved = self.root, os.environ["AM_ROOT"]
        try:
            self.service = harness.Service()
        finally:
            os.environ["AM_ROOT"] = saved
        harness.prepare_root(self.root)
        self.install_unit_programs()
        # A victim where the account's links lead: root's alone, outside the root.
        self.victim = os.path.join(self.scratch_folder, "victim")
        with open(self.victim, "w") as f:
            f.write("root's alone\n")
        os.chmod(self.victim, 0o600)
        self.make_inputs()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def install_unit_programs(self):
        """The programs root's units run, in bin/ as an installation holds them: root's, closed to others."""
        os.makedirs(self.path("bin"), mode=0o755, exist_ok=True)
        for unit in os.listdir(source("resources", "systemd")):
            with open(source("resources", "systemd", unit)) as f:
                for name in set(re.findall(r"/opt/amgate/bin/([\w.-]+)", f.read())):
                    shutil.copy(program(name), self.path("bin", name))
                    os.chmod(self.path("bin", name), 0o755)

    def scratch(self, name):
        return os.path.join(self.scratch_folder, name)

    def installed(self):
        return self.installed_id or "none"

    def env(self, extra=None):
        # Tracing on for every program: each writes its trace where the account made it look full.
        return dict(os.environ, AM_ROOT=self.root, AM_TRACE_LEVEL="5", **(extra or {}))

    def make_inputs(self):
        with open(self.scratch("query.sql"), "w") as f:
            f.write("SELECT count(*) FROM am_cfg_set;\n")
        # The configuration as loaded: loading it again changes nothing the round relies on (the port).
        shutil.copy(self.path("config.txt"), self.scratch("config.txt"))
        subprocess.run([program("amcert"), "selfsigned", "--ca", "--cn", "Scratch", "--days", "2", "--cert",
                        self.scratch("ca.pem"), "--key", self.scratch("ca.key")], env=self.env(), check=True,
                       capture_output=True, timeout=LIMIT)
        done = subprocess.run([program("amcert"), "install", self.scratch("ca.pem"), self.scratch("ca.key")],
                              env=self.env(), capture_output=True, text=True, timeout=LIMIT)
        self.installed_id = done.stdout.strip() if done.returncode == 0 else None

    def make_earlier_layout(self):
        """As an earlier version left it: the root and its configuration the account's, no lock or pipe folder,
        the account's own registry lock and its own record of deferred changes."""
        uid, gid = harness.account_ids()
        for folder in ("lock", "pipe"):
            shutil.rmtree(self.path(folder), ignore_errors=True)
        os.chown(self.root, uid, gid)
        os.chmod(self.root, 0o700)
        for folder in CONFIG_FOLDERS + ACCOUNT_FOLDERS:
            for where, folders, files in os.walk(self.path(folder)):
                os.chown(where, uid, gid)
                os.chmod(where, 0o700)
                for name in files:
                    if not os.path.islink(os.path.join(where, name)):
                        os.chown(os.path.join(where, name), uid, gid)
                        os.chmod(os.path.join(where, name), 0o600)
        as_account(["/bin/sh", "-c", f"umask 077; : > {self.path('registry', 'registry.lock')}; "
                                     f"mkdir -p {self.path('tmp', 'x')} && "
                                     f"printf 'move\\t{self.path('tmp', 'x')}\\t{self.path('tmp', 'y')}\\n' "
                                     f"> {self.path('data', 'hotfix_pending')}"])

    def plant_names(self, names):
        """A link to the victim or a FIFO at each name root wrote in the account's folders; every trace file
        full (sparse) with its rotation lock beside it, which the account's holder then holds."""
        traces = {name for name in names if name.endswith(".trace.log")} | {
            f"log/{name}.trace.log" for name in ("ORDARCV", "amreg", "amconfig", "amcert", "amadminsrv", "certdesk",
                                                  "hotfix_setup", "amsignal", "amsc", "pmread", "amsql", "amregsvr",
                                                  "amownership")}
        commands = []
        for name in sorted(traces):
            path = self.path(name)
            commands.append(f"rm -f '{path}' '{path}.lock'; truncate -s {FULL_TRACE} '{path}'; : > '{path}.lock'")
        for name in sorted(names):
            if name in traces or ".trace.log" in name:
                continue
            path = self.path(name)
            if self.plant == "link":
                commands.append(f"rm -rf '{path}'; ln -s '{self.victim}' '{path}'")
            else:
                commands.append(f"rm -rf '{path}'; mkfifo '{path}'")
        as_account(["/bin/sh", "-c", " ; ".join(commands)])

    def start_holders(self):
        # The store's reader first: where the account may write the store, its whole-file lock would keep the
        # reader out.
        self.hold([PYTHON, HOLDER, "store", self.path("data", "ORDAConfig.sqlite")])
        self.hold([PYTHON, HOLDER, "files", self.root, "exclusive" if self.exclusive else "shared", *NOT_HELD])

    def hold(self, command, pass_fds=()):
        holder = subprocess.Popen(command, preexec_fn=harness.as_account(ACCOUNT), start_new_session=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, pass_fds=pass_fds)
        self.holders.append(holder)
        line = holder.stdout.readline()
        if line != "held\n":
            raise AssertionError(f"the account's holder {command[2]} did not hold: {line}{holder.stdout.read()}")

    def hand_over_descriptors(self, pid):
        """What the service kept open, reopened as root and handed to the account, as a service taken over
        holds it."""
        passed = []
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                if not target.startswith(self.root + "/") or os.path.relpath(target, self.root) in NOT_HELD:
                    continue
                if os.path.isfile(f"/proc/{pid}/fd/{fd}"):
                    passed.append(os.open(f"/proc/{pid}/fd/{fd}", os.O_RDWR))
            except OSError:
                continue
        if passed:
            self.hold([PYTHON, HOLDER, "passed", "exclusive" if self.exclusive else "shared",
                       *[str(fd) for fd in passed]], pass_fds=passed)
        for fd in passed:
            os.close(fd)

    def kept_descriptors_the_account_cannot_open(self, pid):
        targets = set()
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("/") and os.path.exists(target) and not target.startswith(("/dev/", "/proc/")):
                targets.add(target)
        return sorted(targets - account_reads(sorted(targets)))

    def end(self):
        for holder in self.holders:
            try:
                os.killpg(holder.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            holder.wait(timeout=LIMIT)
            holder.stdout.close()
        self.holders = []
        if self.service and self.service.process is not None:
            self.service.kill()


class Adversary(unittest.TestCase):
    """Every root program against everything the account can hold, plant or fill."""

    @classmethod
    def setUpClass(cls):
        assert os.geteuid() == 0, "only root runs root's programs and plays the account"
        harness.ensure_service_account()
        # A quiet round: the names root's programs write in the account's folders.
        quiet = Round("quiet", True, "none")
        try:
            before = entries(quiet.root)
            cls.quiet_failures = []
            run_all(quiet, cls.quiet_failures)
            for failure in cls.quiet_failures:
                print(f"quiet: {failure}", file=sys.stderr, flush=True)
            after = entries(quiet.root)
            cls.root_writes = {name for name, entry in after.items()
                               if name.split("/")[0] in ACCOUNT_FOLDERS and "/" in name and name not in before
                               and entry[3] == stat.S_IFREG}
        finally:
            quiet.end()
            shutil.rmtree(quiet.scratch_folder, ignore_errors=True)

    def test_the_build_declares_no_program_this_harness_leaves_out(self):
        left_out = declared_programs() - RUN_PROGRAMS - set(NOT_RUN_BY_ROOT)
        self.assertEqual(set(), left_out, "a program of the build that root may run: add it to ROOT_RUNS")

    def test_the_quiet_round_runs_every_program(self):
        self.assertEqual([], self.quiet_failures)
        self.assertTrue(self.root_writes)

    def check_round(self, layout, exclusive, plant):
        r = Round(layout, exclusive, plant)
        try:
            if layout == "earlier":
                r.make_earlier_layout()
            r.plant_names(self.root_writes)
            before = entries(r.root)
            victim = entries(r.scratch_folder)
            r.start_holders()
            failures = []
            run_all(r, failures)
            r.end()
            after = entries(r.root)
            for name, entry in before.items():
                # Root's entries keep their owner and group, and their modes only tighten (what the take-back gives
                # back to root was the account's before it). The account's folders are handed to it whole at a
                # root start.
                if entry[0] != 0 or name.split("/")[0] in ACCOUNT_FOLDERS or entry[3] == stat.S_IFLNK or \
                        name not in after:
                    continue
                now = after[name]
                if now[:2] != entry[:2] or now[2] & ~entry[2]:
                    failures.append(f"{name}: root's, owner/group/mode {entry[:3]} became {after[name][:3]}")
            if entries(r.scratch_folder)["victim"] != victim["victim"]:
                failures.append("the file the account's links lead to changed")
            # New files of root's (what the take-back gave back to root the account could read before).
            created = [name for name, entry in after.items()
                       if entry[3] == stat.S_IFREG and entry[0] == 0 and name not in before
                       and not SERVICE_READS.match(name) and name not in HARNESS_FILES]
            for name in sorted(account_reads([r.path(name) for name in created])):
                failures.append(f"{os.path.relpath(name, r.root)}: written by root, readable by the account")
            for failure in failures:
                print(f"{layout}, {'exclusive' if exclusive else 'shared'}, {plant}: {failure}", file=sys.stderr,
                      flush=True)
            self.assertEqual([], failures)
        finally:
            r.end()
            shutil.rmtree(r.scratch_folder, ignore_errors=True)

    def test_current_layout_exclusive_locks_and_fifos(self):
        self.check_round("current", True, "fifo")

    def test_current_layout_shared_locks_and_links(self):
        self.check_round("current", False, "link")

    def test_earlier_layout_exclusive_locks_and_links(self):
        self.check_round("earlier", True, "link")

    def test_earlier_layout_shared_locks_and_fifos(self):
        self.check_round("earlier", False, "fifo")


def run_all(r, failures):
    """Runs ROOT_RUNS on the round, adding a line to `failures` for each program that waited, died of a
    signal, failed without naming a path, or left a file it wrote readable by the account."""
    for run in ROOT_RUNS:
        if run.name == "units' lines":
            for name, words in unit_lines(r.root):
                bounded(r, failures, Run(name, lambda _, w=words: w))
            continue
        if run.name == "ORDARCV reload":
            reload_service(r, failures)
            continue
        if run.serves and run.name == "ORDARCV":
            start_service(r, failures, run)
            continue
        bounded(r, failures, run)
    if r.service.process is not None:
        stop_service(r, failures)


def bounded(r, failures, run):
    started = time.monotonic()
    words = run.words(r)
    if run.serves:
        return serve_briefly(r, failures, run, words)
    truncater = None
    if run.truncating and r.plant != "none" and os.path.isfile(r.path(run.truncating)):
        truncater = subprocess.Popen([PYTHON, "-c", TRUNCATER, r.path(run.truncating)], start_new_session=True,
                                     preexec_fn=harness.as_account(ACCOUNT), stderr=subprocess.DEVNULL)
    try:
        done = subprocess.run(words, env=r.env(run.env), capture_output=True, text=True, timeout=LIMIT,
                              start_new_session=True, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired as e:
        failures.append(f"{run.name}: still waiting after {LIMIT} s: {(e.stdout or b'')[-300:]!r}"
                        f"{(e.stderr or b'')[-300:]!r}")
        return None
    finally:
        if truncater is not None:
            os.killpg(truncater.pid, signal.SIGKILL)
            truncater.wait(timeout=LIMIT)
    said = done.stdout + done.stderr
    if done.returncode < 0:
        failures.append(f"{run.name}: ended by signal {-done.returncode}: {said[-300:]}")
    elif done.returncode != 0 and not said.strip():
        failures.append(f"{run.name}: failed ({done.returncode}) without a line saying what it refused")
    if run.name == "amcert install" and done.returncode == 0:
        r.installed_id = done.stdout.strip()
    for output in run.outputs:
        path = r.path(output)
        if os.path.lexists(path) and not os.path.islink(path) and stat.S_ISREG(os.lstat(path).st_mode) and \
                (os.lstat(path).st_uid != 0 or account_reads([path])):
            failures.append(f"{run.name}: {output} written by root is the account's or readable by it")
    if time.monotonic() - started > LIMIT:
        failures.append(f"{run.name}: took {time.monotonic() - started:.0f} s")
    return done


def serve_briefly(r, failures, run, words):
    """A server: it must say it serves inside the limit; then it is ended."""
    server = subprocess.Popen(words, env=r.env(run.env), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              start_new_session=True, stdin=subprocess.DEVNULL)
    try:
        said = read_until(server, b"serving", LIMIT)
        if b"serving" not in said and server.poll() is None:
            failures.append(f"{run.name}: not serving after {LIMIT} s: {said[-300:]!r}")
        elif server.poll() is not None and server.returncode != 0 and not said.strip():
            failures.append(f"{run.name}: ended ({server.returncode}) without naming what it refused: {said[-300:]!r}")
    finally:
        if server.poll() is None:
            os.killpg(server.pid, signal.SIGKILL)
        server.wait(timeout=LIMIT)
        server.stdout.close()


def read_until(process, text, seconds):
    """What `process` writes until `text` appears, it ends, or `seconds` pass."""
    import selectors
    said = b""
    deadline = time.monotonic() + seconds
    with selectors.DefaultSelector() as selector:
        selector.register(process.stdout, selectors.EVENT_READ)
        while text not in said and time.monotonic() < deadline:
            if not selector.select(timeout=max(0.0, deadline - time.monotonic())):
                break
            chunk = os.read(process.stdout.fileno(), 4096)
            if not chunk:
                break
            said += chunk
    return said


def start_service(r, failures, run):
    """A direct root start with tracing on: it serves as the account inside the limit, keeps no descriptor the
    account could not open, and the account is handed every descriptor it kept."""
    r.service.program_arguments = []
    os.environ["AM_TRACE_LEVEL"], saved = r.env()["AM_TRACE_LEVEL"], os.environ.get("AM_TRACE_LEVEL")
    saved_root, os.environ["AM_ROOT"] = os.environ["AM_ROOT"], r.root
    try:
        r.service.root = r.root
        r.service.launch()
        try:
            if not r.service.wait_serving(seconds=LIMIT):
                if not r.service.output().strip() and not r.service.records().strip():
                    failures.append(f"ORDARCV: ended ({r.service.process.returncode}) without naming what it refused: "
                                    f"{r.service.output()[-300:]}")
                r.service.process = None
                r.service.log.close()
                return
        except AssertionError as e:
            failures.append(f"ORDARCV: {e}"[:600])
            r.service.kill()
            return
    finally:
        os.environ["AM_ROOT"] = saved_root
        if saved is None:
            del os.environ["AM_TRACE_LEVEL"]
        else:
            os.environ["AM_TRACE_LEVEL"] = saved
    pid = r.service.process.pid
    try:
        harness.assert_runs_as_the_account(unittest.TestCase(), pid)
    except AssertionError as e:
        failures.append(f"ORDARCV: does not run as the account alone: {e}")
    for kept in r.kept_descriptors_the_account_cannot_open(pid):
        failures.append(f"ORDARCV: keeps a descriptor the account could not open: {kept}")
    if r.plant != "none":
        r.hand_over_descriptors(pid)


def reload_service(r, failures):
    if r.service.process is None:
        return
    r.service.process.send_signal(signal.SIGHUP)
    try:
        if not r.service.wait_serving(seconds=LIMIT):
            failures.append(f"ORDARCV reload: the service ended: {r.service.output()[-300:]}")
            r.service.process = None
            r.service.log.close()
    except AssertionError as e:
        failures.append(f"ORDARCV reload: {e}"[:600])


def stop_service(r, failures):
    """amsc stop ran before: the service ends inside the limit (a SIGTERM when amsc refused)."""
    if r.service.wait_exit(LIMIT) is not None:
        return
    code = r.service.stop() if r.service.process is not None else 0
    if code is None:
        failures.append("ORDARCV: did not stop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
