#!/usr/bin/env python3
"""halyard-publish: refused input leaves the tree as it was; republishing
moves every reply to the new payload and drops the old one."""

import hashlib
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "halyard-publish.py")
CAP = 128 * 1024 * 1024


def snapshot(tree):
    """Every path below the tree with its bytes (None for a directory)."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(tree):
        for d in dirnames:
            out[os.path.relpath(os.path.join(dirpath, d), tree)] = None
        for f in filenames:
            with open(os.path.join(dirpath, f), "rb") as fh:
                out[os.path.relpath(os.path.join(dirpath, f), tree)] = fh.read()
    return out


class TreeCase(unittest.TestCase):
    """A source folder with two libraries and a tree to publish into."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="halyard-publish-")
        self.root = self.dir.name
        self.src = os.path.join(self.root, "src")
        self.tree = os.path.join(self.root, "tree")
        os.mkdir(self.src)
        self.put("liba.so", b"liba 1.1\n" * 100)
        self.put("libb.so", b"libb 2.1\n")

    def tearDown(self):
        self.dir.cleanup()

    def put(self, name, data):
        with open(os.path.join(self.src, name), "wb") as f:
            f.write(data)

    def read(self, rel):
        with open(os.path.join(self.tree, rel), "rb") as f:
            return f.read()


