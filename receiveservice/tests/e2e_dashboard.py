"""End to end: a dashboard broker that takes the TCP connection and never answers (hung, paused) keeps no mail
waiting. Its producer is renewed every second, each try waiting out the client's connect time; the greetings
of sessions on every worker loop still come at once."""
import concurrent.futures
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

SILENT_BROKERS = 2
CONNECT_SECONDS = 10  # the broker client's connect time
GREETING_BOUND = 4  # well below one connect time
SESSIONS_AT_ONCE = 8  # two a worker loop: sessions spread over the loops by load
ROUNDS = 3


class SilentBroker:
    """A listener whose connections complete in the kernel and are never accepted or answered."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]

    def close(self):
        self.sock.close()


def greeting_seconds(service):
    """How long a new session waits for its greeting (the read's limit when none comes)."""
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", service.port), timeout=3 * CONNECT_SECONDS,
                                      source_address=(harness.CLIENT_ADDRESS, 0)) as sock:
            if not harness.ReplyReader(sock).next(3 * CONNECT_SECONDS).startswith(b"220"):
                raise AssertionError("no 220 greeting")
    except (socket.timeout, AssertionError):
        return 3 * CONNECT_SECONDS
    return time.monotonic() - started


class SilentDashboardBroker(unittest.TestCase):
    def setUp(self):
        self.brokers = [SilentBroker() for _ in range(SILENT_BROKERS)]
        self.service = harness.Service()
        self.configure_brokers()
        self.service.import_registry("Dashboard", {"ConnectionRenewTimer": "dword:00000001"})
        self.service.start()

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()
        for broker in self.brokers:
            broker.close()

    def configure_brokers(self):
        config = os.path.join(self.service.root, "config.txt")
        with open(config) as f:
            lines = f.readlines()
        entries = " ".join(f'"127.0.0.1;{broker.port}"' for broker in self.brokers)
        lines = [f'"Brokers" string {entries}\n' if line.strip() == '"Brokers" string' else line for line in lines]
        self.assertIn(f'"Brokers" string {entries}\n', lines)
        with open(config, "w") as f:
            f.writelines(lines)
        subprocess.run([os.environ["AMCONFIG"], "load", config, "DSN=ORDAConfig;"], check=True, env=self.service.env())

    def test_greetings_do_not_wait_for_the_renewal(self):
        waits = []
        with concurrent.futures.ThreadPoolExecutor(SESSIONS_AT_ONCE) as pool:
            for _ in range(ROUNDS):
                waits += pool.map(lambda _: greeting_seconds(self.service), range(SESSIONS_AT_ONCE))
        slow = [round(seconds, 1) for seconds in waits if seconds >= GREETING_BOUND]
        self.assertEqual([], slow, f"greetings that waited, of {len(waits)}")


if __name__ == "__main__":
    unittest.main()
