"""End to end: SMTP AUTH with Python's smtplib (PLAIN, LOGIN, CRAM-MD5) against users in the configuration from an
unknown peer, relaying once authenticated, the attempt limit, no secret in the transcript, trace or log, and an
authentication that STARTTLS makes the session forget."""
import base64
import os
import smtplib
import ssl
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_support"))
import harness  # noqa: E402

USER = "alice"
PASSWORD = "Tr0ub4dor&3"
OUTSIDE_RCPT = "carol@elsewhere.test"  # not a protected domain: only an authenticated session may relay to it
AUTH_SETTINGS = {"AuthEnabled": "int 1", "AuthLoginEnabled": "int 1", "AuthPlainEnabled": "int 1",
                 "AuthCRAMMD5Enabled": "int 1", "AuthenticatedUsers": f'string "{USER};{PASSWORD}" "bob;other"'}


class Auth(harness.ServiceTestCase):
    @classmethod
    def make_service(cls):
        return harness.Service(AUTH_SETTINGS, trace_level=5)

    def test_each_mechanism_authenticates_and_relays(self):
        for mechanism in ("PLAIN", "LOGIN", "CRAM-MD5"):
            with self.subTest(mechanism):
                before = set(self.service.queued())
                with self.service.smtp() as client:
                    code, text = client.ehlo("client.outside.test")
                    self.assertIn(b"AUTH LOGIN PLAIN CRAM-MD5", text)
                    client.user, client.password = USER, PASSWORD
                    method = {"PLAIN": client.auth_plain, "LOGIN": client.auth_login,
                              "CRAM-MD5": client.auth_cram_md5}[mechanism]
                    code, text = client.auth(mechanism, method, initial_response_ok=(mechanism != "LOGIN"))
                    self.assertEqual(235, code)
                    self.assertEqual(f"{USER} relaying authenticated".encode(), text)
                    # An authenticated user sends as a member of a protected domain.
                    client.sendmail("alice@example.test", [OUTSIDE_RCPT], b"Subject: relayed\r\n\r\nbody\r\n")
                new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
                self.assertEqual(1, len(new))

    def test_unauthenticated_session_may_not_relay(self):
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            client.mail("alice@example.test")
            code, _ = client.rcpt(OUTSIDE_RCPT)
            self.assertGreaterEqual(code, 500)

    def test_attempt_limit_from_an_unknown_peer(self):
        # Each mechanism from an address of its own: the failures of one address over all its sessions are
        # limited too (e2e_hostile), and this test must not reach that limit.
        for mechanism, address in (("PLAIN", "127.0.0.3"), ("LOGIN", "127.0.0.4"), ("CRAM-MD5", "127.0.0.5")):
            with self.subTest(mechanism):
                client = smtplib.SMTP(timeout=60, source_address=(address, 0))
                client.connect("127.0.0.1", self.service.port)
                with client:
                    client.ehlo("client.outside.test")
                    client.user, client.password = USER, "wrong"
                    method = {"PLAIN": client.auth_plain, "LOGIN": client.auth_login,
                              "CRAM-MD5": client.auth_cram_md5}[mechanism]
                    codes = []
                    for _ in range(3):
                        try:
                            client.auth(mechanism, method)
                        except smtplib.SMTPAuthenticationError as error:
                            codes.append(error.smtp_code)
                    self.assertEqual([535, 535, 534], codes)
                    self.assertEqual(421, client.docmd("NOOP")[0], "only QUIT after the limit")

    def test_no_secret_in_transcript_trace_or_log(self):
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            client.user, client.password = USER, PASSWORD
            client.auth("PLAIN", client.auth_plain)
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            client.user, client.password = USER, PASSWORD
            client.auth("LOGIN", client.auth_login, initial_response_ok=False)
        self.assertTrue(self.service.wait_record("SMTP-AUTH successfull authentication for user: alice"))
        trace = self.service.trace()
        self.assertIn("AUTH PLAIN ***", trace, "the transcript is written at trace level 5")
        secrets = [PASSWORD, base64.b64encode(PASSWORD.encode()).decode(),
                   base64.b64encode(f"\0{USER}\0{PASSWORD}".encode()).decode(), base64.b64encode(USER.encode()).decode()]
        for where, text in (("trace", trace), ("service log", self.service.records())):
            for secret in secrets:
                self.assertNotIn(secret, text, f"{secret} in the {where}")


class AuthBeforeStarttls(harness.ServiceTestCase):
    """What the server learned before TLS is discarded by STARTTLS, an authentication made in plain text too."""

    @classmethod
    def make_service(cls):
        return harness.Service(dict(AUTH_SETTINGS, TLSEnabled="int 1"), tls=True, authority=True)

    def test_starttls_forgets_a_plaintext_authentication(self):
        context = ssl.create_default_context(cafile=self.service.authority)
        context.check_hostname = False  # the certificate names mx.example.test; we connect to 127.0.0.1
        before = set(self.service.queued())
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            client.user, client.password = USER, PASSWORD
            self.assertEqual(235, client.auth("PLAIN", client.auth_plain)[0])
            client.ehlo("client.outside.test")  # STARTTLS follows EHLO, not AUTH
            client._host = harness.SERVER_NAME  # smtplib names the peer it connected to for SNI; ours was an address
            self.assertEqual(220, client.starttls(context=context)[0])
            client.ehlo("client.outside.test")
            self.assertEqual(250, client.mail("alice@example.test")[0])
            code, text = client.rcpt(OUTSIDE_RCPT)
            self.assertEqual(551, code, f"relaying inside TLS on the authentication made before it: {text!r}")
            client.rset()
            client.ehlo("client.outside.test")  # AUTH follows EHLO, not RSET: that 503 reads as the repeat refusal
            # A second AUTH is taken, not refused as a repeat, and then relays.
            self.assertEqual(235, client.auth("PLAIN", client.auth_plain)[0])
            client.sendmail("alice@example.test", [OUTSIDE_RCPT], b"Subject: relayed\r\n\r\nbody\r\n")
        new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
        self.assertEqual(1, len(new))


if __name__ == "__main__":
    unittest.main(verbosity=2)
