"""The footer rule on a table of message layouts written by Python's email package, run through ruletool and the
plug-in module in one run, the results read back with Python's email (policy.default): no defects anywhere, the
plain and the HTML footer exactly once in each body text part a mail program shows as the body (the single text,
the first part of a mixed or related body, every alternative), nowhere else, every other part's decoded bytes as
they were, and layouts of one kind changed alike whatever their transfer encoding and charset."""
import binascii
import email
import email.policy
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from email.message import EmailMessage, MIMEPart

sys.path.insert(0, os.path.join(os.environ.get("AM_SOURCE_DIR", ""), "receiveservice", "tests", "e2e_support"))
import harness  # noqa: E402
from footer_e2e import parse, read_checked  # noqa: E402

RULETOOL = os.environ.get("RULETOOL", "")
MODULE = os.environ.get("FOOTER_MODULE", "")
MARK = "FOOTMARK"
FOOTER = MARK + " \u00e9t\u00e9"
HTML_FOOTER = ('<br><br><table bgcolor=white style="color:black"><tr><td>' + FOOTER + "</td></tr></table>")
PDF = b"%PDF-1.4\n" + bytes(range(256)) * 8 + b"\n%%EOF\n"
PNG = b"\x89PNG\r\n\x1a\n" + bytes(range(200))
UU_DATA = bytes(range(256)) * 4
PLAIN_TEXT = "Hello plain words.\nA second line.\n"
HTML_TEXT = "<html><body><p>Hello html words.</p></body></html>\n"
ENVELOPE = (b"From <a@example.test> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Envelope-To: <x@else.org>\r\n"
            b"Return-Path: <a@example.test>\r\n")


def uu_block(name, data):
    lines = [f"begin 644 {name}"]
    lines += [binascii.b2a_uu(data[i:i + 45]).decode().rstrip("\n") for i in range(0, len(data), 45)]
    return "\n".join(lines + ["`", "end"]) + "\n"


def text_part(text, subtype="plain", charset="utf-8", cte=None):
    part = MIMEPart()
    part.set_content(text, subtype=subtype, charset=charset, cte=cte)
    return part


def attachment(data, maintype, subtype, name):
    part = MIMEPart()
    part.set_content(data, maintype=maintype, subtype=subtype, filename=name)
    return part


def multipart(subtype, *parts):
    message = MIMEPart()
    message.set_type(f"multipart/{subtype}")
    for part in parts:
        message.attach(part)
    return message


def alternative():
    return multipart("alternative", text_part(PLAIN_TEXT), text_part(HTML_TEXT, "html"))


def related(root=None):
    image = attachment(PNG, "image", "png", "logo.png")
    image.add_header("Content-ID", "<logo@example.test>")
    return multipart("related", root if root is not None else text_part(HTML_TEXT, "html"), image)


def pdf():
    return attachment(PDF, "application", "pdf", "report.pdf")


def rfc2231_attachment():
    part = MIMEPart()
    part.set_content(b"MZ" + bytes(100), maintype="application", subtype="octet-stream")
    part.add_header("Content-Disposition", "attachment", filename=("utf-8", "", "r\u00e9sum\u00e9 invoice.exe"))
    return part


def attached_message():
    inner = EmailMessage()
    inner["Subject"] = "inner"
    inner.set_content(PLAIN_TEXT)
    inner.add_alternative(HTML_TEXT, subtype="html")
    part = MIMEPart()
    part.set_content(inner)
    return part


def closing_like_line():
    """A text that holds its multipart's closing delimiter with words after it (text, not the multipart's end)."""
    message = multipart("mixed", text_part(PLAIN_TEXT + "--BB-- the words after it\nLast line.\n"), pdf())
    message.set_boundary("BB")
    return message


def as_message(body):
    """The bytes of `body` as a whole message: its own header with a subject, a sender and the MIME version."""
    return (b"Subject: layout\r\nFrom: a@example.test\r\nMIME-Version: 1.0\r\n" +
            body.as_bytes(policy=email.policy.SMTP))


def signed():
    message = multipart("signed", text_part(PLAIN_TEXT),
                        attachment(b"\x30\x82\x01\x00" + bytes(60), "application", "pkcs7-signature", "smime.p7s"))
    message.set_param("protocol", "application/pkcs7-signature")
    message.set_param("micalg", "sha-256")
    return message


def encrypted():
    part = attachment(b"\x30\x80" + bytes(range(120)), "application", "pkcs7-mime", "smime.p7m")
    part.set_param("smime-type", "enveloped-data")
    return part


