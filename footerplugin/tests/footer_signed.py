"""Signed mail through the footer rule (ruletool and the plug-in module): S/MIME signed by openssl and PGP/MIME
signed by gpg, with a single text, an alternative, and mixed content with attachments. Each comes back read by
Python's email package (no defects) as a new mixed body whose plain and HTML texts carry the footer once, and
one attached message/rfc822 part that is the signed message: its signed content byte for byte the original, and
the signature still verified by openssl or gpg."""
import email.policy
import os
import re
import shutil
import subprocess
import unittest

from footer_e2e import read_checked
from footer_layouts import ENVELOPE, MARK, PLAIN_TEXT, alternative, multipart, pdf, prepare_rule, related, text_part

RULETOOL = os.environ.get("RULETOOL", "")
MODULE = os.environ.get("FOOTER_MODULE", "")
HEADER = b"Subject: signed\r\nFrom: a@example.test\r\nTo: x@else.org\r\n"


def run(args, data=None, env=None):
    return subprocess.run(args, input=data, check=True, capture_output=True, env=env).stdout


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def entity(part):
    """A MIME entity's bytes as signed: CRLF line ends, without the line end that belongs to the delimiter."""
    data = part.as_bytes(policy=email.policy.SMTP)
    return data[:-2] if data.endswith(b"\r\n") else data


def boundary_of(header_bytes):
    found = re.search(rb'boundary="?([^";\r\n]+)"?', header_bytes, re.IGNORECASE)
    return found.group(1)


def raw_parts(body, boundary):
    """The raw bytes of each part of a multipart body (header and content), as a verifier reads them."""
    sections = re.split(rb"\r\n--" + re.escape(boundary) + rb"(?:--)?[ \t]*\r\n", b"\r\n" + body)
    return sections[1:-1] if len(sections) > 2 else sections[1:]


def split_message(data):
    head, _, body = data.partition(b"\r\n\r\n")
    return head + b"\r\n", body


def shown_texts(message):
    """The text parts of the message itself, not of attached messages."""
    if message.get_content_type() == "message/rfc822":
        return []
    if message.is_multipart():
        return [text for part in message.get_payload() for text in shown_texts(part)]
    return [message] if message.get_content_maintype() == "text" else []


class SignedMailTakesTheFooter(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service, cls.folder, cls.embedded, settings = prepare_rule("footer-signed-")
        cls.keys()
        mail = os.path.join(cls.folder, "mail")
        os.makedirs(mail)
        contents = [("single text", text_part(PLAIN_TEXT)), ("alternative", alternative()),
                    ("mixed with an attachment", multipart("mixed", alternative(), pdf())),
                    ("alternative in related in mixed", multipart("mixed", related(alternative()), pdf()))]
        cls.cases = []
        for kind, sign in [("S/MIME", cls.smime), ("PGP/MIME", cls.pgp)]:
            for name, content in contents:
                signed = HEADER + sign(entity(content))
                path = os.path.join(mail, f"m{len(cls.cases)}.msg")
                with open(path, "wb") as out:
                    out.write(ENVELOPE + signed)
                cls.cases.append((f"{kind} {name}", kind, signed, path))
        done = subprocess.run([RULETOOL, "run", MODULE, "FootersPI", settings, "--work",
                               os.path.join(cls.folder, "work"), *[case[3] for case in cls.cases]],
                              capture_output=True, env=cls.service.env())
        cls.run_error = done.stderr.decode(errors="replace") if done.returncode != 0 else None

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    @classmethod
    def keys(cls):
        cls.gpg_env = dict(os.environ, GNUPGHOME=os.path.join(cls.folder, "gnupg"))
        os.makedirs(cls.gpg_env["GNUPGHOME"], mode=0o700)
        cls.gpg = ["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--yes"]
        run(cls.gpg + ["--quick-gen-key", "Signer <a@example.test>", "default", "default", "never"], env=cls.gpg_env)
        cls.key, cls.cert = os.path.join(cls.folder, "key.pem"), os.path.join(cls.folder, "cert.pem")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", cls.key, "-out", cls.cert,
             "-subj", "/CN=a@example.test", "-days", "2"])

    @classmethod
    def smime(cls, content):
        path = os.path.join(cls.folder, "content.bin")
        with open(path, "wb") as out:
            out.write(content + b"\r\n")
        return crlf(run(["openssl", "smime", "-sign", "-in", path, "-signer", cls.cert, "-inkey", cls.key]))

    @classmethod
    def pgp(cls, content):
        signature = run(cls.gpg + ["--detach-sign", "--armor"], content, cls.gpg_env)
        return (b'MIME-Version: 1.0\r\nContent-Type: multipart/signed; micalg=pgp-sha256;\r\n'
                b' protocol="application/pgp-signature"; boundary="pgp-b"\r\n\r\n'
                b"--pgp-b\r\n" + content + b"\r\n--pgp-b\r\n"
                b'Content-Type: application/pgp-signature; name="signature.asc"\r\n\r\n' +
                crlf(signature) + b"\r\n--pgp-b--\r\n")

    def verify(self, kind, message):
        """The signature over the signed message's content, checked by the tool that made it."""
        path = os.path.join(self.folder, "check.eml")
        if kind == "S/MIME":
            with open(path, "wb") as out:
                out.write(message)
            run(["openssl", "smime", "-verify", "-noverify", "-in", path, "-out", os.devnull])
            return
        head, body = split_message(message)
        content, signature = raw_parts(body, boundary_of(head))
        with open(path, "wb") as out:
            out.write(split_message(signature)[1])
        run(self.gpg + ["--verify", path, "-"], content, self.gpg_env)

    def test_signed_mail_gets_the_footer_beside_the_signed_message_kept_whole(self):
        self.assertIsNone(self.run_error)
        for name, kind, signed, path in self.cases:
            with self.subTest(name):
                self.verify(kind, signed)  # the fixture itself
                data, message = read_checked(self, path)
                self.assertEqual("multipart/mixed", message.get_content_type())
                marked = [p for p in shown_texts(message) if MARK in p.get_content()]
                self.assertEqual(["text/plain", "text/html"], [p.get_content_type() for p in marked])
                for part in marked:
                    self.assertEqual(1, part.get_content().count(MARK))
                attached = [p for p in message.walk() if p.get_content_type() == "message/rfc822"]
                self.assertEqual(1, len(attached))
                inner = attached[0].get_payload()[0]
                self.assertEqual("multipart/signed", inner.get_content_type())
                for part in inner.walk():
                    if part.get_content_maintype() == "text":
                        self.assertNotIn(MARK, part.get_content())
                # The attached part's raw bytes: the signed message, its signed content as it came.
                outer_head, outer_body = split_message(data)
                embedded = [split_message(p)[1] for p in raw_parts(outer_body, boundary_of(outer_head))
                            if b"message/rfc822" in split_message(p)[0].lower()]
                self.assertEqual(1, len(embedded))
                signed_head, signed_body = split_message(signed)
                self.assertTrue(embedded[0].endswith(signed_body), name)
                inner_head, inner_body = split_message(embedded[0])
                self.assertEqual(raw_parts(signed_body, boundary_of(signed_head))[0],
                                 raw_parts(inner_body, boundary_of(inner_head))[0])
                self.verify(kind, embedded[0])
        self.assertEqual([], os.listdir(self.embedded))


if __name__ == "__main__":
    unittest.main()
