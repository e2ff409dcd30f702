"""End to end: the footer rule run by ruletool through amFooterPlugin.so on stored messages, the results read back
with Python's email package (policy.default, no defects anywhere): placement of footer and banner in plain, HTML
and alternative bodies, escaping, override on and off, HTML texts, attachments untouched, the split of outside
recipients into a .msg file of their own, signed mail attached whole, who gets nothing, and one message received
by the receive service for real envelope lines. Also the module's classes and descriptions."""
import email
import email.policy
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from email.message import EmailMessage

sys.path.insert(0, os.path.join(os.environ.get("AM_SOURCE_DIR", ""), "receiveservice", "tests", "e2e_support"))
import harness  # noqa: E402

RULETOOL = os.environ.get("RULETOOL", "")
MODULE = os.environ.get("FOOTER_MODULE", "")
FOOTER = "Footer <a&b> for $S\r\nsecond line"
PDF = b"%PDF-1.4\n" + bytes(range(256)) * 40 + b"\n%%EOF\n"


def envelope(sender, recipients):
    lines = f"From <{sender}> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
    if recipients:
        lines += "X-Envelope-To: " + ", ".join(f"<{r}>" for r in recipients) + "\r\n"
    return (lines + f"Return-Path: <{sender}>\r\n").encode()


def crlf(message):
    return message.as_bytes(policy=email.policy.SMTP)


def plain():
    m = EmailMessage()
    m["Subject"] = "plain"
    m["From"] = "a@example.test"
    m.set_content("Hello plain.\n")
    return m


def alternative():
    m = plain()
    m.replace_header("Subject", "alternative")
    m.add_alternative("<html><body><p>Hello html.</p></body></html>\n", subtype="html")
    return m


def html_only():
    m = EmailMessage()
    m["Subject"] = "html"
    m.set_content("<html><body><p>Only html.</p></body></html>\n", subtype="html")
    return m


def with_attachment():
    m = plain()
    m.replace_header("Subject", "attachment")
    m.add_attachment(PDF, maintype="application", subtype="pdf", filename="report.pdf")
    return m


def signed():
    inner = EmailMessage()
    inner.set_content("Signed words.\n")
    m = EmailMessage()
    m["Subject"] = "signed"
    m.make_mixed()
    m.set_type("multipart/signed")
    m.set_param("protocol", "application/pkcs7-signature")
    m.set_param("micalg", "sha-256")
    m.attach(inner)
    signature = EmailMessage()
    signature.set_content(b"\x30\x82\x01\x00" + bytes(60), maintype="application", subtype="pkcs7-signature",
                          filename="smime.p7s")
    m.attach(signature)
    return m


def parse(data):
    return email.message_from_bytes(data, policy=email.policy.default)


def read_checked(test, path):
    """The bytes of a message file and the message Python reads from them, checked to have no defects."""
    with open(path, "rb") as f:
        data = f.read()
    message = parse(data)
    for part in message.walk():
        test.assertEqual([], part.defects, f"{path}: {part.get_content_type()}")
    return data, message