# Kind, name, the body, and the paths (child indexes from the top) of the parts that take the footer.
def layouts():
    table = []
    for charset, text in [("us-ascii", PLAIN_TEXT), ("iso-8859-1", PLAIN_TEXT + "caf\u00e9\n"),
                          ("utf-8", PLAIN_TEXT + "caf\u00e9 \u20ac\n"),
                          ("iso-2022-jp", PLAIN_TEXT + "\u65e5\u672c\u8a9e\n")]:
        ctes = ["7bit", "quoted-printable", "base64"] if charset in ("us-ascii", "iso-2022-jp") else \
            ["8bit", "quoted-printable", "base64"]
        for cte in ctes:
            table.append(("plain", f"plain {charset} {cte}", text_part(text, charset=charset, cte=cte), [()]))
    for cte in ["7bit", "quoted-printable", "base64"]:
        table.append(("html", f"html {cte}", text_part(HTML_TEXT, "html", "us-ascii", cte), [()]))
    table += [
        ("alternative", "alternative", alternative(), [(0,), (1,)]),
        ("related", "related", related(), [(0,)]),
        ("related", "related holding alternative", related(alternative()), [(0, 0), (0, 1)]),
        ("mixed", "mixed plain first", multipart("mixed", text_part(PLAIN_TEXT), pdf()), [(0,)]),
        ("mixed", "mixed html first", multipart("mixed", text_part(HTML_TEXT, "html"), pdf()), [(0,)]),
        ("mixed", "mixed alternative first", multipart("mixed", alternative(), pdf()), [(0, 0), (0, 1)]),
        ("mixed", "mixed related first", multipart("mixed", related(), pdf()), [(0, 0)]),
        ("mixed", "alternative in related in mixed", multipart("mixed", related(alternative()), pdf()),
         [(0, 0, 0), (0, 0, 1)]),
        ("mixed", "mixed with inline texts after the body",
         multipart("mixed", alternative(), pdf(), text_part("Inline note.\n"), text_part(HTML_TEXT, "html"),
                   attached_message()), [(0, 0), (0, 1)]),
        ("mixed", "mixed with an RFC 2231 name", multipart("mixed", text_part(PLAIN_TEXT), rfc2231_attachment()),
         [(0,)]),
        ("mixed", "mixed whose text holds a closing-like line", closing_like_line(), [(0,)]),
        ("uu", "uuencoded attachment in a plain body",
         text_part("See the file.\n" + uu_block("data.bin", UU_DATA) + "Regards.\n", charset="us-ascii", cte="7bit"),
         [()]),
    ]
    return table


def envelope_and(message):
    return ENVELOPE + message


def node(message, path):
    for index in path:
        message = message.get_payload()[index]
    return message


def leaves(message, path=()):
    """(path, part) of every part that is no multipart, not looking into attached messages."""
    if message.is_multipart():
        found = []
        for index, child in enumerate(message.get_payload()):
            found += leaves(child, path + (index,))
        return found
    return [(path, message)]


def shape(message):
    if message.is_multipart():
        return (message.get_content_type(), tuple(shape(child) for child in message.get_payload()))
    return message.get_content_type()


def text_of(part):
    return part.get_content().replace("\r\n", "\n")


def prepare_rule(prefix):
    """What one run of the rule needs: the service's environment (not started), with a registry that leaves messages
    unstamped; a new folder; in it an empty work folder for embedded messages and the settings with the footer."""
    service = harness.Service()
    folder = tempfile.mkdtemp(prefix=prefix)
    reg = os.path.join(folder, "server.reg")
    with open(reg, "w") as out:
        out.write("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\r\n"
                  '"DoNotMarkAsProcessed"=dword:00000001\r\n')
    subprocess.run([os.environ["AMREG"], "import", reg], check=True, env=service.env())
    embedded = os.path.join(folder, "embedded") + "/"
    os.makedirs(embedded)
    settings = os.path.join(folder, "settings.txt")
    with open(settings, "w", encoding="utf-8") as out:
        out.write('[ConfigDataMap]\n"Rule" = 1\n"Private" = 2\n[ConfigData]\nnode 1\n')
        out.write('"DomainName" string ""\n"AddAsBanner" int 0\n"OverrideFooters" int 0\n"LDAPEnabled" int 0\n')
        out.write(f'"FooterText" string "{FOOTER}"\n')
        out.write(f'node 2\n"LocalAdmin" string "admin@example.test"\n"WorkDirectory" string "{embedded}"\n')
    return service, folder, embedded, settings


