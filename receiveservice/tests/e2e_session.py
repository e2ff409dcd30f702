"""End to end: the receive service started on loopback, real SMTP clients on 127.0.0.2."""
import os
import re
import shutil
import smtplib
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

SENDER = "alice@outside.test"
RCPT = "bob@example.test"


class Session(harness.ServiceTestCase):
    @classmethod
    def make_service(cls):
        return harness.Service(tls=True)

    def send_and_fetch(self, sender, recipients, body, options=()):
        before = set(self.service.queued())
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            client.sendmail(sender, recipients, body, mail_options=list(options))
        files = self.service.wait_queued(len(before) + 1)
        new = [f for f in files if f not in before]
        self.assertEqual(1, len(new), f"expected one new queued file, got {new}")
        with open(new[0], "rb") as f:
            return f.read()

    def test_greeting_names_server_and_real_zone_offset(self):
        with self.service.raw() as sock:
            reply = harness.ReplyReader(sock).next()
        self.assertRegex(
            reply.decode("ascii"),
            r"^220 mx\.example\.test ESMTP ready at [A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} "
            r"[+-]\d{4}\r\n$")
        offset = reply.decode("ascii").rstrip()[-5:]
        seconds = time.localtime().tm_gmtoff
        expected = "%s%02d%02d" % ("-" if seconds < 0 else "+", abs(seconds) // 3600, abs(seconds) % 3600 // 60)
        self.assertEqual(expected, offset)

    def test_messages_are_queued_with_the_sent_bytes(self):
        cases = [
            ("plain", [RCPT], b"Subject: plain\r\n\r\nHello world.\r\n", ()),
            ("8bitmime", [RCPT], "Subject: 8bit\r\n\r\nGr\u00fc\u00dfe aus K\u00f6ln.\r\n".encode("utf-8"),
             ("BODY=8BITMIME",)),
            ("three recipients", [RCPT, "carol@example.test", "dave@example.test"],
             b"Subject: many\r\n\r\nTo all.\r\n", ()),
            ("dot-leading lines", [RCPT], b"Subject: dots\r\n\r\n.hidden\r\n..two\r\n.\tx\r\nend\r\n", ()),
            ("dot on the first line", [RCPT], b"..first\r\nSubject: first\r\n\r\nbody\r\n", ()),
        ]
        sender = SENDER
        for name, recipients, body, options in cases:
            with self.subTest(name):
                stored = self.send_and_fetch(SENDER, recipients, body, options)
                self.assertTrue(stored.endswith(body), f"{name}: stored file does not end with the sent bytes")
                head = stored[: len(stored) - len(body)]
                self.assertTrue(head.startswith(f"From <{sender}> ".encode()), head[:80])
                self.assertRegex(head, rb"\r\nReceived: from [^\r\n]* by mx\.example\.test [^\r\n]*\r\n$")
                for rcpt in recipients:
                    self.assertIn(f"<{rcpt}>".encode(), head)

    def test_implicit_tls_port_receives_mail(self):
        before = set(self.service.queued())
        body = b"Subject: over tls\r\n\r\nsecret\r\n"
        with self.service.smtp_ssl() as client:
            code, text = client.ehlo("client.outside.test")
            self.assertEqual(250, code)
            self.assertNotIn(b"STARTTLS", text, "STARTTLS must not be offered inside TLS")
            client.sendmail(SENDER, [RCPT], body)
        new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
        self.assertEqual(1, len(new))
        with open(new[0], "rb") as f:
            self.assertTrue(f.read().endswith(body))

    def test_swaks_messages_are_queued_with_the_sent_bytes(self):
        swaks = shutil.which("swaks")
        self.assertIsNotNone(swaks, "swaks is not installed")
        cases = [
            ("plain", [RCPT], b"Subject: swaks\r\n\r\nfrom swaks\r\n"),
            ("two recipients", [RCPT, "carol@example.test"], b"Subject: two\r\n\r\nboth\r\n"),
            ("dot-leading lines", [RCPT], b".first\r\nSubject: dots\r\n\r\n..x\r\n.\r\n.y\r\n"),
        ]
        for name, recipients, body in cases:
            with self.subTest(name):
                before = set(self.service.queued())
                data = os.path.join(self.service.root, "swaks-data.eml")
                with open(data, "wb") as f:
                    f.write(body)
                run = subprocess.run(
                    [swaks, "--server", "127.0.0.1", "--port", str(self.service.port), "--local-interface",
                     harness.CLIENT_ADDRESS, "--helo", "client.outside.test", "--from", SENDER, "--to",
                     ",".join(recipients), "--data", "@" + data, "--timeout", "60"],
                    capture_output=True, timeout=120)
                self.assertEqual(0, run.returncode, run.stdout.decode(errors="replace")[-2000:])
                new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
                self.assertEqual(1, len(new))
                with open(new[0], "rb") as f:
                    stored = f.read()
                # swaks ends the data with its own CR LF before the final dot: that line is part of what it sent.
                sent = body + b"\r\n"
                self.assertTrue(stored.endswith(sent), f"{name}: {stored[-200:]!r}")
                for rcpt in recipients:
                    self.assertIn(f"<{rcpt}>".encode(), stored[: len(stored) - len(sent)])

    def test_forty_megabyte_message(self):
        line = b"x" * 998 + b"\r\n"
        body = b"Subject: big\r\n\r\n" + line * (40 * 1024 * 1024 // len(line))
        stored = self.send_and_fetch(SENDER, [RCPT], body)
        self.assertTrue(stored.endswith(body))

    def test_size_over_limit_is_refused_and_leaves_no_file(self):
        before = set(self.service.queued())
        with self.service.smtp() as client:
            client.ehlo("oversize.outside.test")
            code, _ = client.mail(SENDER, ["SIZE=%d" % (200 * 1024 * 1024)])
            self.assertEqual(552, code)
            client.rset()
            line = b"y" * 998 + b"\r\n"
            body = b"Subject: big\r\n\r\n" + line * (51 * 1024 * 1024 // len(line))
            # smtplib announces the size as "size=" in lower case: read like "SIZE=", and refused at MAIL.
            with self.assertRaises(smtplib.SMTPSenderRefused) as refused:
                client.sendmail(SENDER, [RCPT], body)
            self.assertEqual(552, refused.exception.smtp_code)
            # Not announced and sent bigger than the 50 MB limit: refused after the data.
            self.assertEqual(250, client.mail(SENDER)[0])
            self.assertEqual(250, client.rcpt(RCPT)[0])
            self.assertEqual(552, client.data(body)[0])
        # Whatever the session would queue, it has queued by its end.
        self.assertTrue(self.service.wait_incomplete_session_record("oversize.outside.test"),
                        self.service.records()[-2000:])
        self.assertEqual(before, set(self.service.queued()))
        self.assertEqual([], self.service.temporaries())

    def test_client_dropping_during_data_leaves_nothing(self):
        before = set(self.service.queued())
        with self.service.raw() as sock:
            reader = harness.ReplyReader(sock)
            reader.next()
            sock.sendall(b"EHLO c.outside.test\r\nMAIL FROM:<%s>\r\nRCPT TO:<%s>\r\nDATA\r\n"
                         % (SENDER.encode(), RCPT.encode()))
            for _ in range(4):
                reader.next()
            sock.sendall(b"Subject: cut\r\n\r\nhalf a message")
        deadline = time.monotonic() + 30
        while self.service.temporaries() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual([], self.service.temporaries())
        self.assertEqual(before, set(self.service.queued()))

    def test_replies(self):
        table = [
            (b"NOOP", b"250 OK\r\n"),
            (b"NOOP with arguments", b"250 OK\r\n"),
            (b"RSET", b"250 Reset State\r\n"),
            (b"VRFY bob", b"502 This function has not been implemented yet\r\n"),
            (b"XYZZY", b"500 Command not recognized\r\n"),
            (b"QUIT", b"221 closing connection. Goodbye!\r\n"),
        ]
        with self.service.raw() as sock:
            reader = harness.ReplyReader(sock)
            self.assertTrue(reader.next().startswith(b"220 "))
            for command, expected in table:
                with self.subTest(command=command):
                    sock.sendall(command + b"\r\n")
                    self.assertEqual(expected, reader.next())

    def test_pipelined_commands_are_answered_in_order(self):
        before = set(self.service.queued())
        with self.service.raw() as sock:
            reader = harness.ReplyReader(sock)
            reader.next()
            sock.sendall(b"EHLO client.outside.test\r\n")
            self.assertTrue(reader.next().startswith(b"250"))
            sock.sendall(b"MAIL FROM:<%s>\r\nRCPT TO:<%s>\r\nRCPT TO:<carol@example.test>\r\n"
                         b"RCPT TO:<dave@example.test>\r\nDATA\r\n" % (SENDER.encode(), RCPT.encode()))
            codes = [reader.next()[:3] for _ in range(5)]
            self.assertEqual([b"250", b"250", b"250", b"250", b"354"], codes)
            sock.sendall(b"Subject: piped\r\n\r\nbody\r\n.\r\nNOOP\r\nQUIT\r\n")
            self.assertEqual(b"250", reader.next()[:3])
            self.assertEqual(b"250 OK\r\n", reader.next())
            self.assertEqual(b"221", reader.next()[:3])
        self.assertEqual(len(before) + 1, len(self.service.wait_queued(len(before) + 1)))

    def test_command_line_limit(self):
        with self.service.raw() as sock:
            reader = harness.ReplyReader(sock)
            reader.next()
            # The limit counts the line without its CR LF.
            longest = b"NOOP " + b"a" * (512 - 5)
            sock.sendall(longest + b"\r\n")
            self.assertEqual(b"250 OK\r\n", reader.next())
            sock.sendall(longest + b"a\r\n")
            self.assertEqual(b"500 SMTP Command string is overlength\r\n", reader.next())
            sock.sendall(b"NOOP\r\n")
            self.assertEqual(b"250 OK\r\n", reader.next())

    def test_lines_sent_with_an_overlong_line_go_with_it(self):
        # 513 bytes and the CR fill the first read: the line is refused before its LF is read. The NOOP sent
        # with it in the same write is dropped unanswered; the client's half-close then ends the session.
        with self.service.raw() as sock:
            reader = harness.ReplyReader(sock)
            reader.next()
            sock.sendall(b"NOOP " + b"a" * (513 - 5) + b"\r\nNOOP\r\n")
            sock.shutdown(socket.SHUT_WR)
            self.assertEqual(b"500 SMTP Command string is overlength\r\n", reader.pending + harness.read_to_end(sock))


if __name__ == "__main__":
    unittest.main(verbosity=2)
