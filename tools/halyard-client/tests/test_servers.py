#!/usr/bin/env python3
"""The docs' example tree updates every library on stock nginx, lighttpd
and Apache httpd, each on the configuration halyard-publish writes, and a
host without any rewrite answers exactly the versions the tree lists.

Publishes the manifest of docs/updater.md, then runs halyard-try (its own
network namespace: needs root) once per server with the versions the
manifest lists and once with a version it does not list. Arguments:
halyard-client binary. Exits 77 when none of the servers is installed or
it does not run as root."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
TRY = os.path.join(SOURCE, "tools", "halyard-client", "halyard-try")
PUBLISH = os.path.join(SOURCE, "tools", "halyard-publish", "halyard-publish.py")
SERVERS = ["nginx", "lighttpd", "apache2"]

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def docs_manifest():
    """The first JSON block of the docs' publishing section."""
    with open(os.path.join(SOURCE, "docs", "updater.md"), encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("## Publishing an update"):]
    return re.search(r"```json\n(.*?)```", section, re.S).group(1)


def installed(server):
    return shutil.which(server) or os.path.exists("/usr/sbin/" + server)


def try_tree(server, tree, work, *names):
    """work None: the app directory halyard-try gives on the simulated handset."""
    start = time.monotonic()
    where = ["--dir", work] if work else []
    r = subprocess.run([TRY, "--with", server, tree, "--app-version", "2.0"] + where + list(names),
                       capture_output=True, text=True, timeout=120)
    return r, time.monotonic() - start


def main():
    os.environ["HALYARD_CLIENT"] = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("needs root for its network namespace; skipped")
        return 77
    present = [s for s in SERVERS if installed(s)]
    if not present:
        print("none of %s installed (scripts/packages.d/publish.txt); skipped" % ", ".join(SERVERS))
        return 77
    root = tempfile.mkdtemp(prefix="halyard-servers-")
    os.chmod(root, 0o755)  # the servers' workers read the tree
    try:
        src, tree = os.path.join(root, "src"), os.path.join(root, "tree")
        os.makedirs(os.path.join(src, "out"))
        foo, bar = b"libfoo.so 1.1\n" * 50, b"libbar.so 3.0\n"
        with open(os.path.join(src, "libfoo.so"), "wb") as f:
            f.write(foo)
        with open(os.path.join(src, "out", "libbar.so"), "wb") as f:
            f.write(bar)
        with open(os.path.join(root, "m.json"), "w") as f:
            f.write(docs_manifest())
        r = subprocess.run([sys.executable, PUBLISH, "--manifest", os.path.join(root, "m.json"),
                            "--from", src, "--tree", tree, "--url", "http://updates.example.com"],
                           capture_output=True, text=True)
        check(r.returncode == 0, "the docs' manifest publishes: " + r.stderr.strip())

        for server in present:
            work = os.path.join(root, server)
            r, took = try_tree(server, tree, work, "libfoo.so=1.0", "libbar.so=2.9")
            out = r.stdout
            check(r.returncode == 0, "%s: the versions the manifest lists update (exit %d, %.1f s)%s"
                  % (server, r.returncode, took, "" if r.returncode == 0 else "\n" + out + r.stderr))
            check(out.count("result:     swapped in") == 2, "%s: both libraries swapped in" % server)
            for name, data in (("libfoo.so", foo), ("libbar.so", bar)):
                with open(os.path.join(work, name), "rb") as f:
                    check(f.read() == data, "%s: %s holds the published bytes" % (server, name))
            check("statistics reports: none" in out, "%s: no failure reported" % server)
            # A version the tree never saw: the configuration's rewrite offers
            # the newest.
            r, took = try_tree(server, tree, None, "libbar.so=2.5")
            check(r.returncode == 0 and "offered 3.0" in r.stdout
                  and "loads /data/data/com.example.app/files/libbar.so" in r.stdout,
                  "%s: an unlisted version is offered the newest (%.1f s)" % (server, took))

        # Without a rewrite the listed versions still update; another one
        # gets 404, which the client words and counts as nothing checked.
        work = os.path.join(root, "static")
        r, _ = try_tree("static", tree, work, "libfoo.so=1.0")
        check(r.returncode == 0 and "swapped in" in r.stdout,
              "static host: a listed version updates" + ("" if r.returncode == 0 else "\n" + r.stdout))
        r, _ = try_tree("static", tree, None, "libbar.so=2.5")
        ok = r.returncode == 1 and "check:      HTTP 404" in r.stdout
        check(ok, "static host: an unlisted version gets 404 (exit %d)%s"
              % (r.returncode, "" if ok else "\n" + r.stdout + r.stderr))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
