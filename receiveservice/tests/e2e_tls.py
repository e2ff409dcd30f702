"""End to end: STARTTLS and implicit TLS with a certificate signed by a test authority, the plaintext injection
behind STARTTLS, TLS required per sender domain, the certificate expiry check over PEM files and the store, and
handshakes during a storm of reloads."""
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

SENDER = "alice@outside.test"
SECURE_SENDER = "bob@secure.test"
RCPT = "bob@example.test"
INVALID_CERTIFICATE = "ESMTP TLS support is disabled due to invalid certificate"
# TLS domain entries that cannot be read as they stand, by the sender each must still hold to TLS.
MALFORMED_TLS_DOMAINS = {
    "carol@bare.test": "bare.test",
    "dave@halfway.test": "halfway.test;no switch",
    "erin@unsure.test": "unsure.test;a switch that is neither;perhaps",
    "frank@toomany.test": "toomany.test;c;1;extra",
}


def s_client(arguments, stdin=b"", timeout=60):
    """The output of openssl s_client; it ends with an error when the server closes after QUIT without a TLS
    close alert, so callers judge by what it printed."""
    run = subprocess.run(["openssl", "s_client", "-ign_eof", "-crlf", *arguments], input=stdin,
                         capture_output=True, timeout=timeout)
    return run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")


def starttls(client, context):
    client._host = harness.SERVER_NAME  # smtplib names the peer it connected to for SNI; ours was an address
    return client.starttls(context=context)


