"""Starts the receive service program on loopback with its own installation root, for the end-to-end tests.

The service listens on 127.0.0.1; clients bind to 127.0.0.2, since 127.0.0.1 is always trusted by the policy.
"""
import glob
import grp
import os
import pwd
import re
import resource
import shutil
import signal
import smtplib
import socket
import ssl
import subprocess
import time
import unittest

CLIENT_ADDRESS = "127.0.0.2"
SERVER_NAME = "mx.example.test"
SERVICE_ACCOUNT = "amgate"  # what the service switches to when started by root (its registry default)


def _give_configuration_to_group(root):
    """What root made for the service, the service group's as an installer leaves it (modes unchanged): taking
    the installation back lets the group read only what it could read before."""
    gid = grp.getgrnam(SERVICE_ACCOUNT).gr_gid
    for folder in ("registry", "data", "certs"):
        for where, _, files in os.walk(os.path.join(root, folder)):
            for path in [where] + [os.path.join(where, name) for name in files]:
                if not os.path.islink(path):
                    os.chown(path, 0, gid)


def ensure_service_account():
    """Run as root, checks that the service account exists (scripts/service-account.sh makes it, test.sh runs that)."""
    if os.geteuid() != 0:
        return
    try:
        pwd.getpwnam(SERVICE_ACCOUNT)
    except KeyError:
        raise RuntimeError(f"the service account {SERVICE_ACCOUNT} is missing: "
                           "run scripts/service-account.sh as root (test.sh does)") from None


def as_account(name):
    """A preexec_fn that makes the child the user `name` (and its group only)."""
    entry = pwd.getpwnam(name)

    def become():
        os.setgroups([])
        os.setgid(entry.pw_gid)
        os.setuid(entry.pw_uid)
    return become


def greets(port, expect=b"220"):
    """Whether a new connection to `port` from the client address gets a reply starting with `expect`."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2, source_address=(CLIENT_ADDRESS, 0)) as s:
            s.settimeout(10)
            if not s.recv(512).startswith(expect):
                return False
            s.sendall(b"QUIT\r\n")
            return True
    except OSError:
        return False


def run_as_account(*command):
    """Runs `command` as the service account, as a test's attacker would; fails on a failing exit."""
    subprocess.run(command, check=True, preexec_fn=as_account(SERVICE_ACCOUNT), timeout=30)


def run_captured_as_account(command, **kwargs):
    """Runs `command` as the service account and returns the finished process, its output captured, whatever
    its exit."""
    return subprocess.run(command, preexec_fn=as_account(SERVICE_ACCOUNT), capture_output=True, text=True,
                          timeout=120, **kwargs)