class FooterLayouts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service, cls.folder, embedded, settings = prepare_rule("footer-layouts-")
        mail = os.path.join(cls.folder, "mail")
        os.makedirs(mail)
        cls.cases = []
        extra = [("header only", ENVELOPE + b"Subject: no body\r\nFrom: a@example.test"),
                 ("empty body", ENVELOPE + b"Subject: empty\r\nFrom: a@example.test\r\n\r\n")]
        for number, (kind, name, body, paths) in enumerate(layouts()):
            original = envelope_and(as_message(body))
            cls.cases.append((kind, name, original, paths, cls.store(mail, number, original)))
        for kind, name, body in [("signed", "signed", signed()), ("signed", "encrypted", encrypted())]:
            original = envelope_and(as_message(body))
            cls.cases.append((kind, name, original, None, cls.store(mail, len(cls.cases), original)))
        for name, data in extra:
            cls.cases.append(("bare", name, data, None, cls.store(mail, len(cls.cases), data)))
        run = subprocess.run([RULETOOL, "run", MODULE, "FootersPI", settings, "--work",
                              os.path.join(cls.folder, "work"), *[case[4] for case in cls.cases]],
                             capture_output=True, env=cls.service.env())
        cls.run_error = run.stderr.decode(errors="replace") if run.returncode != 0 else None
        cls.embedded = embedded

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    @staticmethod
    def store(folder, number, data):
        path = os.path.join(folder, f"m{number}.msg")
        with open(path, "wb") as out:
            out.write(data)
        return path

    def result(self, path):
        self.assertIsNone(self.run_error)
        return read_checked(self, path)

    def added(self, before, after, subtype):
        """What the footer added to a body text part, checked to hold the mark once."""
        self.assertEqual(1, after.count(MARK), after)
        if subtype == "html":
            self.assertEqual(1, after.count(HTML_FOOTER), after)
            self.assertEqual(before, after.replace(HTML_FOOTER, ""))
            return HTML_FOOTER
        # The footer line ends the body text: the whole body, or the text in front of a uuencoded block.
        self.assertEqual(1, after.count(FOOTER + "\n"), after)
        self.assertEqual(before, after.replace(FOOTER + "\n", ""))
        return "at the end" if after.endswith(FOOTER + "\n") else "inside"

    def test_each_body_text_part_takes_the_footer_once_and_nothing_else_changes(self):
        added_by_kind = {}
        for kind, name, original, paths, path in self.cases:
            if paths is None:
                continue
            with self.subTest(name):
                _, message = self.result(path)
                before = parse(original)
                self.assertEqual(shape(before), shape(message))
                self.assertEqual(before.get_content_type(), message.get_content_type())
                for leaf_path, part in leaves(before):
                    changed = node(message, leaf_path)
                    if leaf_path in paths:
                        subtype = part.get_content_subtype()
                        added = self.added(text_of(part), text_of(changed), subtype)
                        added_by_kind.setdefault((kind, subtype), {})[name] = added
                    else:
                        self.assertEqual(part.get_payload(decode=True), changed.get_payload(decode=True), leaf_path)
                        self.assertEqual(part.get_filename(), changed.get_filename(), leaf_path)
                        for inner in changed.walk():
                            if inner.get_content_maintype() == "text":
                                self.assertNotIn(MARK, inner.get_content(), leaf_path)
        for key, added in added_by_kind.items():
            self.assertEqual(1, len(set(added.values())), f"{key}: {added}")

    def test_uuencoded_lines_survive_the_footer(self):
        case = next(c for c in self.cases if c[0] == "uu")
        _, message = self.result(case[4])
        text = text_of(message)
        start = text.index("begin 644 data.bin\n")
        lines = text[start:].split("\n")[1:]
        data = b""
        for line in lines:
            if line in ("`", "end"):
                break
            data += binascii.a2b_uu(line)
        self.assertEqual(UU_DATA, data)

    def test_signed_mail_is_attached_whole_under_a_new_body_and_encrypted_mail_left_alone(self):
        encrypted = next(c for c in self.cases if c[1] == "encrypted")
        data, _ = self.result(encrypted[4])
        self.assertEqual(encrypted[2], data)  # no body text to take a footer
        for _, name, original, _, path in [c for c in self.cases if c[1] == "signed"]:
            with self.subTest(name):
                data, message = self.result(path)
                self.assertEqual("multipart/mixed", message.get_content_type())
                start = original.index(b"\r\n\r\n") + 4
                self.assertIn(original[start:], data)
                texts = [p for p in message.walk() if p.get_content_maintype() == "text"]
                marked = [p for p in texts if MARK in p.get_content()]
                self.assertEqual(["text/plain", "text/html"], [p.get_content_type() for p in marked])
                for part in marked:
                    self.assertEqual(1, part.get_content().count(MARK))
        self.assertEqual([], os.listdir(self.embedded))

    def test_messages_without_a_body_get_one_after_their_header(self):
        for _, name, original, _, path in [c for c in self.cases if c[0] == "bare"]:
            with self.subTest(name):
                data, message = self.result(path)
                for field, value in message.items():
                    self.assertNotIn(MARK, value, field)
                self.assertIn(original[len(ENVELOPE):].split(b"\r\n")[0] + b"\r\n", data)
                # The (empty) body is a plain text: it takes the plain footer.
                self.assertEqual("text/plain", message.get_content_type())
                self.assertEqual(1, message.get_content().count(MARK))


if __name__ == "__main__":
    unittest.main()
