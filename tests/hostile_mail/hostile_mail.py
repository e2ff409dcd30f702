#!/usr/bin/python3
"""Crafted hostile messages (made by make_messages.py beside this file) through the message model (mime_dump) and
through ruletool with the footer rule, in a work folder as long as the installation's and under a GUID-style
message name: no crash, disk written per message within the decomposition budget, and every executable the
tricks hide comes out as a part.

Environment: MIME_DUMP, RULETOOL, FOOTER_MODULE (the built programs and the footer rule's module).
"""
import json
import os
import resource
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
INSTALLED_WORK = "/opt/amgate/queue/work"  # the installation's work folder: its length is the one tested
GUID_NAME = "3F2504E0-4F89-11D3-9A0C-0305E82C3301.msg"
REGISTRY_KEY = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]"
FOOTER_SETTINGS = """[ConfigDataMap]
"Rule" = 1
"Private" = 2
[ConfigData]
node 1
"DomainName" string "example.test"
"AddAsBanner" int 0
"OverrideFooters" int 0
"LDAPEnabled" int 0
"FooterText" string "-- footer --"
node 2
"LocalAdmin" string "admin@example.test"
"""
LIMIT_BIT = 0x1000


def folder_bytes(folder):
    total = 0
    for top, _, files in os.walk(folder):
        for name in files:
            total += os.lstat(os.path.join(top, name)).st_size
    return total


class HostileMail(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="hm")
        # A work folder of the installed length below the temporary root ("work" in it, as the model asks).
        base = os.path.join(self.root, "q")
        os.makedirs(base)
        self.work = base + "/" + "w" * (len(INSTALLED_WORK) - len(base) - 5) + "work"
        self.assertEqual(len(INSTALLED_WORK), len(self.work))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def registry(self, **values):
        folder = os.path.join(self.root, "root", "registry")
        os.makedirs(folder, exist_ok=True)
        lines = ['"%s"=dword:%08x' % (name, value) for name, value in values.items()]
        with open(os.path.join(folder, "registry.reg"), "w") as out:
            out.write("Windows Registry Editor Version 5.00\n\n%s\n%s\n" % (REGISTRY_KEY, "\n".join(lines)))

    def env(self):
        env = dict(os.environ, AM_ROOT=os.path.join(self.root, "root"))
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        return env

    def stored(self, name):
        path = os.path.join(self.root, GUID_NAME)
        shutil.copyfile(os.path.join(HERE, name), path)
        return path

    def dump(self, name, files=None, timeout=300):
        """The part tree of the message as mime_dump prints it: (depth, flags, name) a part."""
        limit = None if files is None else lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
        run = subprocess.run([os.environ["MIME_DUMP"], self.stored(name), self.work], capture_output=True,
                             env=self.env(), timeout=timeout, preexec_fn=limit)
        self.assertEqual(0, run.returncode, run.stderr.decode(errors="replace")[-3000:])
        parts = [json.loads(line) for line in run.stdout.decode().splitlines() if line.startswith("{")]
        return [(p["depth"], p["flags"], p["name"], p["path"]) for p in parts]

    def footer_rule(self, name, timeout=300):
        settings = os.path.join(self.root, "footer.txt")
        with open(settings, "w") as out:
            out.write(FOOTER_SETTINGS)
        work = self.work + "2"
        run = subprocess.run([os.environ["RULETOOL"], "run", os.environ["FOOTER_MODULE"], "FootersPI", settings,
                              "--work", work, self.stored(name)], capture_output=True, env=self.env(),
                             timeout=timeout)
        self.assertEqual(0, run.returncode, run.stderr.decode(errors="replace")[-3000:])
        return work

    def test_nested_messages_deeper_than_paths_reach_are_kept_whole(self):
        parts = self.dump("nested_rfc822.msg")
        self.assertTrue(any(name == "part1.eml" for _, _, name, _ in parts), parts)
        for _, _, _, path in parts:
            self.assertLess(len(path), 256, path)
            self.assertTrue(os.path.exists(path), path)
        self.footer_rule("nested_rfc822.msg")

    def test_compressed_files_beginning_with_zeros_show_their_executables(self):
        names = [name for _, _, name, _ in self.dump("zero_block.msg")]
        for hidden in ("payment.exe", "receipt.exe", "order.exe", "bundle.zip", "invoice.exe"):
            self.assertIn(hidden, names)
        self.footer_rule("zero_block.msg")

    def test_archives_after_a_small_budget_is_spent_stay_whole_and_marked(self):
        budget = 1000000
        self.registry(MaxBytesToDecompress=budget)
        parts = self.dump("small_bombs.msg")
        flags = {name: f for _, f, name, _ in parts if name.startswith("small")}
        self.assertEqual(0, flags["small0.zip"] & LIMIT_BIT, parts)  # 800,000 bytes: within the budget
        self.assertTrue(flags["small1.zip"] & LIMIT_BIT, parts)      # would pass it: nothing written
        self.assertTrue(flags["small2.zip"] & LIMIT_BIT, parts)      # after it: kept whole
        unpacked = [p for _, _, name, p in parts if name.startswith("zero")]
        self.assertEqual(2, len(unpacked), parts)
        extracted = folder_bytes(os.path.dirname(unpacked[0])) + sum(
            os.path.getsize(p) for _, _, name, p in parts if name.startswith("small") and name.endswith(".zip"))
        self.assertLessEqual(extracted, budget)

    def test_a_real_size_bomb_stops_at_the_message_total(self):
        parts = self.dump("txz_bombs.msg")
        bombs = [(f, name) for _, f, name, _ in parts if name.startswith("bomb") and name.endswith(".zip")]
        self.assertEqual(6, len(bombs), parts)
        self.assertEqual(1, sum(1 for f, _ in bombs if not f & LIMIT_BIT), bombs)
        written = folder_bytes(self.work)
        self.assertLessEqual(written, 512000000 + 3 * 1024 * 1024)  # the budget, and the message's own parts
        shutil.rmtree(self.work)
        self.footer_rule("txz_bombs.msg")
        self.assertLessEqual(folder_bytes(self.work + "2"), 512000000 + 3 * 1024 * 1024)

    def test_parts_past_the_descriptor_limit_are_not_lost(self):
        parts = self.dump("many_parts.msg", files=256)
        names = [name for _, _, name, _ in parts]
        self.assertIn("invoice.exe", names)
        self.assertGreater(len(names), 1100)


if __name__ == "__main__":
    unittest.main()