class FooterRule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        domains = 'string "example.test;postmaster@example.test" "else.test;postmaster@else.test"'
        cls.service = harness.Service(settings={"ProtectedDomains": domains})
        reg = os.path.join(cls.service.root, "server.reg")
        with open(reg, "w") as out:
            out.write("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\r\n"
                      '"DoNotMarkAsProcessed"=dword:00000001\r\n')
        subprocess.run([os.environ["AMREG"], "import", reg], check=True, env=cls.service.env())
        cls.service.start()

    @classmethod
    def tearDownClass(cls):
        assert cls.service.stop() == 0, cls.service.output()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="footer-e2e-")
        self.mail = os.path.join(self.folder, "mail")
        self.embedded = os.path.join(self.folder, "embedded") + "/"
        os.makedirs(self.mail)
        os.makedirs(self.embedded)
        self.count = 0

    def tearDown(self):
        shutil.rmtree(self.folder)

    def settings(self, domain="example.test", text=FOOTER, banner=0, override=0, work=True):
        self.count += 1
        path = os.path.join(self.folder, f"settings{self.count}.txt")
        quoted = text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n")
        with open(path, "w") as out:
            out.write('[ConfigDataMap]\n"Rule" = 1\n"Private" = 2\n[ConfigData]\nnode 1\n')
            out.write(f'"DomainName" string "{domain}"\n"AddAsBanner" int {banner}\n')
            out.write(f'"OverrideFooters" int {override}\n"LDAPEnabled" int 0\n"FooterText" string "{quoted}"\n')
            out.write('node 2\n"LocalAdmin" string "admin@example.test"\n')
            if work:
                out.write(f'"WorkDirectory" string "{self.embedded}"\n')
        return path

    def store(self, data, name=None):
        self.count += 1
        path = os.path.join(self.mail, name or f"m{self.count}.msg")
        with open(path, "wb") as out:
            out.write(data)
        return path

    def run_rules(self, settings, *messages):
        run = subprocess.run([RULETOOL, "run", MODULE, "FootersPI", ",".join(settings), "--work",
                              os.path.join(self.folder, "work"), *messages], capture_output=True,
                             env=self.service.env())
        self.assertEqual(0, run.returncode, run.stderr.decode(errors="replace"))
        return [line for line in run.stdout.decode().splitlines() if line]

    def read(self, path):
        return read_checked(self, path)

    def texts(self, message):
        """The text parts of the message itself (not of attached messages), line ends as "\\n"."""
        found = {}
        if message.is_multipart() and message.get_content_type() != "message/rfc822":
            for part in message.get_payload():
                for kind, text in self.texts(part).items():
                    found.setdefault(kind, text)
        elif message.get_content_maintype() == "text":
            found[message.get_content_type()] = message.get_content().replace("\r\n", "\n")
        return found

    def test_footers_in_each_kind_of_body(self):
        sender = "a@example.test"
        paths = {name: self.store(envelope(sender, ["x@else.org"]) + crlf(make()))
                 for name, make in [("plain", plain), ("alternative", alternative), ("html", html_only),
                                    ("attachment", with_attachment)]}
        self.assertEqual([], self.run_rules([self.settings()], *paths.values()))
        plain_footer = "Footer <a&b> for a@example.test\nsecond line"
        html_footer = "Footer &lt;a&amp;b&gt; for a@example.test<br>\nsecond line"
        for name, path in paths.items():
            _, message = self.read(path)
            texts = self.texts(message)
            if "text/plain" in texts:
                self.assertTrue(texts["text/plain"].rstrip("\n").endswith(plain_footer), f"{name}: {texts}")
            if "text/html" in texts:
                html = texts["text/html"]
                self.assertIn(html_footer, html, name)
                self.assertLess(html.index("Hello html." if name == "alternative" else "html"),
                                html.index(html_footer), name)
                self.assertNotIn("<a&b>", html, name)
        _, message = self.read(paths["attachment"])
        pdf = [p for p in message.walk() if p.get_content_type() == "application/pdf"]
        self.assertEqual(1, len(pdf))
        self.assertEqual(PDF, pdf[0].get_content())

    def test_banner_override_and_html_texts(self):
        def body(settings):
            path = self.store(envelope("a@example.test", ["x@else.org"]) + crlf(alternative()))
            self.run_rules(settings, path)
            return self.texts(self.read(path)[1])
        texts = body([self.settings(text="Top", banner=1)])
        self.assertTrue(texts["text/plain"].startswith("Top\n"), texts)
        self.assertLess(texts["text/html"].index("Top"), texts["text/html"].index("Hello html."))
        # A second rule appends its footer, or replaces the first one's with override on.
        appended = body([self.settings(text="First"), self.settings(text="Second")])
        self.assertIn("First", appended["text/plain"])
        self.assertIn("Second", appended["text/plain"])
        self.assertLess(appended["text/html"].index("First"), appended["text/html"].index("<P>Second</P>"))
        replaced = body([self.settings(text="First"), self.settings(text="Second", override=1)])
        self.assertNotIn("First", replaced["text/plain"] + replaced["text/html"])
        self.assertIn("Second", replaced["text/plain"])
        # Upper-case <HTML> is HTML: only the HTML body gets it, unescaped.
        html = body([self.settings(text="<HTML><b>Bold</b></HTML>")])
        self.assertIn("<b>Bold</b>", html["text/html"])
        self.assertEqual("Hello plain.\n", html["text/plain"])

    def test_message_values_neither_decide_html_nor_inject_it(self):
        def crafted(subject, sender="a@example.test"):
            m = alternative()
            m.replace_header("Subject", subject)
            path = self.store(envelope(sender, ["x@else.org"]) + crlf(m))
            return path
        # A subject holding <html>...</html> leaves a plain template plain: both bodies get the footer, the HTML
        # one escaped.
        path = crafted("<html>hi</html>")
        self.run_rules([self.settings(domain="", text="Subject: $B")], path)
        texts = self.texts(self.read(path)[1])
        self.assertIn("Subject: <html>hi</html>", texts["text/plain"])
        self.assertIn("Subject: &lt;html&gt;hi&lt;/html&gt;", texts["text/html"])
        # An HTML template gets the subject and the sender escaped; its own markup stays.
        attack = "<img src=x onerror=alert(1)>"
        path = crafted(attack, sender='"<img src=x onerror=alert(2)>"@example.test')
        self.run_rules([self.settings(domain="", text="<HTML><b>$B</b> from $S</HTML>")], path)
        texts = self.texts(self.read(path)[1])
        self.assertIn("<b>&lt;img src=x onerror=alert(1)&gt;</b> from ", texts["text/html"])
        self.assertNotIn("<img", texts["text/html"])
        self.assertIn("&lt;img src=x onerror=alert(2)&gt;", texts["text/html"])
        self.assertEqual("Hello plain.\n", texts["text/plain"])

    def test_outside_recipients_split_into_a_msg_without_footer(self):
        path = self.store(envelope("x@outside.org", ["in@example.test", "o1@else.org", "IN2@Example.Test",
                                                     "o2@sub.example.test"]) + crlf(plain()))
        made = self.run_rules([self.settings()], path)
        self.assertEqual(1, len(made), made)
        self.assertTrue(os.path.basename(made[0]).startswith("__s"))
        self.assertEqual([], glob.glob(os.path.join(self.mail, "*.tmp")))
        data, message = self.read(path)
        self.assertEqual(["<in@example.test>, <IN2@Example.Test>"], message.get_all("X-Envelope-To"))
        self.assertIn("Footer", self.texts(message)["text/plain"])
        split, copy = self.read(made[0])
        self.assertEqual(["<o1@else.org>, <o2@sub.example.test>"], copy.get_all("X-Envelope-To"))
        self.assertNotIn(b"Footer", split)
        self.assertEqual("Hello plain.\n", self.texts(copy)["text/plain"])

    def test_messages_that_get_nothing_stay_byte_for_byte(self):
        cases = {
            "all outside": envelope("x@outside.org", ["o1@else.org", "o2@sub.example.test"]),
            "no recipients": envelope("x@outside.org", []),
            "sender in a subdomain": envelope("x@sub.example.test", ["o@else.org"]),
        }
        for name, lines in cases.items():
            data = lines + crlf(alternative())
            path = self.store(data)
            self.assertEqual([], self.run_rules([self.settings()], path), name)
            with open(path, "rb") as f:
                self.assertEqual(data, f.read(), name)
        # An empty domain gives everyone the footer; letter case does not matter.
        for domain, sender in [("", "x@outside.org"), ("EXAMPLE.test", "x@Example.TEST")]:
            path = self.store(envelope(sender, ["o@else.org"]) + crlf(plain()))
            self.run_rules([self.settings(domain=domain)], path)
            self.assertIn("Footer", self.texts(self.read(path)[1])["text/plain"], domain)

    def test_signed_mail_is_attached_whole(self):
        # With From: and To: lines the attached copy is opened as a message of its own and its parts decoded:
        # none of that may stay in the rule's work folder.
        for name, addressed in (("signed.msg", False), ("addressed.msg", True)):
            with self.subTest(addressed=addressed):
                message = signed()
                if addressed:
                    message["From"] = "a@example.test"
                    message["To"] = "x@else.org"
                original = crlf(message)
                path = self.store(envelope("a@example.test", ["x@else.org"]) + original, name)
                self.run_rules([self.settings()], path)
                data, message = self.read(path)
                self.assertEqual("multipart/mixed", message.get_content_type())
                attached = [p for p in message.walk() if p.get_content_type() == "message/rfc822"]
                self.assertEqual(1, len(attached))
                inner = attached[0].get_payload()[0]
                self.assertEqual("multipart/signed", inner.get_content_type())
                start = original.index(b"\r\n\r\n") + 4
                self.assertIn(original[start:], data)  # the signed body, byte for byte
                self.assertIn("Footer", self.texts(message)["text/plain"])
                self.assertEqual([], os.listdir(self.embedded))
        # Without a work folder the signed message is left exactly as it came.
        data = envelope("a@example.test", ["x@else.org"]) + original
        path = self.store(data, "signed2.msg")
        self.run_rules([self.settings(work=False)], path)
        with open(path, "rb") as f:
            self.assertEqual(data, f.read())

    def test_a_message_received_by_the_receive_service(self):
        before = set(self.service.queued())
        with self.service.smtp() as client:
            client.ehlo("client.outside.test")
            client.sendmail("someone@outside.test", ["bob@example.test", "carol@else.test"], crlf(alternative()))
        new = [f for f in self.service.wait_queued(len(before) + 1) if f not in before]
        self.assertEqual(1, len(new))
        path = shutil.copy(new[0], self.mail)
        made = self.run_rules([self.settings()], path)
        data, message = self.read(path)
        self.assertEqual(["<bob@example.test>"], message.get_all("X-Envelope-To"))
        self.assertTrue(message.get("X-KYR-MessageID"))
        self.assertIn("Footer &lt;a&amp;b&gt; for someone@outside.test", self.texts(message)["text/html"])
        self.assertEqual(1, len(made))
        _, copy = self.read(made[0])
        self.assertEqual(["<carol@else.test>"], copy.get_all("X-Envelope-To"))
        self.assertEqual(message.get("X-KYR-MessageID"), copy.get("X-KYR-MessageID"))

    def test_the_module_and_its_configuration_class(self):
        def tool(*arguments):
            run = subprocess.run([RULETOOL, *arguments], capture_output=True, text=True, env=self.service.env())
            self.assertEqual(0, run.returncode, run.stderr)
            return run.stdout.splitlines()
        self.assertEqual(["FootersPI"], tool("classes", MODULE))
        files = [self.settings(domain="", banner=1), self.settings(domain="ex.test", banner=1),
                 self.settings(domain="", banner=0), self.settings(domain="ex.test", banner=0)]
        lines = tool("describe", MODULE, "FootersPI", *files)
        self.assertIn("title: Footers and Banners", lines)
        self.assertIn("category: 1 0x10003", lines)
        self.assertIn("pages: 2", lines)
        self.assertIn("images small: 1 of 16x16", lines)
        self.assertIn("images large: 1 of 32x32", lines)
        self.assertIn("description without settings: 0", lines)
        self.assertEqual(["description: 1 Add Banner for all users", "description: 1 Add Banner for: ex.test",
                          "description: 1 Add Footer for all users", "description: 1 Add Footer for: ex.test"],
                         [line for line in lines if line.startswith("description: ")])
        self.assertEqual(["page 0: FootersPI_DLG", "page 1: FootersPI_LDAP", "page 2: none"],
                         tool("pages", MODULE, "FootersPI"))


if __name__ == "__main__":
    unittest.main()