class PublishTest(TreeCase):
    def run_tool(self, manifest, url="http://127.0.0.1"):
        path = os.path.join(self.root, "m.json")
        with open(path, "w") as f:
            f.write(manifest if isinstance(manifest, str) else json.dumps(manifest))
        args = [sys.executable, TOOL, "--manifest", path, "--from", self.src, "--tree", self.tree]
        if url:
            args += ["--url", url]
        return subprocess.run(args, capture_output=True, text=True)

    def publish_first(self):
        r = self.run_tool({"app_version": "2.0", "files": [
            {"name": "liba.so", "version": "1.1", "zip": True}, {"name": "libb.so", "version": "2.1"}]})
        self.assertEqual(r.returncode, 0, r.stderr)

    def check_reply(self, name, version):
        text = self.read("check/r&app_version_name=2.0&so_name=%s&so_ver=%s" % (name, version)).decode()
        self.assertTrue(text.startswith("RBOutputJson=") and text.endswith(";"), text)
        reply = json.loads(text[len("RBOutputJson="):-1])
        # The module stops reading an object at its first number.
        self.assertEqual(list(reply)[-1], "ret")
        return reply

    def test_refusals_write_nothing(self):
        self.publish_first()
        ok = {"name": "liba.so", "version": "1.2"}
        with open(os.path.join(self.src, "huge.so"), "wb") as f:
            f.truncate(CAP + 1)
        self.put("bomb.so", bytes(4 * 1024 * 1024))
        self.put("liba2.so", b"other bytes")
        cases = [
            ("missing file", {"app_version": "2.0", "files": [ok, {"name": "nope.so", "version": "1"}]},
             "nope.so is missing"),
            ("duplicate name", {"app_version": "2.0", "files": [ok, ok]}, "named twice"),
            ("slash in name", {"app_version": "2.0", "files": [{"name": "x/liba.so", "version": "1"}]},
             "contains"),
            ("dots in name", {"app_version": "2.0", "files": [{"name": "..liba.so", "version": "1"}]},
             "contains"),
            ("long version", {"app_version": "2.0", "files": [{"name": "liba.so", "version": "v" * 256}]},
             "256 bytes"),
            ("payload over the cap", {"app_version": "2.0", "files": [{"name": "huge.so", "version": "1"}]},
             "over the 134217728"),
            ("zip bomb", {"app_version": "2.0", "files": [{"name": "bomb.so", "version": "1", "zip": True}]},
             "without \"zip\""),
            ("not JSON", '{"app_version": "2.0", "files": [', "does not parse"),
            ("no files", {"app_version": "2.0"}, "non-empty list"),
            ("same version, other bytes", {"app_version": "2.0", "files": [
                {"name": "liba.so", "version": "1.1", "zip": True, "file": "liba2.so"}]}, "other content"),
        ]
        before = snapshot(self.tree)
        for what, manifest, message in cases:
            with self.subTest(what):
                r = self.run_tool(manifest)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, "")
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertIn(message, lines[0])
                self.assertEqual(snapshot(self.tree), before)
        # Plain HTTP on port 80 only, and download URLs that end in the name.
        for url in ("https://cdn.example/x", "http://cdn.example:8080", "http://cdn.example/x?sig=1"):
            with self.subTest(url):
                r = self.run_tool({"app_version": "2.0", "files": [ok]}, url=url)
                self.assertEqual((r.returncode, len(r.stderr.splitlines())), (1, 1), r.stderr)
                self.assertEqual(snapshot(self.tree), before)

    def test_refusal_creates_no_tree(self):
        r = self.run_tool({"app_version": "2.0", "files": [{"name": "nope.so", "version": "1"}]})
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(self.tree))

    def test_command_line_errors_are_one_line(self):
        run = lambda *a: subprocess.run([sys.executable, TOOL] + list(a), capture_output=True, text=True)
        r = run("--help")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertIn("--manifest", r.stdout)
        r = run("--manfest", "m.json")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", "unknown option --manfest\n"))
        for args in (["--manifest", "m.json"], ["--manifest", "m", "--from", "s", "--tree", "t", "x"]):
            r = run(*args)
            self.assertEqual(r.returncode, 2)
            self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)

    def test_published_payloads_match_their_replies(self):
        self.publish_first()
        listing = json.loads(self.read("index.html"))
        self.assertEqual(listing["file_url"], "http://127.0.0.1/check/r")
        self.assertEqual([f["file_name"] for f in listing["files"]], ["liba.so", "libb.so"])
        offer = json.loads(self.read("check/new/liba.so").decode()[len("RBOutputJson="):-1])
        self.assertEqual(offer["c_so_url"], "http://127.0.0.1/dl/liba.so/1.1/liba.so")
        payload = self.read("dl/liba.so/1.1/liba.so")
        self.assertEqual(offer["c_so_md5"], hashlib.md5(payload).hexdigest().upper())
        with zipfile.ZipFile(io.BytesIO(payload)) as z:
            self.assertEqual(z.namelist(), ["liba.so"])
            self.assertEqual(z.read("liba.so"), b"liba 1.1\n" * 100)
        self.assertEqual(self.check_reply("libb.so", "2.1")["ret"], -1)

    def test_republish_moves_replies_and_drops_old_payload(self):
        self.publish_first()
        libb = {k: v for k, v in snapshot(self.tree).items() if "libb.so" in k}
        self.put("liba.so", b"liba 1.2\n")
        r = self.run_tool({"app_version": "2.0", "files": [
            {"name": "liba.so", "version": "1.2", "older": ["1.0"]}]}, url=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        for old in ("1.0", "1.1"):
            reply = self.check_reply("liba.so", old)
            self.assertEqual((reply["ret"], reply["c_so_update_ver"]), (0, "1.2"))
            self.assertEqual(reply["c_so_url"], "http://127.0.0.1/dl/liba.so/1.2/liba.so")
        self.assertEqual(self.check_reply("liba.so", "1.2")["ret"], -1)
        self.assertEqual(self.read("dl/liba.so/1.2/liba.so"), b"liba 1.2\n")
        self.assertFalse(os.path.exists(os.path.join(self.tree, "dl/liba.so/1.1")))
        self.assertEqual({k: v for k, v in snapshot(self.tree).items() if "libb.so" in k}, libb)
        # Apps running 1.1 are told they are current once 1.1 is back, so
        # 1.1 may only come back with its own bytes.
        before = snapshot(self.tree)
        r = self.run_tool({"app_version": "2.0", "files": [{"name": "liba.so", "version": "1.1"}]})
        self.assertIn("other content", r.stderr)
        self.assertEqual(snapshot(self.tree), before)


def nacl_python():
    """A Python that has PyNaCl: this one, or Debian's (python3-nacl)."""
    for exe in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(exe) and subprocess.run([exe, "-c", "import nacl.signing"],
                                                  capture_output=True).returncode == 0:
            return exe
    return None


@unittest.skipIf(nacl_python() is None, "PyNaCl (python3-nacl) not installed")
class SigningTest(TreeCase):
    """keygen and signed trees: keys are never overwritten, every offer of a
    signed tree verifies under the key over the documented statement, the
    sequence numbers only grow, and a signed tree is not republished
    unsigned by accident."""

    def run_tool(self, manifest, url="http://127.0.0.1", extra=()):
        path = os.path.join(self.root, "m.json")
        with open(path, "w") as f:
            f.write(json.dumps(manifest))
        args = [nacl_python(), TOOL, "--manifest", path, "--from", self.src, "--tree", self.tree]
        if url:
            args += ["--url", url]
        return subprocess.run(args + list(extra), capture_output=True, text=True)

    def keygen(self, out):
        return subprocess.run([nacl_python(), TOOL, "keygen", "--out", out], capture_output=True,
                              text=True)

    def offer(self, name):
        return json.loads(self.read("check/new/%s" % name).decode()[len("RBOutputJson="):-1])

    def verify(self, public_hex, name, app_version="2.0"):
        offer = self.offer(name)
        scheme, seq, sig = offer["c_so_sig"].split(":")
        self.assertEqual(scheme, "ed25519")
        payload = self.read(offer["c_so_url"][len("http://127.0.0.1/"):])
        text = lambda t: len(t.encode()).to_bytes(4, "big") + t.encode()
        statement = (b"halyard signed offer v1\x00" + text(app_version) + text(name) +
                     text(offer["c_so_update_ver"]) + int(seq).to_bytes(8, "big") +
                     len(payload).to_bytes(8, "big") +
                     hashlib.blake2b(payload, digest_size=32).digest())
        # In the Python that has PyNaCl, which need not be this one.
        check = ("import sys, nacl.signing; nacl.signing.VerifyKey(bytes.fromhex(sys.argv[1]))"
                 ".verify(bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]))")
        r = subprocess.run([nacl_python(), "-c", check, public_hex, statement.hex(), sig],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, "%s: signature does not verify: %s" % (name, r.stderr))
        self.assertLess(list(offer).index("c_so_sig"), list(offer).index("ret"))
        return int(seq)

    def test_keygen_writes_a_private_key_once(self):
        key = os.path.join(self.root, "k")
        r = self.keygen(key)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"^[0-9a-f]{64}\n$")
        self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
        with open(key) as f:
            secret = f.read()
        r = self.keygen(key)
        self.assertEqual((r.returncode, len(r.stderr.splitlines())), (1, 1), r.stderr)
        with open(key) as f:
            self.assertEqual(f.read(), secret)
        r = subprocess.run([nacl_python(), TOOL, "keygen", "--bits", "1"], capture_output=True,
                           text=True)
        self.assertEqual((r.returncode, r.stderr), (2, "unknown option --bits\n"))

    def test_signed_tree_sequences_and_refusals(self):
        key = os.path.join(self.root, "k")
        public = self.keygen(key).stdout.strip()
        sign = ("--signing-key", key)
        first = {"app_version": "2.0", "files": [
            {"name": "liba.so", "version": "1.1", "zip": True}, {"name": "libb.so", "version": "2.1"}]}
        r = self.run_tool(first, extra=sign)
        self.assertEqual(r.returncode, 0, r.stderr)
        a1, b1 = self.verify(public, "liba.so"), self.verify(public, "libb.so")
        self.assertEqual(sorted([a1, b1]), [1, 2])

        # A new version gets a new number; an unchanged name keeps its own.
        self.put("liba.so", b"liba 1.2\n")
        r = self.run_tool({"app_version": "2.0", "files": [{"name": "liba.so", "version": "1.2"}]},
                          url=None, extra=sign)
        self.assertEqual(r.returncode, 0, r.stderr)
        a2 = self.verify(public, "liba.so")
        self.assertGreater(a2, max(a1, b1))
        self.assertEqual(self.verify(public, "libb.so"), b1)

        before = snapshot(self.tree)
        os.chmod(key, 0o644)
        r = self.run_tool(first, url=None, extra=sign)
        self.assertIn("readable by others", r.stderr)
        os.chmod(key, 0o600)
        r = self.run_tool(first, url=None)
        self.assertEqual((r.returncode, len(r.stderr.splitlines())), (1, 1), r.stderr)
        self.assertIn("published signed", r.stderr)
        self.assertEqual(snapshot(self.tree), before)

        # Pulling 1.2: the old bytes again, above every number handed out,
        # even after an unsigned publish in between.
        r = self.run_tool({"app_version": "2.0", "files": [{"name": "libb.so", "version": "2.1"}]},
                          url=None, extra=("--allow-unsigned",))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("c_so_sig", self.offer("liba.so"))
        self.put("liba.so", b"liba 1.1\n" * 100)
        r = self.run_tool({"app_version": "2.0", "files": [{"name": "liba.so", "version": "1.1", "zip": True}]},
                          url=None, extra=sign)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertGreater(self.verify(public, "liba.so"), a2)


if __name__ == "__main__":
    unittest.main()