class Tls(harness.ServiceTestCase):
    @classmethod
    def make_service(cls):
        return harness.Service({"TLSEnabled": "int 1", "TLSDomains": 'string "secure.test;must use TLS;1" ' +
                                " ".join(f'"{entry}"' for entry in MALFORMED_TLS_DOMAINS.values())},
                               tls=True, authority=True)

    def context(self):
        context = ssl.create_default_context(cafile=self.service.authority)
        context.check_hostname = False  # the certificate names mx.example.test; we connect to 127.0.0.1
        return context

    def fetch_new(self, before):
        new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
        self.assertEqual(1, len(new), f"expected one new queued file, got {new}")
        with open(new[0], "rb") as f:
            return f.read()

    def test_smtplib_starttls_names_cipher_and_bits_in_the_received_line(self):
        before = set(self.service.queued())
        body = b"Subject: starttls\r\n\r\nover starttls\r\n"
        with self.service.smtp() as client:
            code, text = client.ehlo("client.outside.test")
            self.assertIn(b"STARTTLS", text)
            self.assertEqual(220, starttls(client, self.context())[0])
            cipher, _, bits = client.sock.cipher()
            code, text = client.ehlo("client.outside.test")
            self.assertEqual(250, code)
            self.assertNotIn(b"STARTTLS", text, "STARTTLS must not be offered inside TLS")
            client.sendmail(SENDER, [RCPT], body)
        stored = self.fetch_new(before)
        self.assertTrue(stored.endswith(body))
        self.assertIn(f"with cipher {cipher} ({bits} bits) verified".encode(), stored)

    def test_openssl_starttls_verifies_against_the_test_authority(self):
        out = s_client(["-starttls", "smtp", "-connect", f"127.0.0.1:{self.service.port}", "-CAfile",
                        self.service.authority, "-verify_return_error", "-brief"], stdin=b"EHLO after.test\r\nQUIT\r\n")
        self.assertIn("Verification: OK", out)
        self.assertRegex(out, r"250-mx\.example\.test")
        after = out[out.index("250-mx.example.test"):]
        self.assertNotIn("STARTTLS", after)
        self.assertIn("221", after)

    def test_implicit_tls_port_with_smtplib_and_openssl(self):
        before = set(self.service.queued())
        body = b"Subject: smtps\r\n\r\nimplicit\r\n"
        with self.service.smtp_ssl() as client:
            code, text = client.ehlo("client.outside.test")
            self.assertNotIn(b"STARTTLS", text)
            cipher, _, bits = client.sock.cipher()
            client.sendmail(SENDER, [RCPT], body)
        stored = self.fetch_new(before)
        self.assertIn(f"with cipher {cipher} ({bits} bits)".encode(), stored)
        out = s_client(["-connect", f"127.0.0.1:{self.service.tls_port}", "-CAfile", self.service.authority,
                        "-verify_return_error", "-brief"], stdin=b"QUIT\r\n")
        self.assertIn("Verification: OK", out)
        self.assertIn("220 mx.example.test", out)

    def test_protocols_below_tls_1_2_are_refused(self):
        # The client is allowed the old protocols and weak ciphers, so only the server can refuse.
        for version in ("-tls1", "-tls1_1"):
            with self.subTest(version):
                out = s_client([version, "-cipher", "DEFAULT@SECLEVEL=0", "-connect",
                                f"127.0.0.1:{self.service.tls_port}"], stdin=b"QUIT\r\n")
                self.assertNotIn("220 mx.example.test", out)
                self.assertIn("alert protocol version", out)
        out = s_client(["-tls1_2", "-connect", f"127.0.0.1:{self.service.tls_port}"], stdin=b"QUIT\r\n")
        self.assertIn("220 mx.example.test", out)

    def read_reply(self, reader):
        return reader.next().decode("ascii", "replace")

    def test_plaintext_pipelined_behind_starttls_is_never_run(self):
        for smuggled in (b"RSET\r\n", b"MAIL FROM:<a@b.test>\r\n"):
            with self.subTest(smuggled):
                with self.service.raw() as sock:
                    reader = harness.ReplyReader(sock)
                    self.assertTrue(self.read_reply(reader).startswith("220 "))
                    sock.sendall(b"EHLO client.outside.test\r\n")
                    self.assertIn("STARTTLS", self.read_reply(reader))
                    sock.sendall(b"STARTTLS\r\n" + smuggled)
                    self.assertEqual("220 Go ahead\r\n", self.read_reply(reader))
                    self.assertEqual(b"", reader.pending, "a reply to the smuggled command came before the handshake")
                    tls = self.context().wrap_socket(sock, server_hostname="mx.example.test")
                    tls.settimeout(1.5)
                    with self.assertRaises((socket.timeout, TimeoutError)):
                        got = tls.recv(4096)
                        self.fail(f"a reply to the smuggled command came inside TLS: {got!r}")
                    tls.settimeout(30)
                    inner = harness.ReplyReader(tls)
                    tls.sendall(b"MAIL FROM:<x@outside.test>\r\n")
                    self.assertTrue(self.read_reply(inner).startswith("503 "), "MAIL before a new EHLO")
                    tls.sendall(b"EHLO client.outside.test\r\n")
                    ehlo = self.read_reply(inner)
                    self.assertTrue(ehlo.startswith("250-"))
                    self.assertNotIn("STARTTLS", ehlo)
                    tls.sendall(b"STARTTLS\r\n")
                    self.assertTrue(self.read_reply(inner).startswith("503 "))
                    tls.sendall(b"QUIT\r\n")
                    self.assertTrue(self.read_reply(inner).startswith("221 "))
                    tls.close()

    def test_sender_domain_that_requires_tls(self):
        for sender in [SECURE_SENDER, *MALFORMED_TLS_DOMAINS]:
            with self.subTest(sender=sender), self.service.smtp() as client:
                client.ehlo("client.outside.test")
                code, text = client.mail(sender)
                self.assertEqual(421, code, text)
                self.assertIn(b"did not participate in the TLS protocol conversation", text)
        for sender, entry in MALFORMED_TLS_DOMAINS.items():
            domain = sender.split("@")[1]
            self.assertTrue(self.service.wait_record(f"Refused the TLS domain entry [{entry}]: TLS stays mandatory "
                                                     f"for {domain}"), self.service.records()[-2000:])
        before = set(self.service.queued())
        body = b"Subject: secure\r\n\r\nonly inside TLS\r\n"
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            starttls(client, self.context())
            client.ehlo("client.outside.test")
            client.sendmail(SECURE_SENDER, [RCPT], body)
        self.assertTrue(self.fetch_new(before).endswith(body))


def ehlo_offers_starttls(service):
    with service.smtp() as client:
        code, text = client.ehlo("client.outside.test")
        return b"STARTTLS" in text


def wait_for(predicate, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.2)
    return predicate()


