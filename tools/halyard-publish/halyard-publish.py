#!/usr/bin/env python3
"""Publish native libraries for libhalyard as a static tree.

  halyard-publish.py --manifest M.json --from DIR --tree TREE [--url http://HOST[/PREFIX]]
                     [--signing-key KEY | --allow-unsigned]
  halyard-publish.py keygen --out KEY

The manifest (JSON) names the application version and the libraries:

  {"app_version": "2.0",
   "files": [{"name": "libfoo.so", "version": "1.1", "zip": true,
              "older": ["1.0"]},
             {"name": "libbar.so", "version": "3.0", "file": "out/libbar.so",
              "older": ["2.9"]}]}

"file" is the library's path below DIR (default: the name); "zip" serves it
as a zip archive holding it; "older" lists versions apps may run that were
never published here (the ones shipped inside the app), so that hosts
without a rewrite (below) can answer them too: list every version a
released app runs.

The tree mirrors the URL paths the module asks for, so any static web
server that serves the tree at its root answers it:

  index.html                                     file-list reply ("/?os=...")
  PREFIX/check/r&app_version_name=A&so_name=N&so_ver=V
                                                 check reply per name and
                                                 installed version V
  PREFIX/check/new/N                             the reply for any other V
  PREFIX/dl/N/VERSION/N, N.md5                   payload and its MD5
  .halyard/state.json                            publishing state
  .halyard/nginx.conf, lighttpd.conf, apache.conf
                                                 server configurations

"file_url" of the list is URL/check/r without a query: the module appends
"&app_version_name=..&so_name=..&so_ver=.." to it, so each check request is
a plain path naming one file. The nginx, lighttpd and Apache
configurations answer versions the tree does not know with
PREFIX/check/new/N (the newest version offered); a host without any
rewrite answers only the versions listed (the others get 404).

Publishing again into the same tree merges: the manifest's names get their
new version, names not in the manifest stay as they were. A payload is
deleted once no check reply points at it any more. Every input is checked
before anything is written; a refusal prints one line and writes nothing.

Signed offers, for a libhalyard built with HALYARD_PUBLISHER_KEYS: "keygen"
writes a new secret key (mode 0600, never over an existing file) and prints
its public key in the form HALYARD_PUBLISHER_KEYS takes. With --signing-key
every offer of the tree carries "c_so_sig", an Ed25519 signature of the app
version, name, version, sequence number and the payload's size and BLAKE2b
digest; the tree's state hands out the sequence numbers (each publish of a
name gets a higher one, never reused). A tree published signed is not
republished unsigned unless --allow-unsigned is given. Signing needs PyNaCl
(Debian python3-nacl).
"""

import argparse
import fcntl
import hashlib
import io
import json
import os
import re
import sys
import tempfile
import zipfile

# Biggest library or payload published. The module refuses archive entries
# over 128 MiB when unpacking and downloads past its own download cap; one
# limit below both keeps every published file installable.
MAX_PAYLOAD_BYTES = 128 * 1024 * 1024

# The module refuses an archive entry above 1 MiB that unpacks to more than
# this many times the archive's size (a zip bomb guard).
MAX_ZIP_RATIO = 100
ZIP_RATIO_FREE_BYTES = 1024 * 1024

# Longest name or version the module stores.
MAX_TEXT_BYTES = 255
# Longest file name the tree's file system (and most hosts) take.
MAX_FILE_NAME_BYTES = 255

# Names, versions and URL path segments: characters that mean the same in a
# URL path, in a query value sent unescaped and in a file name on any host.
SAFE = re.compile(r"^[A-Za-z0-9._~-]+$")

STATE_DIR = ".halyard"
STATE_FILE = STATE_DIR + "/state.json"
NGINX_FILE = STATE_DIR + "/nginx.conf"
LIGHTTPD_FILE = STATE_DIR + "/lighttpd.conf"
APACHE_FILE = STATE_DIR + "/apache.conf"
LIST_FILE = "index.html"
CHECK_STEM = "r"
# A fixed timestamp keeps an archive of the same bytes the same archive.
ZIP_DATE = (2000, 1, 1, 0, 0, 0)


class Refused(Exception):
    """Bad input: the message is printed as it is and nothing is written."""


# -- input ------------------------------------------------------------------


