#!/usr/bin/env python3
"""halyard-client words what happened to each library: a good zipped update,
a digest mismatch, nothing newer, a missing payload, a check reply that is
not one, a name the list does not offer; with no server at all it exits 1;
its command line follows the tools' convention.

Runs in a network namespace of its own (port 80). Arguments: halyard-client
binary, tools/updateserver/updateserver.py."""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

CLIENT = None
SERVER = None

SCENARIO = {
    "app_version": "2.0", "file_url": "http://127.0.0.1/check?c=1",
    "files": {
        "liba.so": {"version": "1.1", "text": "liba 1.1\n" * 20, "zip": True},
        "libb.so": {"version": "2.1", "text": "libb 2.1\n", "md5": "0" * 32},
        "libc.so": {"version": "3.0", "ret": -1},
        "libd.so": {"version": "4.1", "text": "libd", "fault": "404"},
        "libe.so": {"version": "5.1", "check_raw": "<html>busy</html>"},
    },
}


def client(*args, **kw):
    return subprocess.run([CLIENT] + list(args), capture_output=True, text=True, timeout=120, **kw)


def block(out, name):
    """The lines printed for one name."""
    lines = out.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith(name + ","))
    end = start + 1
    while end < len(lines) and lines[end].startswith("  "):
        end += 1
    return "\n".join(lines[start:end])


class CommandLineTest(unittest.TestCase):
    def test_help_and_errors(self):
        r = client("--help")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTrue(r.stdout.startswith("usage: halyard-client"))
        r = client("--bogus", "--server", "h")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", "unknown option --bogus\n"))
        with tempfile.TemporaryDirectory() as d:
            log = os.path.join(d, "kept.log")
            with open(log, "w") as f:
                f.write("earlier\n")
            for args, says in ((["--dir", d, "a.so=1"], "--server"),
                               (["--server", "h", "--dir", d, "libfoo.so"], "NAME=VERSION"),
                               (["--server", "h:99999", "--dir", d, "a.so=1"], "port"),
                               (["--server", "h", "--dir", d, "--log", log, "a.so=1"], "exists")):
                r = client(*args)
                self.assertEqual(r.returncode, 2, args)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(says, r.stderr)
            with open(log) as f:
                self.assertEqual(f.read(), "earlier\n")


class CycleTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="halyard-client-")
        self.root = self.dir.name
        self.server = None

    def tearDown(self):
        if self.server is not None:
            self.server.terminate()
            self.server.wait(10)
        self.dir.cleanup()

    def start_server(self):
        path = os.path.join(self.root, "scenario.json")
        with open(path, "w") as f:
            json.dump(SCENARIO, f)
        ready = os.path.join(self.root, "ready")
        self.server = subprocess.Popen([sys.executable, SERVER, "--scenario", path, "--ready", ready,
                                        "--stats", os.path.join(self.root, "stats.log")])
        for _ in range(100):
            if os.path.exists(ready):
                return
            time.sleep(0.05)
        self.fail("update server did not start")

    def test_each_outcome_in_words(self):
        self.start_server()
        work = os.path.join(self.root, "app")
        r = client("--server", "127.0.0.1", "--dir", work, "--timeout", "30", "liba.so=1.0",
                   "libb.so=2.0", "libc.so=3.0", "libd.so=4.0", "libe.so=5.0", "libf.so=6.0")
        out = r.stdout
        self.assertEqual(r.returncode, 3, out + r.stderr)
        a = block(out, "liba.so")
        self.assertIn("offered 1.1", a)
        self.assertIn("MD5 matches", a)
        self.assertIn("zip archive, first entry unpacked", a)
        self.assertIn("swapped in: the next start loads %s/liba.so" % work, a)
        with open(os.path.join(work, "liba.so")) as f:
            self.assertEqual(f.read(), "liba 1.1\n" * 20)
        b = block(out, "libb.so")
        self.assertIn("download:   9 bytes", b)
        self.assertIn("MD5 differs", b)
        self.assertIn("code:       33 (", b)
        self.assertFalse(os.path.exists(os.path.join(work, "libb.so_new")))
        self.assertIn("up to date, nothing downloaded", block(out, "libc.so"))
        d = block(out, "libd.so")
        self.assertIn("refused, HTTP 404", d)
        self.assertIn("code:       7 (", d)
        self.assertIn("code:       23 (", block(out, "libe.so"))
        self.assertIn("not in the server's file list", block(out, "libf.so"))
        self.assertIn("4 of 6 checked, 3 failed", out)
        reports = out[out.index("statistics reports"):]
        for code in ("33 (", "7 (", "23 ("):
            self.assertIn("  " + code, reports)

        # An app that still runs 1.0 after liba.so 1.1 was swapped in: the
        # module takes 1.0 as running, gives 1.1 up and checks nothing.
        r = client("--server", "127.0.0.1", "--dir", work, "liba.so=1.0")
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("loads %s/liba.so (an earlier update)" % work, r.stdout)
        self.assertIn("code:       37 (", r.stdout)

    def test_no_server_exits_1(self):
        r = client("--server", "127.0.0.1", "--dir", os.path.join(self.root, "app"), "--timeout",
                   "40", "liba.so=1.0")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("file list: none", r.stdout)
        self.assertIn("no file list from the server: not checked", r.stdout)


if __name__ == "__main__":
    CLIENT, SERVER = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