class CertificateExpiry(unittest.TestCase):
    """A certificate valid for a few seconds: the check at start withdraws STARTTLS and logs the invalid
    certificate; a reload with a valid certificate offers it again."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.service = None

    def tearDown(self):
        if self.service is not None:
            code = self.service.stop()
            self.assertEqual(0, code, self.service.output())
        shutil.rmtree(self.scratch, ignore_errors=True)

    def make_pair(self, name, seconds):
        certificate = os.path.join(self.scratch, name + ".pem")
        key = os.path.join(self.scratch, name + ".key")
        tool = os.path.join(os.environ["AM_BUILD_DIR"], "family", "certstore", "amcert")
        subprocess.run([tool, "selfsigned", "--cn", harness.SERVER_NAME, "--seconds", str(seconds), "--cert",
                        certificate, "--key", key], check=True)
        return certificate, key

    def reload(self):
        self.service.process.send_signal(__import__("signal").SIGHUP)

    def check_withdrawn_then_offered(self, replace_certificate):
        self.assertTrue(self.service.wait_record(INVALID_CERTIFICATE), self.service.records()[-2000:])
        self.assertFalse(ehlo_offers_starttls(self.service))
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            self.assertEqual(500, client.docmd("STARTTLS")[0])
        replace_certificate()
        self.reload()
        self.assertTrue(wait_for(lambda: ehlo_offers_starttls(self.service)), "STARTTLS not offered after the reload")

    def implicit_tls_answers(self, port, authority):
        context = ssl.create_default_context(cafile=authority)
        context.check_hostname = False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=10,
                                          source_address=(harness.CLIENT_ADDRESS, 0)) as sock:
                with context.wrap_socket(sock, server_hostname=harness.SERVER_NAME) as tls:
                    return tls.recv(512).startswith(b"220 ")
        except (OSError, ssl.SSLError):
            return False

    def test_pem_certificate(self):
        tls_port = harness.free_port()
        self.service = harness.Service({"TLSEnabled": "int 1", "SMTPSEnabled": "int 1", "SMTPSPort": f"int {tls_port}"})
        folder = os.path.join(self.service.root, "certs")
        os.makedirs(folder)
        short, short_key = self.make_pair("short", 3)
        shutil.copy(short, os.path.join(folder, "mycert.pem"))
        shutil.copy(short, os.path.join(folder, "mycacert.pem"))
        shutil.copy(short_key, os.path.join(folder, "mykey.pem"))
        time.sleep(4)
        self.service.start()

        good, good_key = self.make_pair("good", 86400)

        def replace():
            self.assertFalse(self.implicit_tls_answers(tls_port, short), "implicit TLS with an expired certificate")
            shutil.copy(good, os.path.join(folder, "mycert.pem"))
            shutil.copy(good, os.path.join(folder, "mycacert.pem"))
            shutil.copy(good_key, os.path.join(folder, "mykey.pem"))
            # The copy took the new key's 0600; the certificates are root's, and the service reads its key
            # through its group.
            os.chmod(os.path.join(folder, "mykey.pem"), 0o640)

        self.check_withdrawn_then_offered(replace)
        self.assertTrue(wait_for(lambda: self.implicit_tls_answers(tls_port, good)), "implicit TLS after the reload")

    def test_a_pem_key_that_is_refused_names_the_key(self):
        """A key of another certificate is the key's fault; a file that holds no key at all stays a failed load."""
        cases = (("a key of another certificate", "Failed to verify private key", "Failed to load certificate file"),
                 ("no key at all", "Failed to load certificate file", "Failed to verify private key"))
        certificate, _ = self.make_pair("served", 86400)
        _, other_key = self.make_pair("other", 86400)
        for name, said, not_said in cases:
            with self.subTest(name):
                self.service = harness.Service({"TLSEnabled": "int 1"})
                folder = os.path.join(self.service.root, "certs")
                os.makedirs(folder)
                shutil.copy(certificate, os.path.join(folder, "mycert.pem"))
                shutil.copy(certificate, os.path.join(folder, "mycacert.pem"))
                if name == "no key at all":
                    shutil.copy(certificate, os.path.join(folder, "mykey.pem"))
                else:
                    shutil.copy(other_key, os.path.join(folder, "mykey.pem"))
                os.chmod(os.path.join(folder, "mykey.pem"), 0o640)
                self.service.start()
                self.assertTrue(self.service.wait_record("ESMTP TLS support is disabled due to error"),
                                self.service.records()[-2000:])
                self.assertIn(said, self.service.records())
                self.assertNotIn(not_said, self.service.records())
                self.assertFalse(ehlo_offers_starttls(self.service))
                self.assertEqual(0, self.service.stop(), self.service.output())
                self.service = None

    def test_store_certificate(self):
        short, short_key = self.make_pair("short", 3)
        self.service = harness.Service({"TLSEnabled": "int 1"}, registry={"UsePermanentCertificate": "dword:00000000"},
                                       store_pair=(short, short_key))
        self.service.start()
        self.assertTrue(self.service.wait_record(INVALID_CERTIFICATE), self.service.records()[-2000:])
        self.assertFalse(ehlo_offers_starttls(self.service))
        good, good_key = self.make_pair("good", 86400)
        good_id = self.service.install_certificate(good, good_key)
        config = os.path.join(self.service.root, "config.txt")
        with open(config) as f:
            text = f.read().replace(self.service.certificate_id, good_id)
        with open(config, "w") as f:
            f.write(text)
        subprocess.run([os.environ["AMCONFIG"], "load", config, "DSN=ORDAConfig;"], check=True, env=self.service.env())
        self.reload()
        self.assertTrue(wait_for(lambda: ehlo_offers_starttls(self.service)), "STARTTLS not offered after the reload")
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            context = ssl.create_default_context(cafile=good)
            context.check_hostname = False
            self.assertEqual(220, starttls(client, context)[0])
            self.assertEqual(250, client.ehlo("client.outside.test")[0])