def prepare_root(root, env=None):
    """run.sh's preparation step on `root`, bounded; the finished process. A failing preparation fails the test."""
    run_env = dict(env or os.environ, AM_ROOT=root)
    done = subprocess.run([source_path("scripts", "prepare-root.sh"), root, os.environ["AM_BUILD_DIR"]],
                          env=run_env, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError(f"prepare-root.sh failed: {done.stdout}{done.stderr}")
    return done


BIND_CAPABILITY = 1 << 10  # CAP_NET_BIND_SERVICE: every start keeps it, to bind or rebind a port below 1024


def assert_runs_as_the_account(test, pid, capabilities=BIND_CAPABILITY):
    """Every user and group id of the process is the service account's, it has no other group and no capability
    but `capabilities` (a mask of effective ones)."""
    account = pwd.getpwnam(SERVICE_ACCOUNT)
    group = grp.getgrnam(SERVICE_ACCOUNT).gr_gid
    with open(f"/proc/{pid}/status") as f:
        status = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    test.assertEqual([account.pw_uid] * 4, [int(v) for v in status["Uid"].split()])
    test.assertEqual([group] * 4, [int(v) for v in status["Gid"].split()])
    test.assertEqual([str(group)], status["Groups"].split())
    test.assertEqual(capabilities, int(status["CapEff"], 16), "root's capabilities kept")


def assert_amsc_refuses_a_foreign_pid(test, amsc, pid_file, service):
    """The account names a process of root's in the service's pid file: `amsc("stop")` refuses it and signals
    neither that process nor the running service."""
    victim = subprocess.Popen(["/usr/bin/sleep", "600"])
    try:
        run_as_account("/bin/sh", "-c", f"echo {victim.pid} > {pid_file}")
        refused = amsc("stop")
        test.assertNotEqual(0, refused.returncode)
        test.assertIn(f"pid {victim.pid}", refused.stderr)
        test.assertIn("not the service", refused.stderr)
        test.assertIsNone(victim.poll(), "root's process was signalled")
        test.assertIsNone(service.process.poll())
        test.assertTrue(greets(service.port))
    finally:
        victim.kill()
        victim.wait()


def service_account_reaches(*folders):
    """Whether the service account may enter the folders (the build may lie where only root can go)."""
    return all(subprocess.run(["test", "-x", folder], preexec_fn=as_account(SERVICE_ACCOUNT)).returncode == 0
               for folder in folders)


def _need(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"environment variable {name} is missing (run the test through ctest)")
    return value


def _limit_file_size(limit):
    if limit is None:
        return None

    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails with EFBIG instead
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def free_privileged_port():
    """A free loopback port below 1024."""
    for port in range(900, 1000):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise AssertionError("no free port below 1024")


def build_path(*parts):
    return os.path.join(_need("AM_BUILD_DIR"), *parts)


def source_path(*parts):
    return os.path.join(_need("AM_SOURCE_DIR"), *parts)


def account_ids():
    """The service account's user and group ids."""
    return pwd.getpwnam(SERVICE_ACCOUNT).pw_uid, grp.getgrnam(SERVICE_ACCOUNT).gr_gid


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Service:
    """One installation root with the default configuration on a free port, and the running program."""

    def __init__(self, settings=None, tls=False, authority=False, registry=None, store_pair=None, trace_level=0):
        """authority: the TLS certificate is signed by a test authority made here (self.authority is its file);
        registry: more SMTP registry values ({"Name": "dword:00000000"}); store_pair: (certificate, key) files
        installed into the certificate store and named as the installed certificate in the configuration;
        trace_level: the diagnostic trace's level (5 writes the session transcript)."""
        ensure_service_account()
        self.root = _need("AM_ROOT")
        self.program = _need("ORDARCV")
        self.program_arguments = []  # given to the program at each launch
        if os.geteuid() == 0 and not service_account_reaches(os.path.join(_need("AM_BUILD_DIR"), "resources")):
            # Started by root, the service always runs as its account: it must reach its own files.
            raise RuntimeError(f"the service account {SERVICE_ACCOUNT} cannot reach the build: run "
                               "scripts/service-account.sh with the build folder as root (test.sh does)")
        self.port = free_port()
        self.tls_port = free_port() if tls else None
        self.received = os.path.join(self.root, "queue", "received")
        self.process = None
        self.log = None
        if os.path.isdir(self.root):
            shutil.rmtree(self.root)
        os.makedirs(self.received)
        self._write_registry(registry or {}, trace_level)
        if tls:
            self._make_certificate(authority)
            settings = dict(settings or {}, SMTPSEnabled="int 1", SMTPSPort=f"int {self.tls_port}")
        self.certificate_id = self.install_certificate(*store_pair) if store_pair else None
        nodes = {}
        if self.certificate_id:
            nodes["CertificateManagement"] = [f'"CertificateID" string "{self.certificate_id}"']
        self._write_config(settings or {}, nodes)
        os.symlink(os.path.join(_need("AM_BUILD_DIR"), "resources"), os.path.join(self.root, "resources"))
        if os.geteuid() == 0:
            _give_configuration_to_group(self.root)

    def _write_registry(self, extra, trace_level):
        reg = os.path.join(self.root, "seed.reg")
        with open(reg, "w") as out:
            out.write("Windows Registry Editor Version 5.00\r\n\r\n")
            out.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP]\r\n")
            out.write('"IPAddressToBindTo"="127.0.0.1"\r\n')
            out.write('"ServerThreadPoolCount"=dword:00000004\r\n')
            for name, value in extra.items():
                out.write(f'"{name}"={value}\r\n')
            if trace_level:
                out.write("\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Trace]\r\n")
                out.write(f'"TraceLevel"=dword:{trace_level:08x}\r\n')
        subprocess.run([_need("AMREG"), "import", reg], check=True, env=self.env())

    def import_registry(self, section, values):
        """Imports values ({"Name": "dword:00000001"}) into the product's registry section `section`."""
        reg = os.path.join(self.root, section + ".reg")
        with open(reg, "w") as out:
            out.write("Windows Registry Editor Version 5.00\r\n\r\n"
                      f"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\{section}]\r\n")
            for name, value in values.items():
                out.write(f'"{name}"={value}\r\n')
        subprocess.run([_need("AMREG"), "import", reg], check=True, env=self.env())

    def amcert(self, *arguments):
        """Runs the certificate tool on this installation root; its output."""
        tool = os.path.join(_need("AM_BUILD_DIR"), "family", "certstore", "amcert")
        run = subprocess.run([tool, *arguments], env=self.env(), capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError(f"amcert {arguments} failed: {run.stderr}")
        return run.stdout

    def install_certificate(self, certificate, key):
        return self.amcert("install", certificate, key).strip()

    def _make_certificate(self, authority):
        """The certificate in the default PEM folder: self-signed (its own authority file is itself), or signed by
        a test authority made here."""
        folder = os.path.join(self.root, "certs")
        os.makedirs(folder)
        self.certificate = os.path.join(folder, "mycert.pem")
        if authority:
            self.authority = os.path.join(folder, "mycacert.pem")
            ca_key = os.path.join(self.root, "ca.key")
            self.amcert("selfsigned", "--ca", "--cn", "Test Authority", "--days", "2", "--cert", self.authority,
                        "--key", ca_key)
            self.amcert("signed", "--cn", SERVER_NAME, "--days", "2", "--ca-cert", self.authority, "--ca-key", ca_key,
                        "--cert", self.certificate, "--key", os.path.join(folder, "mykey.pem"))
            return
        self.authority = self.certificate
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", f"/CN={SERVER_NAME}", "-keyout", os.path.join(folder, "mykey.pem"),
                        "-out", self.certificate], check=True, capture_output=True)
        shutil.copy(self.certificate, os.path.join(folder, "mycacert.pem"))

    def _write_config(self, settings, nodes):
        source = os.path.join(_need("AM_SOURCE_DIR"), "resources", "config", "default-config.txt")
        values = {
            "SMTPPort": f"int {self.port}",
            "SMTPSEnabled": "int 0",
            "TLSEnabled": "int 0",
            "UseDefaultComputerName": "int 0",
            "ComputerNameToUse": f'string "{SERVER_NAME}"',
            "MaxFileSizeLimited": "int 1",
            "MaxMessageSize": "int 50",
        }
        values.update(settings)
        lines = []
        in_receiver = False

        with open(source) as f:
            source_lines = f.readlines()
        for line in source_lines:
            stripped = line.strip()
            if stripped.startswith("node "):
                if in_receiver:
                    lines.extend(f'"{k}" {v}\n' for k, v in values.items())
                in_receiver = stripped == "node 1"
            key = stripped.split(" ", 1)[0].strip('"') if stripped.startswith('"') else None
            if in_receiver and key in values:
                continue
            lines.append(line)
        if in_receiver:
            lines.extend(f'"{k}" {v}\n' for k, v in values.items())
        # One service log object with every category, so that tests can read the service's records: it takes the
        # place of the default one.
        lines = [line for line in lines if not line.startswith('"ReceiveLogObject1" =')]
        lines = [line.replace('[ConfigDataMap]\n', '[ConfigDataMap]\n"ReceiveLogObject1" = 9\n') for line in lines]
        lines += ['\nnode 9\n', '"LogMask" int 65535\n', '"Enable" int 1\n', '"LogName" string "receive"\n']
        for number, (name, values) in enumerate(nodes.items(), start=20):
            mapped = next(i for i, line in enumerate(lines) if line.startswith("[ConfigDataMap]"))
            lines.insert(mapped + 1, f'"{name}" = {number}\n')
            lines.append(f"node {number}\n")
            lines.extend(value + "\n" for value in values)
        config = os.path.join(self.root, "config.txt")
        with open(config, "w") as out:
            out.writelines(lines)
        subprocess.run([_need("AMCONFIG"), "load", config, "DSN=ORDAConfig;"], check=True, env=self.env())

    def env(self):
        env = dict(os.environ)
        env["AM_ROOT"] = self.root
        return env

    def launch(self, file_size_limit=None):
        """Starts the program without waiting for it to answer.
        file_size_limit: the largest file the service may write, in bytes (RLIMIT_FSIZE; a bigger write then
        fails as on a full disk)."""
        self.log = open(os.path.join(self.root, "service.out"), "ab")
        self.process = subprocess.Popen([self.program, *self.program_arguments], env=self.env(), stdout=self.log, stderr=subprocess.STDOUT,
                                        preexec_fn=_limit_file_size(file_size_limit))

    def start(self, expect=b"220", file_size_limit=None):
        """Starts the program and waits until a connection gets a reply starting with `expect`."""
        self.launch(file_size_limit)
        if not self.wait_serving(expect):
            raise AssertionError(f"service ended at start with {self.process.returncode}: {self.output()}")

    def wait_serving(self, expect=b"220", seconds=60):
        """Waits until a connection gets a reply starting with `expect` (True) or the program has ended (False)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            if greets(self.port, expect):
                return True
            time.sleep(0.2)
        raise AssertionError(f"service did not answer within {seconds} s: " + self.output())

    def stop(self):
        if self.process is None:
            return None
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=30)
            raise AssertionError("service did not stop within 60 s after SIGTERM")
        finally:
            self.log.close()
        self.process = None
        return code

    def wait_exit(self, seconds):
        """The exit code of a program that ends by itself within `seconds` (a liveness bound), else None and it
        runs on."""
        try:
            code = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None
        self.process = None
        self.log.close()
        return code

    def kill(self):
        self.process.kill()
        self.process.wait(timeout=30)
        self.log.close()
        self.process = None

    def output(self):
        try:
            with open(os.path.join(self.root, "service.out"), "rb") as f:
                return f.read()[-4000:].decode("utf-8", "replace")
        except OSError:
            return ""

    def records(self):
        """The text of the service log files written so far."""
        text = ""
        for path in sorted(glob.glob(os.path.join(self.root, "log", "*.log"))):
            if not path.endswith(".trace.log"):
                with open(path, "rb") as f:
                    text += f.read().decode("utf-8", "replace")
        return text

    def wait_record(self, text, seconds=30):
        """Whether a service log record containing `text` appears within `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.records():
                return True
            time.sleep(0.2)
        return text in self.records()

    def wait_incomplete_session_record(self, helo_name, seconds=30):
        """Whether the record that ends a session left inside a transaction appears within `seconds`, for the
        session that greeted with `helo_name`. It is written once the session has let go of its message file."""
        greeted = re.compile(r"\tR\[(\d+)\] (?:EHLO|HELO): " + re.escape(helo_name) + "$", re.MULTILINE)
        deadline = time.monotonic() + seconds
        while True:
            records = self.records()
            match = greeted.search(records)
            if match and f"\tR[{match.group(1)}] Incomplete SMTP session from host: " in records:
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.2)

    def trace(self):
        """The diagnostic trace written so far."""
        text = ""
        for path in sorted(glob.glob(os.path.join(self.root, "log", "*.trace.log*"))):
            with open(path, "rb") as f:
                text += f.read().decode("utf-8", "replace")
        return text

    def queued(self):
        return sorted(glob.glob(os.path.join(self.received, "*.msg")))

    def temporaries(self):
        """Message files being received: in the temporary folder (and, from older versions, the received one)."""
        return sorted(glob.glob(os.path.join(self.received, "tmp", "*.tmp")) +
                      glob.glob(os.path.join(self.received, "*.tmp")))

    def wait_queued(self, count, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            files = self.queued()
            if len(files) >= count:
                return files
            time.sleep(0.1)
        return self.queued()

    def wait_temporaries(self, seconds=30):
        """The message files being received, once there is one (none if none appears within `seconds`)."""
        deadline = time.monotonic() + seconds
        while not self.temporaries() and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.temporaries()

    def smtp(self, timeout=60):
        client = smtplib.SMTP(timeout=timeout, source_address=(CLIENT_ADDRESS, 0))
        client.connect("127.0.0.1", self.port)
        return client

    def smtp_ssl(self, timeout=60):
        context = ssl.create_default_context(cafile=self.authority)
        context.check_hostname = False
        return smtplib.SMTP_SSL("127.0.0.1", self.tls_port, timeout=timeout, source_address=(CLIENT_ADDRESS, 0),
                                context=context)

    def raw(self, timeout=30):
        return socket.create_connection(("127.0.0.1", self.port), timeout=timeout, source_address=(CLIENT_ADDRESS, 0))


def read_to_end(sock):
    """What the peer sends until it closes the connection (bounded by the socket's time-out)."""
    rest = b""
    while True:
        chunk = sock.recv(4096)
        if not chunk:
            return rest
        rest += chunk


class ReplyReader:
    """Complete SMTP replies (all their lines) from a raw socket, in order."""

    def __init__(self, sock):
        self.sock = sock
        self.pending = b""

    def next(self, deadline_seconds=30):
        deadline = time.monotonic() + deadline_seconds
        while time.monotonic() < deadline:
            lines = self.pending.split(b"\r\n")
            for index, line in enumerate(lines[:-1]):
                if len(line) >= 4 and line[3:4] == b" ":
                    consumed = b"\r\n".join(lines[: index + 1]) + b"\r\n"
                    self.pending = self.pending[len(consumed):]
                    return consumed
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError(f"connection closed after {self.pending!r}")
            self.pending += chunk
        raise AssertionError(f"no complete reply within {deadline_seconds} s: {self.pending!r}")


class ServiceTestCase(unittest.TestCase):
    """Test classes that share one running service: `make_service` says which, and the service must end cleanly."""

    @classmethod
    def make_service(cls):
        return Service()

    @classmethod
    def setUpClass(cls):
        cls.service = cls.make_service()
        cls.service.start()

    @classmethod
    def tearDownClass(cls):
        code = cls.service.stop()
        leftovers = cls.service.temporaries()
        assert code == 0, f"service exit code {code}: {cls.service.output()}"
        assert not leftovers, f"temporary files left after stop: {leftovers}"
