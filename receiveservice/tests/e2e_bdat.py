"""End to end: CHUNKING over raw sockets from 127.0.0.2 - a table of chunk sizes and orders, the queued file equal to
the chunks behind the envelope lines, the BDAT refusals, and no temporary file left by a client that drops."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

ENVELOPE = [b"EHLO client.outside.test", b"MAIL FROM:<alice@outside.test>", b"RCPT TO:<bob@example.test>"]
READ_SIZE = 32768


class Bdat(harness.ServiceTestCase):
    def open(self, greeting=ENVELOPE):
        sock = self.service.raw()
        reader = harness.ReplyReader(sock)
        self.assertTrue(reader.next().startswith(b"220 "))
        for line in greeting:
            sock.sendall(line + b"\r\n")
            self.assertTrue(reader.next().startswith(b"250"), line)
        return sock, reader

    def stored_body(self, before):
        new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
        self.assertEqual(1, len(new), f"expected one new queued file, got {new}")
        with open(new[0], "rb") as f:
            stored = f.read()
        head, separator, body = stored.partition(b"\r\nReceived: ")
        self.assertTrue(separator, stored[:300])
        self.assertTrue(head.startswith(b"From <alice@outside.test> "))
        self.assertIn(b"X-Envelope-To: <bob@example.test>", head)
        return body.split(b"\r\n", 1)[1]

    def test_chunk_table(self):
        big = bytes(range(256)) * 400  # 102400 octets, every byte value
        cases = [
            ("one octet, LAST", [(b"X", True)], "pipelined"),
            ("exactly the read buffer", [(b"r" * READ_SIZE, True)], "pipelined"),
            ("one over the read buffer", [(b"s" * (READ_SIZE + 1), True)], "pipelined"),
            ("split across reads", [(big, True)], "dribble"),
            ("LAST without data", [(b"Subject: five\r\n\r\nhello", False), (b"", True)], "pipelined"),
            ("LAST with data", [(b"Subject: two\r\n\r\n", False), (b"tail\r\n", True)], "pipelined"),
            ("pipelined chunks", [(b"abc", False), (b"defg", False), (b"\r\n.\r\n", False), (b"hi", True)], "one write"),
            ("dots, bare line ends and NULs stay as sent", [(b"\r\n.\r\n..x\n\rz\x00", True)], "pipelined"),
        ]
        for name, chunks, style in cases:
            with self.subTest(name):
                before = set(self.service.queued())
                sock, reader = self.open()
                with sock:
                    wire = [b"BDAT %d%s\r\n" % (len(data), b" LAST" if last else b"") + data for data, last in chunks]
                    if style == "one write":
                        sock.sendall(b"".join(wire))
                    replies = []
                    for index, piece in enumerate(wire):
                        if style == "pipelined":
                            sock.sendall(piece)
                        elif style == "dribble":
                            for at in range(0, len(piece), 7000):
                                sock.sendall(piece[at:at + 7000])
                                time.sleep(0.005)
                        replies.append(reader.next())
                    total = sum(len(data) for data, _ in chunks)
                    expected = [b"250 %d octets received\r\n" % len(data) for data, _ in chunks[:-1]]
                    expected.append(b"250 Message OK, %d octets received\r\n" % total)
                    self.assertEqual(expected, replies)
                    sock.sendall(b"QUIT\r\n")
                    self.assertTrue(reader.next().startswith(b"221"))
                self.assertEqual(b"".join(data for data, _ in chunks), self.stored_body(before))

    def test_sender_envelope_field_is_renamed(self):
        before = set(self.service.queued())
        sock, reader = self.open()
        with sock:
            body = b"X-Envelope-To: <mallory@example.test>\r\nSubject: s\r\n\r\nX-Envelope-To: in the body\r\n"
            sock.sendall(b"BDAT 10\r\n" + body[:10])
            self.assertEqual(b"250 10 octets received\r\n", reader.next())
            sock.sendall(b"BDAT %d LAST\r\n" % (len(body) - 10) + body[10:])
            self.assertTrue(reader.next().startswith(b"250 Message OK"))
        stored = self.stored_body(before)
        self.assertEqual(body.replace(b"X-Envelope-To: <mallory", b"X-Old-Envelope-To: <mallory"), stored)

    def test_order_refusals(self):
        cases = [
            ("BDAT after DATA", ENVELOPE, [(b"DATA\r\n", b"354"), (b"Subject: d\r\n\r\nbody\r\n.\r\n", b"250"),
                                           (b"BDAT 3\r\n", b"503")]),
            ("DATA after BDAT", ENVELOPE, [(b"BDAT 3\r\nabc", b"250 3 octets"), (b"DATA\r\n", b"503")]),
            ("MAIL between chunks", ENVELOPE, [(b"BDAT 3\r\nabc", b"250 3 octets"),
                                               (b"MAIL FROM:<x@y.test>\r\n", b"503")]),
            ("BDAT without EHLO", [b"HELO client.outside.test", ENVELOPE[1], ENVELOPE[2]], [(b"BDAT 3\r\n", b"503")]),
            ("BDAT before RCPT", ENVELOPE[:2], [(b"BDAT 3\r\n", b"503")]),
            ("empty first chunk", ENVELOPE, [(b"BDAT 0 LAST\r\n", b"500")]),
            ("BDAT after LAST", ENVELOPE, [(b"BDAT 3 LAST\r\nabc", b"250 Message OK"), (b"BDAT 3\r\n", b"503")]),
        ]
        for name, greeting, steps in cases:
            with self.subTest(name):
                sock, reader = self.open(greeting)
                with sock:
                    for line, expected in steps:
                        sock.sendall(line)
                        reply = reader.next()
                        self.assertTrue(reply.startswith(expected), f"{line!r}: {reply!r}")

    def test_chunk_over_the_size_limit_ends_the_session(self):
        sock, reader = self.open()
        with sock:
            sock.sendall(b"BDAT 60000000\r\n")
            reply = reader.next()
            self.assertRegex(reply, rb"^552 mx\.example\.test is configured to reject this message")
            sock.sendall(b"NOOP\r\n")
            self.assertTrue(reader.next().startswith(b"421 "))
        self.assertEqual([], self.wait_no_temporaries())

    def test_unreadable_size_ends_the_connection(self):
        # What follows such a line cannot be told from commands: had it been read as commands, a second message
        # would be queued and 250s would come back.
        smuggled = b"RSET\r\nMAIL FROM:<mallory@outside.test>\r\nRCPT TO:<bob@example.test>\r\nBDAT 5 LAST\r\nextra"
        for index, line in enumerate((b"BDAT x12", b"BDAT abc", b"BDAT 12x", b"BDAT -1", b"BDAT 99999999999999999999",
                                      b"BDAT", b"BDAT x12 LAST")):
            with self.subTest(line):
                before = set(self.service.queued())
                name = f"unreadable-{index}.outside.test"
                sock, reader = self.open([b"EHLO " + name.encode(), *ENVELOPE[1:]])
                with sock:
                    sock.sendall(line + b"\r\n" + smuggled)
                    self.assertEqual(b"501 Syntax error\r\n", reader.next())
                    rest = harness.read_to_end(sock)
                    self.assertEqual(b"", reader.pending + rest, "nothing after the 501, and the connection closed")
                # Whatever the session would queue, it has queued by its end.
                self.assertTrue(self.service.wait_incomplete_session_record(name), self.service.records()[-2000:])
                self.assertEqual(before, set(self.service.queued()))
                self.assertEqual([], self.wait_no_temporaries())

    def wait_no_temporaries(self):
        deadline = time.monotonic() + 10
        while self.service.temporaries() and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.service.temporaries()

    def test_client_dropping_leaves_no_temporary_file(self):
        for name, wire in (("mid-chunk", b"BDAT 100000 LAST\r\n" + b"m" * 50000),
                           ("between chunks", b"BDAT 10\r\n" + b"0123456789")):
            with self.subTest(name):
                before = set(self.service.queued())
                sock, reader = self.open()
                sock.sendall(wire)
                if name == "between chunks":
                    self.assertEqual(b"250 10 octets received\r\n", reader.next())
                    self.assertTrue(self.service.temporaries(), "the message file exists between the chunks")
                else:
                    self.assertTrue(self.service.wait_temporaries(),
                                    "the message file exists while the chunk is under way")
                sock.close()
                self.assertEqual([], self.wait_no_temporaries())
                self.assertEqual(before, set(self.service.queued()))

    def test_ehlo_announces_chunking(self):
        sock, reader = self.open([])
        with sock:
            sock.sendall(b"EHLO client.outside.test\r\n")
            self.assertRegex(reader.next(), rb"\r\n250-CHUNKING\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