class ReloadStorm(harness.ServiceTestCase):
    """Fifty reloads, one after another, while clients keep handshaking over STARTTLS and implicit TLS: every
    handshake completes, and no session leaves an assertion in the trace."""
    RELOADS = 50
    RELOADED = "Receive service configuration reloaded"

    @classmethod
    def make_service(cls):
        return harness.Service({"TLSEnabled": "int 1"}, tls=True, authority=True)

    def handshake(self, kind, context):
        if kind == "implicit":
            with self.service.smtp_ssl(timeout=30) as client:
                self.assertEqual(250, client.noop()[0])
            return
        with self.service.smtp(timeout=30) as client:
            client.ehlo("client.outside.test")
            self.assertEqual(220, starttls(client, context)[0])
            self.assertEqual(250, client.ehlo("client.outside.test")[0])

    def test_handshakes_during_fifty_reloads_all_complete(self):
        context = ssl.create_default_context(cafile=self.service.authority)
        context.check_hostname = False
        done = threading.Event()
        lock = threading.Lock()
        completed, failures = [0], []
        deadline = time.monotonic() + 240

        def client(kind):
            while not done.is_set() and time.monotonic() < deadline and completed[0] < 5000:
                try:
                    self.handshake(kind, context)
                    with lock:
                        completed[0] += 1
                except Exception as error:  # every kind of failure is what the test counts
                    with lock:
                        failures.append(f"{kind}: {error!r}")

        clients = [threading.Thread(target=client, args=(kind,)) for kind in ("implicit", "starttls") * 3]
        for thread in clients:
            thread.start()
        try:
            before = self.service.records().count(self.RELOADED)
            for sent in range(1, self.RELOADS + 1):
                self.service.process.send_signal(signal.SIGHUP)
                # The next signal only once this reload has ended, so none is merged into a running one.
                self.assertTrue(wait_for(lambda: self.service.records().count(self.RELOADED) >= before + sent, 30),
                                f"reload {sent} did not end")
        finally:
            done.set()
            for thread in clients:
                thread.join(60)
        self.assertEqual([], failures[:10], f"{len(failures)} of {len(failures) + completed[0]} handshakes failed")
        self.assertGreater(completed[0], self.RELOADS)
        self.assertNotIn("ASSERT(", self.service.trace())


if __name__ == "__main__":
    unittest.main(verbosity=2)
