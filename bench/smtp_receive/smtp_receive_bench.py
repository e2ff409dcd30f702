#!/usr/bin/python3
"""Receive throughput and idle-connection cost of ORDARCV, measured beside a private Postfix smtpd.

Both servers run on loopback from temporary folders made here; every process started here is stopped by its
PID (Postfix through `postfix -c DIR stop`, then its master PID). The system's own mail service is never used.
"""
import argparse
import multiprocessing
import os
import resource
import selectors
import shutil
import signal
import smtplib
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SENDER = "bench@sender.test"
RECIPIENT = "user@example.test"  # a protected domain of the default configuration
MESSAGE_BYTES = 4096
RUN_SECONDS = 900  # one smtp-source run; a run over this is killed and reported
# Untrusted sources, as real clients are; several, since one source address has fewer ports than 50,000
# connections to one listener need.
IDLE_ADDRESSES = [f"127.0.0.{n}" for n in range(10, 20)]
IDLE_TARGET_BYTES = 20 * 1024  # what one idle connection may cost
LATENCY_TARGET_SECONDS = 0.050  # median transaction time with the idle connections held
LATENCY_ADDRESS = "127.0.0.3"
IN_FLIGHT = 50  # idle connections opened and not yet greeted
IDLE_WANTED = 50000
FILES_RESERVED = 1024  # descriptors kept for everything but the idle connections, on each side
POSTFIX_SBIN = "/usr/lib/postfix/sbin"
TLS_SESSIONS = 20  # concurrent STARTTLS sessions, each a client process of its own


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_banner(port, seconds, alive):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not alive():
            raise RuntimeError(f"server for port {port} ended during start")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                s.settimeout(10)
                if s.recv(512).startswith(b"220"):
                    s.sendall(b"QUIT\r\n")
                    return
        except OSError:
            time.sleep(0.2)
    raise RuntimeError(f"no 220 greeting on port {port} within {seconds} s")


