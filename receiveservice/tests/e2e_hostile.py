"""End to end: a hostile client over raw sockets, each case from an outside address of its own (127.0.0.3 and up):
AUTH in plain text where the peer's mail relay entry requires TLS, password guessing over several sessions and a
reconnect, "*" cancelling an AUTH exchange, credentials behind a TAB kept out of the transcript, a BDAT chunk or DATA
lines dripped slower than the time-out, and the table of ESMTP parameters and BDAT arguments."""
import base64
import os
import socket
import ssl
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

USER = "alice"
PASSWORD = "Tr0ub4dor&3"
TIMEOUT = 5  # the service's SMTP time-out in seconds, short so that the drips are quick to judge
TLS_RELAY = "127.0.0.3"  # a mail relay whose entry requires TLS
ENVELOPE = ["EHLO client.outside.test", "MAIL FROM:<alice@outside.test>", "RCPT TO:<bob@example.test>"]


def plain(user, password):
    return base64.b64encode(f"\0{user}\0{password}".encode()).decode()


class Client:
    """A raw SMTP connection from `address`, with its replies read whole."""

    def __init__(self, service, address):
        self.sock = socket.create_connection(("127.0.0.1", service.port), timeout=30, source_address=(address, 0))
        self.reader = harness.ReplyReader(self.sock)
        greeting = self.reader.next()
        assert greeting.startswith(b"220 "), greeting

    def ask(self, line):
        """A text line is sent with its CR LF; bytes are sent as they are."""
        self.sock.sendall(line if isinstance(line, bytes) else line.encode() + b"\r\n")
        return self.reader.next()

    def code(self, line):
        return int(self.ask(line)[:3])

    def starttls(self, authority):
        assert self.ask("STARTTLS").startswith(b"220 ")
        context = ssl.create_default_context(cafile=authority)
        context.check_hostname = False
        self.sock = context.wrap_socket(self.sock, server_hostname=harness.SERVER_NAME)
        self.reader = harness.ReplyReader(self.sock)

    def closed_within(self, seconds, drip, every=1.0):
        """Sends `drip` every `every` seconds; how long until the service closed the connection (None when it
        was still open after `seconds`)."""
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            try:
                self.sock.sendall(drip)
                self.sock.settimeout(every)
                if self.sock.recv(4096) == b"":
                    return time.monotonic() - start
            except socket.timeout:
                continue
            except OSError:
                return time.monotonic() - start
        return None

    def close(self):
        self.sock.close()


