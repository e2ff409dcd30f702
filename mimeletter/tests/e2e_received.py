"""End to end: mail sent with smtplib from 127.0.0.2 to the receive service on loopback; the queued file, opened
by the message model, answers the envelope as sent."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ.get("AM_SOURCE_DIR", ""), "receiveservice", "tests", "e2e_support"))
import harness  # noqa: E402

RCPT = "bob@example.test"


class Received(harness.ServiceTestCase):
    def send(self, sender, recipients, body):
        before = set(self.service.queued())
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            client.sendmail(sender, recipients, body)
        new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
        self.assertEqual(1, len(new))
        return new[0]

    def envelope(self, path):
        with tempfile.TemporaryDirectory() as work:
            out = subprocess.run([os.environ["MIME_DUMP"], "--envelope", path, work], check=True,
                                 capture_output=True).stdout
        return json.loads(out)

    def test_null_sender(self):
        # (DSN options are not offered, so the service refuses NOTIFY and ORCPT at RCPT.)
        body = b"Subject: dsn\r\nX-Envelope-To:<x@y>\r\n\r\nHello.\r\n"
        path = self.send("", [RCPT], body)
        with open(path, "rb") as f:
            stored = f.read()
        guid = stored.split(b"X-KYR-MessageID: ", 1)[1].split(b"\r\n", 1)[0].decode("ascii")
        envelope = self.envelope(path)
        self.assertEqual("", envelope["sender"])
        self.assertEqual([RCPT], envelope["recipients"])  # the sender's own X-Envelope-To adds none
        self.assertEqual(1, envelope["count"])
        self.assertEqual("127.0.0.2", envelope["ip"])
        self.assertEqual(guid, envelope["guid"])

    def test_sender_and_recipients(self):
        recipients = [RCPT, "carol@example.test"]
        path = self.send("alice@outside.test", recipients, b"Subject: two\r\n\r\nHi.\r\n")
        envelope = self.envelope(path)
        self.assertEqual("alice@outside.test", envelope["sender"])
        self.assertEqual(recipients, envelope["recipients"])
        self.assertEqual(36, len(envelope["guid"]))


if __name__ == "__main__":
    unittest.main()