def check_text(what, value):
    if not isinstance(value, str) or value == "":
        raise Refused("%s must be a non-empty string" % what)
    size = len(value.encode("utf-8"))
    if size > MAX_TEXT_BYTES:
        raise Refused("%s is %d bytes, over the %d the updater stores" % (what, size, MAX_TEXT_BYTES))
    if "/" in value or ".." in value:
        raise Refused("%s %r contains \"/\" or \"..\"" % (what, value))
    if value == "." or not SAFE.match(value):
        raise Refused("%s %r: only letters, digits and . _ ~ - are allowed "
                      "(it goes into URLs and file names)" % (what, value))
    return value


def parse_url(url):
    """Host and path prefix of the base URL; refuses what the module cannot
    reach (it speaks plain HTTP on port 80 and splits at the first "/")."""
    if not url.startswith("http://"):
        raise Refused("--url %r must start with http:// (the module speaks plain HTTP)" % url)
    rest = url[len("http://"):].rstrip("/")
    host, _, prefix = rest.partition("/")
    if not host or not re.match(r"^[A-Za-z0-9.-]+$", host):
        raise Refused("--url %r: host must be a name or IPv4 address without port or "
                      "user (checks and downloads always go to port 80)" % url)
    segments = prefix.split("/") if prefix else []
    for seg in segments:
        if seg in (".", "..") or not SAFE.match(seg) or seg.startswith("."):
            raise Refused("--url %r: path segment %r is not a plain name" % (url, seg))
    return host, "".join("/" + s for s in segments)


def read_manifest(path):
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise Refused("manifest %s: %s" % (path, e.strerror))
    try:
        data = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise Refused("manifest %s does not parse: %s" % (path, e))
    if not isinstance(data, dict):
        raise Refused("manifest %s: must be a JSON object" % path)
    app_version = check_text("app_version", data.get("app_version"))
    files = data.get("files")
    if not isinstance(files, list) or not files:
        raise Refused("manifest %s: \"files\" must be a non-empty list" % path)
    entries, seen = [], set()
    for i, e in enumerate(files):
        if not isinstance(e, dict):
            raise Refused("manifest %s: files[%d] must be an object" % (path, i))
        name = check_text("files[%d] name" % i, e.get("name"))
        if name in seen:
            raise Refused("manifest %s: %s is named twice" % (path, name))
        seen.add(name)
        version = check_text("%s version" % name, e.get("version"))
        zipped = e.get("zip", False)
        if not isinstance(zipped, bool):
            raise Refused("manifest %s: %s \"zip\" must be true or false" % (path, name))
        source = e.get("file", name)
        if not isinstance(source, str) or not source:
            raise Refused("manifest %s: %s \"file\" must be a path" % (path, name))
        older = e.get("older", [])
        if not isinstance(older, list):
            raise Refused("manifest %s: %s \"older\" must be a list of versions" % (path, name))
        older = [check_text("%s older version" % name, v) for v in older]
        unknown = set(e) - {"name", "version", "zip", "file", "older"}
        if unknown:
            raise Refused("manifest %s: %s has unknown keys %s" % (path, name, ", ".join(sorted(unknown))))
        entries.append({"name": name, "version": version, "zip": zipped,
                        "source": source, "older": older})
    unknown = set(data) - {"app_version", "files"}
    if unknown:
        raise Refused("manifest %s: unknown keys %s" % (path, ", ".join(sorted(unknown))))
    return app_version, entries


