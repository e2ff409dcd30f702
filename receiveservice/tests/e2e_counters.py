"""End to end: the active-connection and open-session counters as pmread shows them, through sessions that end
every way a session can (the client's QUIT, the client dropping, a 421 refusal, the drop switch, a time-out)
and a reload while sessions are open. Each connection raises them once and lowers them once."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

ACTIVE = 16  # connections open now
SESSIONS = 14  # greeted sessions open now
SETTLE_SECONDS = 30
TIMEOUT_SECONDS = 3


def counters(service):
    """Every counter of the running service, index -> value, as pmread prints them."""
    run = subprocess.run([harness.build_path("family", "kyrperfmon", "pmread")], env=service.env(),
                         capture_output=True, text=True, check=True)
    values = {}
    for line in run.stdout.splitlines():
        if line.startswith("#"):
            continue
        index, value = line.split()
        values[int(index)] = int(value)
    return values


def wait_counters(service, expected):
    """Waits (bounded) until the counters hold the expected values; the last values read."""
    deadline = time.monotonic() + SETTLE_SECONDS
    while True:
        values = counters(service)
        if all(values[index] == value for index, value in expected.items()) or time.monotonic() > deadline:
            return {index: values[index] for index in expected}
        time.sleep(0.1)


def greeted(service):
    """A raw connection that has read its greeting."""
    sock = service.raw(timeout=30)
    reply = harness.ReplyReader(sock).next()
    if not reply.startswith(b"220"):
        sock.close()
        raise AssertionError(f"no greeting: {reply!r}")
    return sock


class Counters(unittest.TestCase):
    def setUp(self):
        # A short time-out ends an idle session; the reload test keeps its sessions idle across the reload.
        timeout = 300 if "reload" in self._testMethodName else TIMEOUT_SECONDS
        self.service = harness.Service({"MaxActiveConnections": "int 2", "SMTPTimeout": f"int {timeout}"},
                                       registry={"DropIfInvalidCommandSequence": "dword:00000001"})
        self.service.start()
        self.settled()

    def tearDown(self):
        if self.service.process is not None:
            self.service.kill()

    def settled(self):
        self.assertEqual({ACTIVE: 0, SESSIONS: 0}, wait_counters(self.service, {ACTIVE: 0, SESSIONS: 0}))

    def test_every_way_a_session_ends_lowers_the_counters_once(self):
        def quit_by_client():
            with self.service.smtp() as client:
                client.ehlo("client.outside.test")
                self.assertEqual(221, client.quit()[0])

        def dropped_by_client():
            with greeted(self.service) as sock:
                sock.sendall(b"EHLO client.outside.test\r\n")
                self.assertTrue(harness.ReplyReader(sock).next().startswith(b"250"))

        def dropped_by_the_switch():
            with greeted(self.service) as sock:
                sock.sendall(b"RCPT TO:<bob@example.test>\r\n")
                self.assertTrue(harness.ReplyReader(sock).next().startswith(b"503"))
                self.assertEqual(b"", harness.read_to_end(sock))

        def timed_out():
            with greeted(self.service) as sock:
                harness.read_to_end(sock)

        def refused_while_two_are_open():
            with greeted(self.service), greeted(self.service):
                self.assertEqual({ACTIVE: 2, SESSIONS: 2}, wait_counters(self.service, {ACTIVE: 2, SESSIONS: 2}))
                with self.service.raw() as third:
                    self.assertTrue(harness.read_to_end(third).startswith(b"421"))

        for ending in (quit_by_client, dropped_by_client, dropped_by_the_switch, timed_out,
                       refused_while_two_are_open):
            with self.subTest(ending.__name__):
                ending()
                self.settled()

    def test_a_reload_leaves_open_sessions_counted(self):
        with self.service.smtp() as first, self.service.smtp() as second:
            first.ehlo("client.outside.test")
            self.service.process.send_signal(signal.SIGHUP)
            self.assertTrue(self.service.wait_record("Receive service configuration reloaded"),
                            self.service.records())
            self.assertEqual({ACTIVE: 2, SESSIONS: 2}, wait_counters(self.service, {ACTIVE: 2, SESSIONS: 2}))
            self.assertEqual(221, first.quit()[0])
            self.assertEqual({ACTIVE: 1, SESSIONS: 1}, wait_counters(self.service, {ACTIVE: 1, SESSIONS: 1}))
            second.sock.close()
        self.settled()


if __name__ == "__main__":
    unittest.main()