class Hostile(harness.ServiceTestCase):
    @classmethod
    def make_service(cls):
        return harness.Service({"AuthEnabled": "int 1", "AuthLoginEnabled": "int 1", "AuthPlainEnabled": "int 1",
                                "AuthCRAMMD5Enabled": "int 1", "AuthenticatedUsers": f'string "{USER};{PASSWORD}"',
                                "TLSEnabled": "int 1", "SMTPTimeout": f"int {TIMEOUT}",
                                "MailRelays": f'string "{TLS_RELAY};relay.outside.test;1;1;1"'},
                               tls=True, authority=True, trace_level=5)

    def client(self, address):
        client = Client(self.service, address)
        self.addCleanup(client.close)
        return client

    def test_no_plaintext_auth_where_tls_is_required(self):
        client = self.client(TLS_RELAY)
        offer = client.ask("EHLO relay.outside.test")
        self.assertIn(b"STARTTLS", offer)
        self.assertNotIn(b"AUTH", offer, "AUTH is not offered before TLS to a peer that must use it")
        for line in (f"AUTH PLAIN {plain(USER, PASSWORD)}", "AUTH LOGIN", "AUTH CRAM-MD5"):
            self.assertEqual(b"538 Encryption required for requested authentication mechanism\r\n", client.ask(line),
                             line)
        # AUTH leads where EHLO without STARTTLS does: the way to TLS opens again with a new EHLO.
        self.assertEqual(b"503 Bad Sequence of Commands\r\n", client.ask("STARTTLS"))
        self.assertIn(b"STARTTLS", client.ask("EHLO relay.outside.test"))
        # Over TLS the same peer is offered AUTH and authenticates.
        client.starttls(self.service.authority)
        self.assertIn(b"AUTH LOGIN PLAIN CRAM-MD5", client.ask("EHLO relay.outside.test"))
        self.assertEqual(b"235 alice relaying authenticated\r\n", client.ask(f"AUTH PLAIN {plain(USER, PASSWORD)}"))

    def test_guessing_over_sessions_and_reconnects(self):
        guesser = "127.0.0.4"
        wrong = f"AUTH PLAIN {plain(USER, 'guess')}"
        # Two sessions open side by side, then reconnects: nine failures from one address in all (the per-session
        # limit of three is never reached in any of them).
        first, second = self.client(guesser), self.client(guesser)
        for client in (first, second):
            client.ask("EHLO guesser.outside.test")
        for client in (first, second, first, second):
            self.assertEqual(535, client.code(wrong))
        for failures in (2, 2, 1):
            client = self.client(guesser)
            client.ask("EHLO guesser.outside.test")
            self.assertEqual([535] * failures, [client.code(wrong) for _ in range(failures)])
        # From now on every AUTH from that address is refused before any credentials are read, right ones too,
        # in the open sessions and in new ones.
        late = self.client(guesser)
        late.ask("EHLO guesser.outside.test")
        for client in (second, late):
            self.assertEqual(b"454 Temporary authentication failure\r\n",
                             client.ask(f"AUTH PLAIN {plain(USER, PASSWORD)}"))
            self.assertEqual(b"454 Temporary authentication failure\r\n", client.ask("AUTH LOGIN"))
            self.assertEqual(250, client.code("NOOP"))
        self.assertTrue(self.service.wait_record(f"The maximum AUTH attempts is reached from [{guesser}]"))
        self.assertEqual(1, self.service.records().count(f"reached from [{guesser}]"),
                         "the first refusal is logged, not every one")
        # Another address is not held back.
        other = self.client("127.0.0.5")
        other.ask("EHLO other.outside.test")
        self.assertEqual(235, other.code(f"AUTH PLAIN {plain(USER, PASSWORD)}"))

    def test_star_cancels_an_exchange(self):
        client = self.client("127.0.0.6")
        client.ask("EHLO client.outside.test")
        for start in ("AUTH LOGIN", "AUTH PLAIN", "AUTH CRAM-MD5"):
            self.assertEqual(334, client.code(start), start)
            self.assertEqual(b"501 Authentication cancelled\r\n", client.ask("*"), start)
            self.assertEqual(b"250 OK\r\n", client.ask("NOOP"), f"{start}: the line after the cancel is a command")
        self.assertEqual(334, client.code("AUTH LOGIN"))
        self.assertEqual(334, client.code(base64.b64encode(USER.encode()).decode()))
        self.assertEqual(b"501 Authentication cancelled\r\n", client.ask("*"))
        self.assertEqual(535, client.code(f"AUTH PLAIN {plain(USER, PASSWORD.lower())}"),
                         "letter case is part of the password")
        self.assertEqual(235, client.code(f"AUTH PLAIN {plain(USER, PASSWORD)}"))
        self.assertEqual(b"503 Bad Sequence of Commands\r\n", client.ask(f"AUTH PLAIN {plain(USER, PASSWORD)}"),
                         "one authentication per session")

    def test_credentials_behind_a_tab_stay_out_of_the_transcript(self):
        client = self.client("127.0.0.7")
        client.ask("EHLO client.outside.test")
        secrets = [plain(USER, f"tab-secret-{n}") for n in range(4)]
        for line in (f"AUTH\tPLAIN {secrets[0]}", f"AUTH PLAIN\t{secrets[1]}", f"AUTH\t{secrets[2]}",
                     f"AUTH\tPLAIN\t{secrets[3]}"):
            client.ask(line)
        self.assertEqual(250, client.code("NOOP"))
        deadline = time.monotonic() + 10
        while "AUTH ***" not in self.service.trace() and time.monotonic() < deadline:
            time.sleep(0.1)
        trace = self.service.trace()
        self.assertIn("AUTH ***", trace)
        for secret in secrets:
            self.assertNotIn(secret, trace)
            self.assertNotIn(secret, self.service.records())

    def test_dripping_slower_than_the_time_out_is_cut_off(self):
        cases = [
            ("BDAT chunk an octet at a time", b"BDAT 100\r\n", b"x"),
            ("DATA bare LF lines", b"DATA\r\n", b"x\n"),
        ]
        for name, start, drip in cases:
            with self.subTest(name):
                client = self.client("127.0.0.8")
                for line in ENVELOPE:
                    self.assertTrue(client.ask(line).startswith(b"250"), line)
                client.sock.sendall(start)
                if start == b"DATA\r\n":
                    self.assertTrue(client.reader.next().startswith(b"354"))
                elapsed = client.closed_within(4 * TIMEOUT, drip)
                self.assertIsNotNone(elapsed, "the drip kept the session open")
                self.assertLess(elapsed, TIMEOUT + 3)

    def test_progress_at_the_same_pace_keeps_the_session(self):
        client = self.client("127.0.0.9")
        for line in ENVELOPE:
            self.assertTrue(client.ask(line).startswith(b"250"), line)
        # Whole chunks and CR LF lines, each slower than nothing but faster than the time-out, for twice it.
        for n in range(2 * TIMEOUT):
            self.assertEqual(b"250 1 octets received\r\n", client.ask(b"BDAT 1\r\nx"), n)
            time.sleep(1)
        self.assertTrue(client.ask(b"BDAT 0 LAST\r\n").startswith(b"250 Message OK"))
        self.assertTrue(client.ask(ENVELOPE[1]).startswith(b"250"))
        self.assertTrue(client.ask(ENVELOPE[2]).startswith(b"250"))
        self.assertTrue(client.ask("DATA").startswith(b"354"))
        for _ in range(2 * TIMEOUT):
            client.sock.sendall(b"line\r\n")
            time.sleep(1)
        self.assertTrue(client.ask(b".\r\n").startswith(b"250 OK"))

    def test_parameter_and_argument_table(self):
        mail = "MAIL FROM:<alice@outside.test>"
        rcpt = "RCPT TO:<bob@example.test>"
        cases = [
            # (name, lines before, line, expected reply start)
            ("size in lower case", [], f"{mail} size=-1", b"501 "),
            ("size in mixed case", [], f"{mail} Size=abc", b"501 "),
            ("body in lower case", [], f"{mail} body=junk", b"501 "),
            ("unknown MAIL parameter", [], f"{mail} FOO=bar", b"555 Unsupported parameter"),
            ("SMTPUTF8 not offered", [], f"{mail} SMTPUTF8", b"555 Unsupported parameter"),
            ("8BITMIME in lower case", [], f"{mail} body=8bitmime", b"250 <alice@outside.test> Sender and 8BITMIME OK"),
            ("8-bit sender", [], "MAIL FROM:<al\u00efce@outside.test>", b"553 Address must be ASCII"),
            ("unknown RCPT parameter", [mail], f"{rcpt} NOTIFY=NEVER", b"555 Unsupported parameter"),
            ("8-bit recipient", [mail], "RCPT TO:<b\u00f6b@example.test>", b"553 Address must be ASCII"),
            ("sender too big stays", [f"{mail} SIZE=60000000"], rcpt, b"250 "),
        ]
        for name, before, line, expected in cases:
            with self.subTest(name):
                client = self.client("127.0.0.10")
                client.ask("EHLO client.outside.test")
                for earlier in before:
                    client.ask(earlier)
                reply = client.ask(line.encode("utf-8") + b"\r\n")
                self.assertTrue(reply.startswith(expected), reply)

        # BDAT: the size a whole run of digits, LAST the whole second word; the chunk of a refused line is dropped,
        # never read as commands (here it would be QUIT). Where the first word is no size, the chunk's end cannot
        # be found: the connection ends after the 501.
        for arguments, chunk, goes_on in ((b"10 junk", b"QUIT\r\nQUIT", True), (b"1e3", b"Q", False),
                                          (b"10LAST", b"QUIT\r\nQUIT", False), (b"+10", b"QUIT\r\nQUIT", False),
                                          (b"10 LAST more", b"QUIT\r\nQUIT", True)):
            with self.subTest(arguments):
                client = self.client("127.0.0.10")
                for earlier in ENVELOPE:
                    client.ask(earlier)
                self.assertTrue(client.ask(b"BDAT " + arguments + b"\r\n" + chunk).startswith(b"501 "))
                if goes_on:
                    self.assertEqual(b"250 OK\r\n", client.ask("NOOP"))
                else:
                    self.assertEqual(b"", client.reader.pending + harness.read_to_end(client.sock))
        with self.subTest("chunk after a refused BDAT 0 LAST"):
            client = self.client("127.0.0.10")
            for earlier in ENVELOPE:
                client.ask(earlier)
            self.assertTrue(client.ask(b"BDAT 0 LAST\r\n").startswith(b"500 "))
            self.assertTrue(client.ask(b"BDAT 6\r\nQUIT\r\n").startswith(b"503 "))
            self.assertEqual(b"250 OK\r\n", client.ask("NOOP"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