def build_payload(entry, folder):
    path = os.path.join(folder, entry["source"])
    name = entry["name"]
    try:
        if not os.path.isfile(path):
            raise Refused("%s: %s is missing or not a file" % (name, path))
        size = os.path.getsize(path)
        if size > MAX_PAYLOAD_BYTES:
            raise Refused("%s: %s is %d bytes, over the %d (%d MiB) the updater accepts"
                          % (name, path, size, MAX_PAYLOAD_BYTES, MAX_PAYLOAD_BYTES >> 20))
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise Refused("%s: cannot read %s: %s" % (name, path, e.strerror))
    payload = raw
    if entry["zip"]:
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
            info = zipfile.ZipInfo(name, ZIP_DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o755 << 16
            z.writestr(info, raw)
        payload = buf.getvalue()
        if len(payload) > MAX_PAYLOAD_BYTES:
            raise Refused("%s: the archive is %d bytes, over the %d the updater accepts"
                          % (name, len(payload), MAX_PAYLOAD_BYTES))
        if len(raw) > ZIP_RATIO_FREE_BYTES and len(raw) // MAX_ZIP_RATIO > len(payload):
            raise Refused("%s: zipped it shrinks %d times, more than the %d the updater "
                          "unpacks; publish it without \"zip\""
                          % (name, len(raw) // len(payload), MAX_ZIP_RATIO))
    return {"payload": payload, "md5": hashlib.md5(payload).hexdigest().upper(),
            "source_md5": hashlib.md5(raw).hexdigest().upper(),
            "blake2b": payload_digest(payload).hex()}


# -- the tree ---------------------------------------------------------------


def load_state(tree):
    path = os.path.join(tree, STATE_FILE)
    if os.path.exists(tree) and not os.path.isdir(tree):
        raise Refused("%s is not a directory" % tree)
    if not os.path.exists(path):
        if os.path.isdir(tree) and os.listdir(tree):
            raise Refused("%s is not empty and holds no published tree; give an empty "
                          "or new directory" % tree)
        return {"files": {}}
    try:
        with open(path, "r", encoding="utf-8") as f:
            state = json.load(f)
        if not isinstance(state.get("files"), dict) or not all(
                isinstance(f.get("versions"), dict) for f in state["files"].values()):
            raise ValueError("no files")
        return state
    except (OSError, ValueError) as e:
        raise Refused("%s does not parse (%s); the tree was not written by this tool" % (path, e))


def check_name(app_version, name, version):
    return "%s&app_version_name=%s&so_name=%s&so_ver=%s" % (CHECK_STEM, app_version, name, version)


def dl_path(prefix, name, version):
    return "%s/dl/%s/%s/%s" % (prefix, name, version, name)


def offer_reply(name, rec, url):
    # "ret" last: a number ends the module's walk of the object.
    body = {"c_so_name": name, "c_so_update_ver": rec["version"], "c_so_url": url,
            "c_so_md5": rec["md5"], "msg": "update"}
    if rec.get("sig"):
        body["c_so_sig"] = rec["sig"]
    return "RBOutputJson=" + json.dumps(body)[:-1] + ',"ret":0};'


def current_reply(name, version):
    body = {"c_so_name": name, "c_so_update_ver": version, "msg": "no update"}
    return "RBOutputJson=" + json.dumps(body)[:-1] + ',"ret":-1};'


def plan(state, app_version, base, entries, built, signer=None):
    """Every file of the new tree: {relative path: bytes}, plus the new state.
    With a signer every offer is signed (see Signer)."""
    host, prefix = parse_url(base)
    files = {k: dict(v) for k, v in state["files"].items()}
    fresh = set()
    for e in entries:
        b = built[e["name"]]
        old = files.get(e["name"], {"versions": {}, "older": []})
        # An installed version is told it is current, and a payload URL
        # may be cached for good, so one version always means one payload.
        content = b["source_md5"] + (" zip" if e["zip"] else "")
        earlier = old["versions"].get(e["version"])
        if earlier is not None and earlier != content:
            raise Refused("%s %s is already published with other content; give it a new version"
                          % (e["name"], e["version"]))
        older = sorted(set(old.get("older", [])) | set(e["older"]))
        if old.get("version") == e["version"]:
            # Already the published version: its payload stays byte for byte
            # (another zlib could pack the same file otherwise).
            files[e["name"]] = dict(old, older=older)
            continue
        versions = {v: m for v, m in old["versions"].items() if v != e["version"]}
        versions[e["version"]] = content
        files[e["name"]] = {"version": e["version"], "zip": e["zip"], "md5": b["md5"],
                            "blake2b": b["blake2b"], "size": len(b["payload"]),
                            "versions": versions, "older": older}
        fresh.add(e["name"])
    sequence = state.get("sequence", 0)
    for name in sorted(files):
        rec = files[name]
        if signer is not None:
            sequence = signer.sign(app_version, name, rec, name in fresh, sequence)
        else:
            rec.pop("sig", None)
    out, kept = {}, set()
    entries_list = []
    for name in sorted(files):
        rec = files[name]
        path = dl_path(prefix, name, rec["version"])
        url = "http://%s%s" % (host, path)
        # The module records a download under its URL's last path component.
        if url.rsplit("/", 1)[1] != name or any(c in url for c in "?#% \t"):
            raise Refused("%s: download URL %s would not end in the file's name" % (name, url))
        offer = offer_reply(name, rec, url).encode("utf-8")
        for v in set(rec["versions"]) | set(rec["older"]):
            fname = check_name(app_version, name, v)
            if len(fname.encode("utf-8")) > MAX_FILE_NAME_BYTES:
                raise Refused("%s %s: its check reply's file name would be %d bytes, over %d; "
                              "use shorter names or versions"
                              % (name, v, len(fname.encode("utf-8")), MAX_FILE_NAME_BYTES))
            body = current_reply(name, v).encode() if v == rec["version"] else offer
            out["%s/check/%s" % (prefix, fname)] = body
        out["%s/check/new/%s" % (prefix, name)] = offer
        if name in fresh:
            out[path] = built[name]["payload"]
        else:
            # Published earlier and left as it is.
            kept.add(path)
        out[path + ".md5"] = (rec["md5"] + "\n").encode()
        entries_list.append({"file_name": name, "file_size": str(rec["size"])})
    listing = {"app_version": app_version, "file_number": str(len(entries_list)),
               "file_url": "http://%s%s/check/%s" % (host, prefix, CHECK_STEM),
               "files": entries_list}
    out[LIST_FILE] = (json.dumps(listing) + "\n").encode()
    new_state = {"app_version": app_version, "url": base, "files": files, "sequence": sequence,
                 "signed": signer is not None}
    if signer is not None:
        new_state["public_key"] = signer.public_key
    return out, kept, new_state, prefix


def check_regex(prefix, app_version):
    """The check request of any version of one name; group 1 is the name."""
    esc = lambda s: re.sub(r"([^A-Za-z0-9_/-])", r"\\\1", s)
    return "^%s/check/%s&app_version_name=%s&so_name=([A-Za-z0-9._~-]+)&so_ver=[A-Za-z0-9._~-]*$" % (
        esc(prefix), CHECK_STEM, esc(app_version))


def nginx_block(root, prefix, app_version):
    check_re = check_regex(prefix, app_version)
    return """# libhalyard update tree, written by halyard-publish. Stock nginx, no
# scripting module: every reply is a file; the one mapping is the check
# reply for a version the tree does not know (the newest is offered).
server {
    # Checks and downloads always come to port 80; add a "listen" line for
    # the port the app gives for the file list when it is another.
    listen 80 default_server;
    server_name _;
    root "%(root)s";
    types { }
    default_type application/octet-stream;
    # The module opens one connection per request.
    keepalive_timeout 0;

    # The file list: "/?os=...&app_version_name=..." whatever the query.
    location = / {
        try_files /%(list)s =404;
    }
    location ^~ /%(state)s/ {
        return 404;
    }
    location ~ "%(check_re)s" {
        try_files $uri %(prefix)s/check/new/$1 =404;
    }
    location / {
        try_files $uri =404;
    }
}
""" % {"root": root, "list": LIST_FILE, "state": STATE_DIR, "check_re": check_re,
       "prefix": prefix}


def lighttpd_block(root, prefix, app_version):
    return """# libhalyard update tree, written by halyard-publish, for Debian's stock
# lighttpd: link it into /etc/lighttpd/conf-enabled/ (it replaces the
# default document root; lighttpd listens on port 80) and restart lighttpd.
# Every reply is a file; the one rewrite answers a check for a version the
# tree does not know with the newest version offered.
server.modules += ( "mod_rewrite" )
server.document-root := "%(root)s"
index-file.names := ( "%(list)s" )
# The module opens one connection per request.
server.max-keep-alive-requests := 0
$HTTP["url"] =~ "^/\\.halyard/" {
    url.access-deny = ( "" )
}
url.rewrite-if-not-file = (
    "%(check_re)s" => "%(prefix)s/check/new/$1"
)
""" % {"root": root, "list": LIST_FILE, "check_re": check_regex(prefix, app_version),
       "prefix": prefix}


def apache_block(root, prefix, app_version, host):
    return """# libhalyard update tree, written by halyard-publish, for Debian's stock
# Apache httpd: copy it to /etc/apache2/sites-available/halyard.conf, then
#   a2ensite halyard; a2dissite 000-default; a2enmod rewrite
# and reload apache2. Without mod_rewrite only the versions the tree lists
# get a check reply. Checks and downloads always come to port 80.
<VirtualHost *:80>
    ServerName %(host)s
    DocumentRoot "%(root)s"
    # Debian's apache2.conf denies every directory outside /var/www and
    # /usr/share: this one is granted here.
    <Directory "%(root)s">
        Options None
        AllowOverride None
        Require all granted
        DirectoryIndex %(list)s
        ForceType application/octet-stream
    </Directory>
    # The module opens one connection per request.
    KeepAlive Off
    RedirectMatch 404 "^/\\.halyard/"
    <IfModule rewrite_module>
        RewriteEngine On
        RewriteCond "%%{DOCUMENT_ROOT}%%{REQUEST_URI}" !-f
        RewriteRule "%(check_re)s" "%(prefix)s/check/new/$1" [PT]
    </IfModule>
</VirtualHost>
""" % {"root": root, "list": LIST_FILE, "check_re": check_regex(prefix, app_version),
       "prefix": prefix, "host": host}


def write_file(tree, rel, data):
    path = os.path.join(tree, rel.lstrip("/"))
    d = os.path.dirname(path)
    os.makedirs(d, mode=0o755, exist_ok=True)
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    fd, tmp = tempfile.mkstemp(dir=d, prefix=".tmp-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def prune(tree, prefix, keep):
    """Removes check replies and payloads the new tree no longer has."""
    keep = {os.path.normpath(os.path.join(tree, k.lstrip("/"))) for k in keep}
    removed = 0
    for sub in ("check", "dl"):
        top = os.path.join(tree, prefix.lstrip("/"), sub)
        for dirpath, dirnames, filenames in os.walk(top, topdown=False):
            for fn in filenames:
                p = os.path.normpath(os.path.join(dirpath, fn))
                if p not in keep:
                    os.unlink(p)
                    removed += 1
            if not os.listdir(dirpath):
                os.rmdir(dirpath)
    return removed


def lock_tree(tree):
    """Holds the tree against a second publish running at the same time
    (released when the process ends)."""
    if not os.path.isdir(tree):
        return None
    fd = os.open(tree, os.O_RDONLY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        os.close(fd)
        raise Refused("another halyard-publish is writing %s" % tree)
    return fd


def publish(args):
    app_version, entries = read_manifest(args.manifest)
    if args.signing_key and args.allow_unsigned:
        raise Refused("--signing-key and --allow-unsigned exclude each other")
    signing_key = read_signing_key(args.signing_key) if args.signing_key else None
    tree = os.path.abspath(args.tree)
    lock_tree(tree)
    state = load_state(tree)
    if state.get("signed") and signing_key is None and not args.allow_unsigned:
        raise Refused("%s was published signed; give --signing-key KEY (or --allow-unsigned to "
                      "publish it unsigned, which keyed apps refuse)" % tree)
    base = args.url or state.get("url")
    if not base:
        raise Refused("--url is needed for a new tree (http://HOST[/PREFIX] the app reaches)")
    built = {e["name"]: build_payload(e, args.source) for e in entries}
    old_prefix = parse_url(state["url"])[1] if state.get("url") else None
    signer = Signer(signing_key, tree, old_prefix) if signing_key is not None else None
    out, kept, new_state, prefix = plan(state, app_version, base, entries, built, signer)
    root = args.server_root or tree
    if re.search(r'["\\$\x00-\x1f]', root):
        raise Refused("nginx root %r: quotes, backslashes, \"$\" and control characters do not "
                      "fit in the server configurations; use --server-root" % root)
    out[NGINX_FILE] = nginx_block(root, prefix, app_version).encode()
    out[LIGHTTPD_FILE] = lighttpd_block(root, prefix, app_version).encode()
    out[APACHE_FILE] = apache_block(root, prefix, app_version, parse_url(base)[0]).encode()
    old_prefix = old_prefix if old_prefix is not None else prefix
    for path in sorted(kept):
        # A payload left as it is moves along when the URL prefix changed.
        old = old_prefix + path[len(prefix):]
        try:
            with open(os.path.join(tree, old.lstrip("/")), "rb") as f:
                data = f.read()
        except OSError:
            raise Refused("the tree lost %s; publish that file again" % old)
        if old != path:
            out[path] = data

    # Payloads first, then the replies pointing at them, then the list; old
    # payloads go last, once no reply names them.
    order = sorted(out, key=lambda k: (0 if "/dl/" in k else 1 if "/check/" in k else 2, k))
    for rel in order:
        write_file(tree, rel, out[rel])
    write_file(tree, STATE_FILE, (json.dumps(new_state, indent=1, sort_keys=True) + "\n").encode())
    keep = set(out) | kept
    removed = prune(tree, prefix, keep)
    if old_prefix != prefix:
        removed += prune(tree, old_prefix, keep)
    for name in sorted(new_state["files"]):
        rec = new_state["files"][name]
        print("%s %s%s md5 %s%s" % (name, rec["version"], " (zip)" if rec["zip"] else "", rec["md5"],
                                    " signed, sequence %d" % rec["sequence"] if rec.get("sig") else ""))
    print("tree %s: file_url http://%s%s/check/%s, %d old files removed; server configurations "
          "in %s: nginx.conf, lighttpd.conf, apache.conf"
          % (tree, parse_url(base)[0], prefix, CHECK_STEM, removed, os.path.join(tree, STATE_DIR)))


class OneLineParser(argparse.ArgumentParser):
    """Command-line errors in one line: "unknown option X" for an option it
    does not know, otherwise the problem and a pointer to --help."""

    def error(self, message):
        unknown = "unrecognized arguments: "
        first = message[len(unknown):].split()[0] if message.startswith(unknown) else None
        if first is not None and first.startswith("-"):
            print("unknown option %s" % first, file=sys.stderr)
        elif first is not None:
            print("halyard-publish: unexpected argument %s (every input is an option; see --help)"
                  % first, file=sys.stderr)
        else:
            print("halyard-publish: %s (see --help)" % message, file=sys.stderr)
        sys.exit(2)

    def parse_args(self, args=None, namespace=None):
        # Before argparse, so a mistyped option is named as such rather
        # than as a missing required one.
        argv = sys.argv[1:] if args is None else list(args)
        for a in argv:
            if a == "--":
                break
            if a.startswith("-") and a.split("=", 1)[0] not in self._option_string_actions:
                print("unknown option %s" % a.split("=", 1)[0], file=sys.stderr)
                sys.exit(2)
        return super().parse_args(argv, namespace)


# -- signing ----------------------------------------------------------------
# The statement an offer's signature covers; libhalyard builds the same bytes
# (updater/OfferSignature.h, docs/updater.md).

STATEMENT_PREFIX = b"halyard signed offer v1\x00"
SECRET_KEY_RE = re.compile(r"^[0-9a-f]{64}$")


def payload_digest(payload):
    """BLAKE2b with a 32-byte output of the payload as served."""
    return hashlib.blake2b(payload, digest_size=32).digest()


def offer_statement(app_version, name, version, sequence, size, digest):
    def text(t):
        b = t.encode("utf-8")
        if len(b) > MAX_TEXT_BYTES:
            raise Refused("%r is over %d bytes" % (t, MAX_TEXT_BYTES))
        return len(b).to_bytes(4, "big") + b
    return (STATEMENT_PREFIX + text(app_version) + text(name) + text(version) +
            sequence.to_bytes(8, "big") + size.to_bytes(8, "big") + digest)


def nacl_signing():
    try:
        import nacl.signing
    except ImportError:
        raise Refused("signing needs PyNaCl (Debian package python3-nacl)")
    return nacl.signing


def read_signing_key(path):
    try:
        st = os.stat(path)
        with open(path, "r", encoding="ascii") as f:
            text = f.read().strip()
    except (OSError, UnicodeDecodeError) as e:
        raise Refused("signing key %s: %s" % (path, getattr(e, "strerror", None) or e))
    if st.st_mode & 0o077:
        raise Refused("signing key %s is readable by others (mode %o); chmod 600 it"
                      % (path, st.st_mode & 0o777))
    if not SECRET_KEY_RE.match(text):
        raise Refused("signing key %s: expected the 64 hex digits \"keygen\" writes" % path)
    return nacl_signing().SigningKey(bytes.fromhex(text))


class Signer:
    """Signs every offer of a tree and hands out the sequence numbers: a
    name published anew gets the next number of the tree (never reused), a
    name left as it is keeps its number and is signed again (the key may
    have changed)."""

    def __init__(self, key, tree, old_prefix):
        self.key = key
        self.public_key = key.verify_key.encode().hex()
        self.tree = tree
        self.old_prefix = old_prefix

    def digest_of(self, name, rec):
        if rec.get("blake2b"):
            return bytes.fromhex(rec["blake2b"])
        # Published before digests were kept: read the payload back.
        path = os.path.join(self.tree, (self.old_prefix or "").lstrip("/"),
                            dl_path("", name, rec["version"]).lstrip("/"))
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            raise Refused("the tree lost %s; publish that file again" % path)
        if len(data) != rec["size"]:
            raise Refused("%s is not the payload the tree published; publish that file again"
                          % path)
        rec["blake2b"] = payload_digest(data).hex()
        return bytes.fromhex(rec["blake2b"])

    def sign(self, app_version, name, rec, fresh, sequence):
        if fresh or not rec.get("sequence"):
            sequence += 1
            rec["sequence"] = sequence
        statement = offer_statement(app_version, name, rec["version"], rec["sequence"],
                                    rec["size"], self.digest_of(name, rec))
        sig = self.key.sign(statement).signature
        rec["sig"] = "ed25519:%d:%s" % (rec["sequence"], sig.hex())
        return sequence


KEYGEN_USAGE = """usage: halyard-publish.py keygen --out KEY

Writes a new Ed25519 secret key to KEY (mode 0600; an existing file is
never overwritten) and prints its public key, 64 hex digits, the form the
CMake variable HALYARD_PUBLISHER_KEYS takes. Keep KEY offline and backed
up: every offer is signed with it, and an app build only accepts the keys
built into it.
"""


def keygen(argv):
    out = None
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in ("-h", "--help"):
            sys.stdout.write(KEYGEN_USAGE)
            return 0
        if a == "--out" and i + 1 < len(argv):
            out = argv[i + 1]
            i += 2
            continue
        if a.startswith("--out="):
            out = a[len("--out="):]
            i += 1
            continue
        if a == "--out":
            print("halyard-publish: --out wants a file name", file=sys.stderr)
            return 2
        print("unknown option %s" % a, file=sys.stderr)
        return 2
    if not out:
        print("halyard-publish: keygen needs --out KEY, the file to write the secret key to",
              file=sys.stderr)
        return 2
    try:
        signing = nacl_signing()
    except Refused as e:
        print("halyard-publish: %s" % e, file=sys.stderr)
        return 1
    key = signing.SigningKey.generate()
    try:
        fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    except FileExistsError:
        print("halyard-publish: %s exists; not overwritten (give a new file)" % out, file=sys.stderr)
        return 1
    except OSError as e:
        print("halyard-publish: cannot create %s: %s" % (out, e.strerror), file=sys.stderr)
        return 1
    with os.fdopen(fd, "w") as f:
        f.write(bytes(key).hex() + "\n")
        f.flush()
        os.fsync(f.fileno())
    print(key.verify_key.encode().hex())
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] == ["keygen"]:
        return keygen(argv[1:])
    ap = OneLineParser(allow_abbrev=False, description=__doc__.splitlines()[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog=__doc__.split("\n", 2)[2])
    ap.add_argument("--manifest", required=True, help="manifest (JSON)")
    ap.add_argument("--from", dest="source", required=True, help="folder of the libraries")
    ap.add_argument("--tree", required=True, help="tree to write or update")
    ap.add_argument("--url", help="http://HOST[/PREFIX] where the tree is served "
                    "(remembered by the tree)")
    ap.add_argument("--server-root", "--nginx-root", dest="server_root",
                    help="tree's path on the web server, written into the server "
                    "configurations (default: --tree)")
    ap.add_argument("--signing-key", help="secret key (from \"keygen\") to sign every offer with")
    ap.add_argument("--allow-unsigned", action="store_true",
                    help="republish a tree that was published signed without signatures")
    args = ap.parse_args(argv)
    try:
        publish(args)
    except Refused as e:
        print("halyard-publish: %s; nothing written" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("halyard-publish: cannot write %s: %s (the tree may be partly updated; "
              "run again)" % (e.filename, e.strerror), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
