"""End to end: a listener whose port another process holds at start is logged as refused, then retried (a
fifth of a second apart here, a minute by default) with one record, opened once the port is freed, or given
up after ten waits, the service then stopping itself with a failing exit code; a stop request ends the
retries."""
import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

RETRY = "The SMTP port ({}) is already in use! Corvane QEL Receive service will retry this SMTP port in 1 minute"
OPENED = "Corvane QEL Receive service successfully opened the SMTP port ({})"
GIVEN_UP = ("The SMTP port ({}) is already in use! Corvane QEL Receive service cannot run while another process is "
            "using this port.")


def hold(port):
    """A listening socket on the service's address and port, as another program would have it."""
    blocker = socket.socket()
    blocker.bind(("127.0.0.1", port))
    blocker.listen(1)
    return blocker


def after_retry_record(records, port):
    """The records from the retry record on (the refusal at start comes before it)."""
    at = records.find(RETRY.format(port))
    assert at >= 0, records
    return records[at:]


def greeting(port):
    """The first reply on a new connection to `port`."""
    with socket.create_connection(("127.0.0.1", port), timeout=10,
                                  source_address=(harness.CLIENT_ADDRESS, 0)) as sock:
        return harness.ReplyReader(sock).next()


class ListenerRetry(unittest.TestCase):
    def setUp(self):
        self.service = None

    def tearDown(self):
        if self.service is not None and self.service.process is not None:
            self.service.kill()

    def make_service(self, tls=False, retry_ms=200):
        self.service = harness.Service(tls=tls, registry={"ListenerRetryMilliseconds": "dword:%08x" % retry_ms})
        return self.service

    def test_busy_ports_are_retried_until_freed(self):
        # Both ports held: the implicit-TLS listener is retried first, then the plain one.
        service = self.make_service(tls=True)
        blockers = {port: hold(port) for port in (service.tls_port, service.port)}
        try:
            service.launch()
            for port in (service.tls_port, service.port):
                with self.subTest(port=port):
                    self.assertTrue(service.wait_record(RETRY.format(port)), service.records() + service.output())
                    time.sleep(0.6)  # attempts that fail while the port stays held
                    self.assertNotIn(OPENED.format(port), service.records())
                    blockers.pop(port).close()
                    self.assertTrue(service.wait_record(OPENED.format(port), 20), service.records())
        finally:
            for blocker in blockers.values():
                blocker.close()
        records = service.records()
        for port in (service.tls_port, service.port):
            with self.subTest(port=port):
                self.assertEqual(1, records.count(GIVEN_UP.format(port)), records)
                later = after_retry_record(records, port)
                self.assertEqual(1, later.count(RETRY.format(port)), records)
                self.assertEqual(1, later.count(OPENED.format(port)), records)
                self.assertNotIn(GIVEN_UP.format(port), later)
        self.assertTrue(greeting(service.port).startswith(b"220 "))
        with service.smtp_ssl(timeout=20) as client:
            self.assertEqual(250, client.noop()[0])
        self.assertEqual(0, service.stop())

    def test_port_held_for_good_stops_the_service_after_ten_attempts(self):
        service = self.make_service()
        with hold(service.port):
            started = time.monotonic()
            service.launch()
            self.assertTrue(service.wait_record(RETRY.format(service.port)), service.output())
            code = service.process.wait(timeout=40)
            # A service that could not serve does not end as a clean stop would.
            self.assertNotEqual(0, code, service.output())
            # Ten waits, not fewer.
            self.assertGreaterEqual(time.monotonic() - started, 1.9)
            service.log.close()
            service.process = None
        later = after_retry_record(service.records(), service.port)
        self.assertEqual(1, later.count(RETRY.format(service.port)), later)
        self.assertEqual(1, later.count(GIVEN_UP.format(service.port)), later)
        self.assertNotIn(OPENED.format(service.port), later)

    def test_stop_request_ends_the_retries(self):
        # Waits of half a minute: a stop that sat out even the one under way would take longer than the bound.
        service = self.make_service(retry_ms=30000)
        with hold(service.port):
            service.launch()
            self.assertTrue(service.wait_record(RETRY.format(service.port)), service.output())
            started = time.monotonic()
            self.assertEqual(0, service.stop())
            self.assertLess(time.monotonic() - started, 25)
        self.assertNotIn(GIVEN_UP.format(service.port), after_retry_record(service.records(), service.port))


if __name__ == "__main__":
    unittest.main(verbosity=2)