def rss_kib(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            values[key] = rest.split()
    return int(values["VmRSS"][0]), int(values["Threads"][0])


def make_certificate(build, folder):
    """One self-signed certificate and key for both servers; the certificate file is also our authority file."""
    certificate, key = os.path.join(folder, "bench-cert.pem"), os.path.join(folder, "bench-key.pem")
    subprocess.run([os.path.join(build, "family", "certstore", "amcert"), "selfsigned", "--cn", "bench.localdomain",
                    "--days", "2", "--cert", certificate, "--key", key], check=True, timeout=120)
    os.chmod(key, 0o644)  # Postfix's smtpd reads it too
    return certificate, key


class OurService:
    """ORDARCV with its own installation root, the default configuration and a free loopback port."""

    def __init__(self, build, folder, max_connections, certificate):
        self.build = build
        self.root = os.path.join(folder, "amroot")
        self.received = os.path.join(self.root, "queue", "received")
        self.port = free_port()
        self.process = None
        os.makedirs(self.received)
        certs = os.path.join(self.root, "certs")
        os.makedirs(certs)
        for name, source in (("mycert.pem", certificate[0]), ("mycacert.pem", certificate[0]),
                             ("mykey.pem", certificate[1])):
            shutil.copy(source, os.path.join(certs, name))
        self._seed(max_connections)

    def env(self):
        return dict(os.environ, AM_ROOT=self.root)

    def _tool(self, *parts):
        return os.path.join(self.build, *parts)

    def _seed(self, max_connections):
        settings = {
            "SMTPPort": f"int {self.port}",
            "SMTPSEnabled": "int 0",
            "TLSEnabled": "int 1",
            "MaxActiveConnections": f"int {max_connections}",
        }
        lines, in_receiver = [], False
        with open(os.path.join(TOP, "resources", "config", "default-config.txt")) as f:
            source = f.readlines()
        for line in source:
            stripped = line.strip()
            if stripped.startswith("node "):
                if in_receiver:
                    lines.extend(f'"{k}" {v}\n' for k, v in settings.items())
                in_receiver = stripped == "node 1"
            key = stripped.split(" ", 1)[0].strip('"') if stripped.startswith('"') else None
            if not (in_receiver and key in settings):
                lines.append(line)
        if in_receiver:
            lines.extend(f'"{k}" {v}\n' for k, v in settings.items())
        config = os.path.join(self.root, "config.txt")
        with open(config, "w") as out:
            out.writelines(lines)
        run = lambda *argv, **kw: subprocess.run(argv, check=True, env=self.env(), timeout=120, **kw)
        run(self._tool("family", "propstore", "amconfig"), "load", config, "DSN=ORDAConfig;",
            stdout=subprocess.DEVNULL)
        reg = os.path.join(self.root, "seed.reg")
        with open(reg, "w") as out:
            out.write("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP]\r\n"
                      '"IPAddressToBindTo"="127.0.0.1"\r\n')
        run(self._tool("platform", "registry", "amreg"), "import", reg)
        run(self._tool("platform", "com", "amregsvr"), self._tool("family", "dnsblengine", "libDNSBLEngine.so"),
            stdout=subprocess.DEVNULL)
        os.symlink(self._tool("resources"), os.path.join(self.root, "resources"))

    def start(self):
        self.log = open(os.path.join(self.root, "service.out"), "ab")
        self.process = subprocess.Popen([self._tool("receiveservice", "ORDARCV")], env=self.env(),
                                        stdout=self.log, stderr=subprocess.STDOUT)
        wait_banner(self.port, 60, lambda: self.process.poll() is None)

    @property
    def pid(self):
        return self.process.pid

    def queued(self):
        return sum(1 for name in os.listdir(self.received) if name.endswith(".msg"))

    def clear(self):
        paths = [os.path.join(self.received, name) for name in os.listdir(self.received)]
        # The temporary folder stays.
        move_aside([path for path in paths if not os.path.isdir(path)], os.path.join(self.root, "..", "ours-aside"))

    def pids(self):
        return [self.process.pid]

    def stop(self):
        if self.process is None:
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            print(f"ORDARCV {self.process.pid} did not stop within 60 s of SIGTERM: killed", file=sys.stderr)
            self.process.kill()
            self.process.wait(timeout=30)
        self.process = None
        self.log.close()


class PrivatePostfix:
    """A Postfix instance of its own: config, queue and data folders here, smtpd on a loopback port, all held."""

    def __init__(self, folder, certificate):
        self.certificate = certificate
        self.etc = os.path.join(folder, "postfix-etc")
        self.queue = os.path.join(folder, "postfix-queue")
        self.data = os.path.join(folder, "postfix-data")
        self.port = free_port()
        self.master_pid = None
        self.started = False
        for path in (self.etc, self.queue, self.data):
            os.makedirs(path)
        shutil.chown(self.data, "postfix", "postfix")
        self._write_config(folder)

    def _write_config(self, folder):
        main = f"""\
compatibility_level = 3.6
config_directory = {self.etc}
queue_directory = {self.queue}
data_directory = {self.data}
command_directory = /usr/sbin
daemon_directory = {POSTFIX_SBIN}
meta_directory = /etc/postfix
shlib_directory = /usr/lib/postfix
mail_owner = postfix
setgid_group = postdrop
syslog_name = postfix-bench
maillog_file_prefixes = {folder}
maillog_file = {os.path.join(folder, "postfix.log")}
myhostname = postfix-bench.localdomain
mydomain = localdomain
myorigin = $myhostname
mydestination =
local_recipient_maps =
alias_maps =
alias_database =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
smtpd_relay_restrictions = permit_mynetworks, reject
smtpd_recipient_restrictions = permit_mynetworks, reject
# Every accepted message stays in the hold queue; nothing is ever delivered.
smtpd_end_of_data_restrictions = check_client_access static:HOLD
default_transport = discard:bench
relay_transport = discard:bench
local_transport = discard:bench
biff = no
smtputf8_enable = no
# No name lookups: our service does none by default either.
smtpd_peername_lookup = no
# STARTTLS offered, with the same certificate as ours.
smtpd_tls_security_level = may
smtpd_tls_cert_file = {self.certificate[0]}
smtpd_tls_key_file = {self.certificate[1]}
"""
        master = f"""\
127.0.0.1:{self.port} inet n - n - - smtpd
cleanup unix n - n - 0 cleanup
qmgr unix n - n 300 1 qmgr
rewrite unix - - n - - trivial-rewrite
bounce unix - - n - 0 bounce
defer unix - - n - 0 bounce
trace unix - - n - 0 bounce
verify unix - - n - 1 verify
flush unix n - n 1000? 0 flush
proxymap unix - - n - - proxymap
showq unix n - n - - showq
error unix - - n - - error
retry unix - - n - - error
discard unix - - n - - discard
anvil unix - - n - 1 anvil
scache unix - - n - 1 scache
postlog unix-dgram n - n - 1 postlogd
tlsmgr unix - - n 1000? 1 tlsmgr
"""
        with open(os.path.join(self.etc, "main.cf"), "w") as out:
            out.write(main)
        with open(os.path.join(self.etc, "master.cf"), "w") as out:
            out.write(master)

    def _postfix(self, *argv, check=True):
        done = subprocess.run(["/usr/sbin/postfix", "-c", self.etc, *argv], timeout=120,
                              capture_output=True, text=True)
        if check and done.returncode != 0:
            # Without a terminal or syslog the postfix command keeps its reasons to itself.
            raise RuntimeError(f"postfix {' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()} "
                               f"(see {self.etc}/../postfix.log, or run `postfix -c {self.etc} check` "
                               "in a terminal with --keep)")
        return done

    def start(self):
        self.started = True
        self._postfix("start")
        pidfile = os.path.join(self.queue, "pid", "master.pid")
        deadline = time.monotonic() + 30
        while self.master_pid is None and time.monotonic() < deadline:
            try:
                with open(pidfile) as f:
                    self.master_pid = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                time.sleep(0.1)
        if self.master_pid is None:
            raise RuntimeError("Postfix master wrote no PID file")
        wait_banner(self.port, 60, lambda: os.path.exists(f"/proc/{self.master_pid}"))

    def pids(self):
        """The master and every daemon it runs (smtpd, cleanup, qmgr, ...)."""
        found = [self.master_pid]
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        if int(f.read().rsplit(")", 1)[1].split()[1]) == self.master_pid:
                            found.append(int(entry))
                except (OSError, ValueError, IndexError):
                    pass
        return found

    def _queue_files(self, names):
        count = 0
        for name in names:
            for _, _, files in os.walk(os.path.join(self.queue, name)):
                count += len(files)
        return count

    def queued(self):
        """Messages held; the ones anywhere else in the queue are counted as not held."""
        return self._queue_files(["hold"]), self._queue_files(["incoming", "active", "deferred", "maildrop"])

    def clear(self):
        held = [os.path.join(top, name) for top, _, names in os.walk(os.path.join(self.queue, "hold"))
                for name in names]
        move_aside(held, os.path.join(self.queue, "..", "postfix-aside"))
        # Anything not held (none when all went well) goes the usual way.
        subprocess.run(["/usr/sbin/postsuper", "-c", self.etc, "-d", "ALL"], check=True, timeout=600,
                       capture_output=True)

    def stop(self):
        if not self.started:
            return
        self.started = False
        self._postfix("stop", check=False)
        if self.master_pid is None:
            return
        deadline = time.monotonic() + 30
        while os.path.exists(f"/proc/{self.master_pid}") and time.monotonic() < deadline:
            time.sleep(0.1)
        if os.path.exists(f"/proc/{self.master_pid}"):
            print(f"Postfix master {self.master_pid} still running after stop: killed", file=sys.stderr)
            os.kill(self.master_pid, signal.SIGKILL)
        self.master_pid = None


def move_aside(paths, aside):
    """Moves the files out of the queue into `aside` (same file system) instead of deleting them: a freed inode
    is passed over by ext4's allocator (without a journal) for a minute or more, at a cost per file made
    that grows with every file freed, so deleting the queues between runs would bill the next runs for it."""
    os.makedirs(aside, exist_ok=True)
    for path in paths:
        os.rename(path, os.path.join(aside, f"{time.monotonic_ns()}"
                                             f"-{os.path.basename(path)}"))


def cpu_seconds(pids):
    """User and system CPU of the processes so far, by pid (their threads included)."""
    ticks = os.sysconf("SC_CLK_TCK")
    seconds = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            seconds[pid] = (int(fields[11]) + int(fields[12])) / ticks
        except (OSError, ValueError, IndexError):
            pass
    return seconds


def context_switches(pids):
    """Voluntary and involuntary context switches of every thread of the processes so far, by pid."""
    counts = {}
    for pid in pids:
        total = 0
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                            total += int(line.split()[1])
        except (OSError, ValueError, IndexError):
            continue
        counts[pid] = total
    return counts


def cpu_spent(before, after):
    """CPU between two samples; a process that appeared in between counts whole (one that ended is lost)."""
    return sum(value - before.get(pid, 0.0) for pid, value in after.items())


def device_flushes(path):
    """Flush requests the device holding `path` has completed (/proc/diskstats); None when not counted."""
    device = os.stat(path).st_dev
    major, minor = os.major(device), os.minor(device)
    with open("/proc/diskstats") as f:
        for line in f:
            fields = line.split()
            # major, minor, name, then 17 counters: the flushes completed are the 16th (the 15th is the time
            # spent discarding).
            if int(fields[0]) == major and int(fields[1]) == minor and len(fields) >= 20:
                return int(fields[18])
    return None


def smtp_source(port, count, sessions, reuse):
    argv = ["smtp-source", "-s", str(sessions), "-m", str(count), "-l", str(MESSAGE_BYTES),
            "-f", SENDER, "-t", RECIPIENT, "-M", "client.bench.test"]
    if reuse:
        argv.append("-d")
    argv.append(f"127.0.0.1:{port}")
    started = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        output, _ = process.communicate(timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        output, _ = process.communicate(timeout=30)
        return None, f"killed after {RUN_SECONDS} s"
    elapsed = time.monotonic() - started
    if process.returncode != 0:
        return None, f"smtp-source ended with {process.returncode}: {output.strip()[-300:]}"
    return elapsed, output.strip()


def one_run(name, server, ours, postfix, count, send, folder):
    """One run of `send` (a callable returning the seconds it took or None, and a note) against one server:
    (messages/s or None, CPU ms per message, flushes per message, note or None, context switches per message)."""
    # Queues are emptied by moving their files aside (move_aside), which frees no inode: no run pays for the
    # emptying before it.
    cpu_before = cpu_seconds(server.pids())
    switches_before = context_switches(server.pids())
    flushes_before = device_flushes(folder)
    elapsed, detail = send()
    flushes_after = device_flushes(folder)
    cpu = cpu_spent(cpu_before, cpu_seconds(server.pids())) * 1000 / count
    switches = cpu_spent(switches_before, context_switches(server.pids())) / count
    flushes = (flushes_after - flushes_before) / count if flushes_before is not None else None
    note = None
    if name == "ours":
        stored = ours.queued()
        if stored != count:
            note = f"ours stored {stored}"
    else:
        held, other = postfix.queued()
        if held != count or other:
            note = f"Postfix held {held}, not held {other}"
    server.clear()
    if elapsed is None:
        return None, cpu, flushes, f"{name}: {detail}", switches
    return count / elapsed, cpu, flushes, note, switches


def median_of(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def print_header(count, repeat, plain):
    rows = f"{count} messages of {MESSAGE_BYTES} bytes from smtp-source" if plain else "the STARTTLS row only"
    print(f"\n== Throughput: {rows}, medians of {repeat} interleaved runs a row ==")
    print("smtp-source cannot bind a source address: it connects from 127.0.0.1, which our policy always trusts.")
    print("CPU: each server's processes, ms per message; switches: their threads' context switches per message (a"
          " process that ended during the run is not counted); flushes: the device's completed flush requests per"
          " message (the whole device: other work on it counts too); load: the 1-minute load average before the row.")
    print("The servers take turns, the one that starts changing from run to run; each queue is emptied after each"
          " of its runs by moving its files aside (no inode is freed until the end).")
    print(f"{'sessions':>8} {'connections':<12} {'ours msg/s':>10} {'Postfix':>8} {'ratio':>6}  "
          f"{'CPU ours':>8} {'Postfix':>8} {'ratio':>6}  {'flushes ours':>12} {'Postfix':>8}  "
          f"{'switches ours':>13} {'Postfix':>8} {'load':>5}  notes")


def interleaved(ours, postfix, count, folder, repeat, send):
    """`repeat` turns of one_run against each server, the one that starts changing from turn to turn; the
    runs by server name and the notes of the runs that had one. `send(server)` makes one run's callable."""
    servers = (("ours", ours), ("Postfix", postfix))
    runs = {name: [] for name, _ in servers}
    notes = []
    for turn in range(repeat):
        order = servers if turn % 2 == 0 else servers[::-1]
        for name, server in order:
            result = one_run(name, server, ours, postfix, count, send(server), folder)
            runs[name].append(result)
            if result[3]:
                notes.append(result[3])
    return runs, notes


def print_row(sessions, mode, runs, notes, load):
    """The medians of each server's runs, their ratios, and each run's rate when there were several."""
    rate, cpu, flush, _, switch = ([median_of(r[i] for r in runs[name]) for name in ("ours", "Postfix")]
                                   if i != 3 else None for i in range(5))
    show = lambda r, w: f"{r:{w}.0f}" if r else f"{'-':>{w}}"
    ratio = f"{rate[0] / rate[1]:6.2f}" if all(rate) else f"{'-':>6}"
    cpu_ratio = f"{cpu[0] / cpu[1]:6.2f}" if cpu[1] else f"{'-':>6}"
    fl = lambda f, w: f"{f:{w}.2f}" if f is not None else f"{'-':>{w}}"
    print(f"{sessions:>8} {mode:<12} {show(rate[0], 10)} {show(rate[1], 8)} {ratio}  "
          f"{cpu[0]:8.3f} {cpu[1]:8.3f} {cpu_ratio}  {fl(flush[0], 12)} {fl(flush[1], 8)}  "
          f"{switch[0]:13.1f} {switch[1]:8.1f} {load:5.1f}  "
          f"{'; '.join(notes)}", flush=True)
    if len(runs["ours"]) > 1:
        each = lambda name: " ".join(show(r[0], 0) for r in runs[name])
        print(f"{'':>8} {'':<12} each run: ours {each('ours')}; Postfix {each('Postfix')}", flush=True)


def throughput(ours, postfix, count, folder, repeat):
    for sessions in (1, 20, 50):
        for reuse in (False, True):
            load = os.getloadavg()[0]
            runs, notes = interleaved(ours, postfix, count, folder, repeat,
                                      lambda server: lambda: smtp_source(server.port, count, sessions, reuse))
            print_row(sessions, "reused (-d)" if reuse else "per message", runs, notes, load)


def _starttls_sessions(job):
    """One client process: `count` sessions of STARTTLS and one message each; its CPU seconds and the seconds
    from STARTTLS to the end of the handshake, and from MAIL to the 250 after the data, of each session."""
    port, count, certificate = job
    import ssl
    context = ssl.create_default_context(cafile=certificate)
    context.check_hostname = False
    body = b"Subject: tls bench\r\n\r\n" + b"x" * (MESSAGE_BYTES - 80) + b"\r\n"
    started = time.process_time()
    handshakes, transactions = [], []
    for _ in range(count):
        with smtplib.SMTP("127.0.0.1", port, timeout=60) as client:
            client._host = "bench.localdomain"  # the name handed to TLS; we connected to an address
            client.ehlo("client.bench.test")
            before = time.monotonic()
            client.starttls(context=context)
            handshakes.append(time.monotonic() - before)
            client.ehlo("client.bench.test")
            before = time.monotonic()
            client.sendmail(SENDER, [RECIPIENT], body)
            transactions.append(time.monotonic() - before)
    return time.process_time() - started, handshakes, transactions


def _default_signals():
    # A client process ends quietly when the pool is closed (SIGTERM), not as the bench itself does.
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    signal.signal(signal.SIGHUP, signal.SIG_DFL)


def starttls_row(ours, postfix, count, certificate, folder, repeat):
    """TLS_SESSIONS client processes, the same for both servers, each running its share of the sessions; the
    row goes in the throughput table, with the handshake and transaction medians under it."""
    share = [count // TLS_SESSIONS + (1 if i < count % TLS_SESSIONS else 0) for i in range(TLS_SESSIONS)]
    timings = {"ours": [], "Postfix": []}
    with multiprocessing.Pool(TLS_SESSIONS, initializer=_default_signals) as pool:
        # Untimed, a tenth of the sessions with each server: the first sessions of a client process pay for its
        # start (pages copied after the fork, its first TLS contexts), and a server's for its own (Postfix
        # starting its smtpd processes, ours growing its TLS sessions' memory); either would be billed to
        # whichever server came first.
        warm = max(1, count // (10 * TLS_SESSIONS))
        for server in (ours, postfix):
            pool.map(_starttls_sessions, [(server.port, warm, certificate[0])] * TLS_SESSIONS)
            server.clear()

        def send(server):
            def run():
                started = time.monotonic()
                try:
                    results = pool.map(_starttls_sessions, [(server.port, n, certificate[0]) for n in share])
                except (OSError, smtplib.SMTPException) as error:
                    return None, f"client failed: {error}"
                elapsed = time.monotonic() - started
                timings["ours" if server is ours else "Postfix"].append((elapsed, results))
                return elapsed, None
            return run

        load = os.getloadavg()[0]
        runs, notes = interleaved(ours, postfix, count, folder, repeat, send)
    print_row(TLS_SESSIONS, "STARTTLS", runs, notes, load)
    for name, done in timings.items():
        if not done:
            continue
        busy = median_of(sum(cpu for cpu, _, _ in results) / (elapsed * os.cpu_count()) for elapsed, results in done)
        handshake = statistics.median(t for _, results in done for _, times, _ in results for t in times) * 1000
        transaction = statistics.median(t for _, results in done for _, _, times in results for t in times) * 1000
        print(f"{'':>8} {'':<12} {name}: clients used {busy:.0%} of the CPUs, median STARTTLS {handshake:.1f} ms, "
              f"median MAIL to 250 {transaction:.1f} ms", flush=True)


def open_idle(port, count, seconds):
    """Opens `count` connections and reads each one's greeting; returns the sockets and any refusals."""
    selector = selectors.DefaultSelector()
    sockets, greeted, refused = [], 0, 0
    deadline = time.monotonic() + seconds
    try:
        for _ in range(count):
            # A burst past the listen backlog loses connections for good: the client side counts them as open
            # and waits for a greeting that never comes. Real clients arrive spread out; so do these.
            while len(sockets) - greeted - refused >= IN_FLIGHT and time.monotonic() < deadline:
                greeted, refused = _drain(selector, greeted, refused, 0.5)
            s = socket.socket()
            s.bind((IDLE_ADDRESSES[len(sockets) % len(IDLE_ADDRESSES)], 0))
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            sockets.append(s)
            selector.register(s, selectors.EVENT_READ)
            greeted, refused = _drain(selector, greeted, refused, 0)
        while greeted + refused < count and time.monotonic() < deadline:
            greeted, refused = _drain(selector, greeted, refused, 0.5)
    finally:
        selector.close()
    return sockets, greeted, refused


def _drain(selector, greeted, refused, timeout):
    for key, _ in selector.select(timeout):
        try:
            reply = key.fileobj.recv(512)
        except OSError:
            reply = b""
        selector.unregister(key.fileobj)
        if reply.startswith(b"220"):
            greeted += 1
        else:
            refused += 1
    return greeted, refused


def transactions(port, count):
    """Seconds per transaction (MAIL to the 250 after the data) on one session from an untrusted address."""
    body = "Subject: latency\r\n\r\n" + ("x" * 76 + "\r\n") * (MESSAGE_BYTES // 78)
    times = []
    client = smtplib.SMTP(timeout=60, source_address=(LATENCY_ADDRESS, 0))
    try:
        client.connect("127.0.0.1", port)
        client.ehlo("latency.bench.test")
        for _ in range(count):
            started = time.monotonic()
            client.sendmail(SENDER, [RECIPIENT], body)
            times.append(time.monotonic() - started)
        client.quit()
    finally:
        client.close()
    return times


def idle_connections(ours, idle, messages, limit_note):
    print(f"\n== {idle} idle connections to ours from {IDLE_ADDRESSES[0]}-{IDLE_ADDRESSES[-1]}, one client from "
          f"{LATENCY_ADDRESS} "
          f"sending {messages} messages ==")
    if limit_note:
        print(limit_note)
    ours.clear()
    quiet = transactions(ours.port, messages)
    before, threads_before = rss_kib(ours.pid)
    sockets, greeted, refused = open_idle(ours.port, idle, 120 + idle // 200)
    try:
        time.sleep(1)
        after, threads_after = rss_kib(ours.pid)
        busy = transactions(ours.port, messages)
        still, _ = rss_kib(ours.pid)
    finally:
        for s in sockets:
            s.close()
    ms = lambda t: f"median {statistics.median(t) * 1000:.2f} ms, max {max(t) * 1000:.2f} ms"
    print(f"idle connections greeted: {greeted} of {idle} (refused or closed: {refused})")
    print(f"transaction latency without idle connections: {ms(quiet)}")
    print(f"transaction latency with idle connections:    {ms(busy)}")
    print(f"service RSS: {before} KiB before, {after} KiB with the idle connections ({still} KiB after the client); "
          f"threads {threads_before} -> {threads_after}")
    if greeted:
        per = (after - before) * 1024 / greeted
        print(f"memory per idle connection: {per:.0f} bytes "
              f"(target under {IDLE_TARGET_BYTES} bytes: {'met' if per < IDLE_TARGET_BYTES else 'not met'})")
    median = statistics.median(busy)
    print(f"median transaction with the idle connections: {median * 1000:.2f} ms (target under "
          f"{LATENCY_TARGET_SECONDS * 1000:.0f} ms: {'met' if median < LATENCY_TARGET_SECONDS else 'not met'}); "
          f"all {idle} greeted: {'yes' if greeted == idle else 'no'}")
    stored = ours.queued()
    if stored != 2 * messages:
        print(f"warning: {stored} messages stored, {2 * messages} sent")


def idle_within_limit(wanted):
    """Raises the open-file limit for `wanted` idle connections (this process holds one descriptor for each,
    and so does ORDARCV, which inherits the limit); when the hard limit cannot be raised that far, as many as
    it allows. The count and a note saying what the limit cut, or None."""
    needed = wanted + FILES_RESERVED
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard == resource.RLIM_INFINITY or hard >= needed:
        resource.setrlimit(resource.RLIMIT_NOFILE, (needed, hard))
        return wanted, None
    try:  # root may raise its hard limit, outside a container at least
        resource.setrlimit(resource.RLIMIT_NOFILE, (needed, needed))
        return wanted, None
    except (ValueError, OSError):
        pass
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    allowed = max(0, hard - FILES_RESERVED)
    return allowed, (f"the open-file hard limit is {hard} and cannot be raised here: {allowed} idle connections "
                     f"instead of {wanted}; {wanted} need a hard limit of at least {needed} "
                     f"(for ORDARCV and for this client alike)")


def _stop_on_signal(signum, _frame):
    # SIGTERM or SIGHUP unwinds like Ctrl-C, so both servers are still stopped by the cleanup below.
    raise KeyboardInterrupt(f"signal {signum}")


def main():
    signal.signal(signal.SIGTERM, _stop_on_signal)
    signal.signal(signal.SIGHUP, _stop_on_signal)
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--count", type=int, default=20000, help="messages per smtp-source run (20000)")
    parser.add_argument("--idle", type=int, default=IDLE_WANTED,
                        help=f"idle connections held ({IDLE_WANTED}, or as many as the open-file limit allows)")
    parser.add_argument("--repeat", type=int, default=3, help="interleaved runs per throughput row (3)")
    parser.add_argument("--messages", type=int, default=100, help="messages of the latency client (100)")
    parser.add_argument("--tls", type=int, default=2000, help="STARTTLS sessions of the TLS row (2000; 0 skips it)")
    parser.add_argument("--only-tls", action="store_true", help="run the STARTTLS row only")
    parser.add_argument("--build", default=os.path.join(TOP, "build", "release"), help="release build folder")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--folder", default=None,
                        help="where the temporary folder is made (the system's temporary folder); both queues "
                             "live there")
    args = parser.parse_args()
    if shutil.which("smtp-source") is None or not os.path.exists("/usr/sbin/postfix"):
        sys.exit("smtp_receive_bench: Debian package postfix is missing (smtp-source, postfix)")
    if (not 0 < args.count <= 100000 or not 0 <= args.idle <= 60000 or not 0 < args.messages <= 10000
            or not 0 < args.repeat <= 9 or not 0 <= args.tls <= 100000):
        sys.exit("smtp_receive_bench: --count 1..100000, --idle 0..60000, --messages 1..10000, --repeat 1..9, "
                 "--tls 0..100000")

    args.idle, limit_note = idle_within_limit(args.idle)
    # The installation root links the build's resource bundles: a relative link would dangle there, and the
    # service would then look for its bundle again on every logged reply.
    args.build = os.path.abspath(args.build)

    folder = tempfile.mkdtemp(prefix="smtp_receive_bench.", dir=args.folder)
    os.chmod(folder, 0o755)  # Postfix's own users walk into its queue and data folders
    ours = postfix = None
    try:
        certificate = make_certificate(args.build, folder)
        ours = OurService(args.build, folder, args.idle + 200, certificate)
        postfix = PrivatePostfix(folder, certificate)
        ours.start()
        postfix.start()
        print(f"ours: ORDARCV pid {ours.pid} on 127.0.0.1:{ours.port}; "
              f"Postfix: master pid {postfix.master_pid} on 127.0.0.1:{postfix.port}; folder {folder}")
        if not args.only_tls or args.tls:
            print_header(args.count, args.repeat, not args.only_tls)
        if not args.only_tls:
            throughput(ours, postfix, args.count, folder, args.repeat)
        if args.tls:
            print(f"STARTTLS: {args.tls} sessions of EHLO, STARTTLS, EHLO, one {MESSAGE_BYTES}-byte message and "
                  f"QUIT, {TLS_SESSIONS} at a time (one Python client process each, from 127.0.0.1), after a tenth as "
                  "many untimed with each server", flush=True)
            starttls_row(ours, postfix, args.tls, certificate, folder, args.repeat)
        if args.idle and not args.only_tls:
            idle_connections(ours, args.idle, args.messages, limit_note)
    finally:
        if postfix:
            postfix.stop()
        if ours:
            ours.stop()
        if args.keep:
            print(f"kept {folder}")
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
