#!/usr/bin/env python3
"""Test update server for libhalyard.

A real HTTP/1.1 server (standard library only) that answers the module's
three requests -- the file list, the per-file check and the downloads --
from a scenario file, plus a TCP listener that records statistics packets.
Every request is logged as one JSON line; every statistics packet as one
JSON line with its bytes in hex.

Scenario (JSON):
  {
    "app_version": "2.0",                    # "app_version" of the list
    "file_url": "http://127.0.0.1/check?c=1",  # where checks go
    "list_status": 200,                       # other: that status, no body
    "list_raw": "...",                        # body sent as is (garbage)
    "list_chunked": true,                     # list reply in chunked framing
    "list_fault": "drop" | "hang" | "loop" | "drip",
                                              # no list reply: the connection
                                              # is cut, kept silent for 3 s,
                                              # 302 to the list itself, or
                                              # dripped (see "drip" below)
    "drip_seconds": 25,                       # pause between the bytes of a
                                              # "drip" fault (default 25 s,
                                              # just under the module's 30 s
                                              # silence time-out)
    "stats_hang": true,                       # keep report connections open
                                              # after the packet (up to 60 s),
                                              # logging when the client closes
    "files": {
      "libfoo.so": {
        "version": "1.1",          # offered "c_so_update_ver"
        "ret": 0,                  # -1: no update
        "text": "...",             # content, or "content_file": path, or
        "sparse": 33554432,        # that many bytes deflate shrinks ~20 times
        "zeros": 8388608,          # that many zero bytes (a zip bomb, zipped)
        "zip": true,               # serve a zip archive holding the content
        "md5": "...",              # announced digest (default: the real one)
        "lower_md5": true,         # announce the real digest in lower case
        "url": "...",              # "c_so_url" (default http://<host>/dl/<name>)
        "so_name": "...",          # "c_so_name" (default the name)
        "check_raw": "...",        # check reply body sent as is
        "check_chunked": true,     # check reply with chunked framing
        "check_fault": "drip",     # check reply dripped (see "drip")
        "redirect": "http://127.0.0.2/moved/libfoo.so",  # 302 for /dl/<name>
        "fault": "drop" | "hang" | "trickle" | "404" | "loop" | "endless" |
                 "huge_length" | "drip"  # download faults
                                   # (drip: header, then one body byte every
                                   # "drip_seconds" until the client goes;
                                   # (drop: half the body, then the connection
                                   # is cut; hang: half the body, then silence
                                   # for 4 s before the close; loop: 302 to
                                   # the same URL; endless: chunks of 64 KiB
                                   # until the client goes; huge_length:
                                   # "Content-Length" of 300 MiB, then the
                                   # body)
        "serve_at": "/cdn/abc?sig=1",  # also serve the download at this path
        "chunked": true,           # download with chunked framing, no length
        "rate": 65536,             # download paced at that many bytes/s (a
                                   # slow link; the bytes go in 1/16 s steps)
      }
    }
  }
Paths: "/?..." file list; the path of "file_url" (+ "&...so_name=X...")
file check; "/dl/<name>" and "/moved/<name>" downloads.
"""

import argparse
import hashlib
import io
import json
import os
import random
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Scenario:
    def __init__(self, path):
        with open(path, "r", encoding="utf-8") as f:
            self.data = json.load(f)
        self.files = self.data.get("files", {})
        self._payloads = {}
        self._lock = threading.Lock()

    def payload(self, name):
        """Bytes served for a download of `name` (zipped when asked)."""
        with self._lock:
            if name in self._payloads:
                return self._payloads[name]
            entry = self.files[name]
            if "content_file" in entry:
                with open(entry["content_file"], "rb") as f:
                    raw = f.read()
            elif "sparse" in entry:
                # Zeros with one pseudo-random byte in every 32.
                size = entry["sparse"]
                buf = bytearray(size)
                buf[::32] = random.Random(size).randbytes(len(range(0, size, 32)))
                raw = bytes(buf)
            elif "zeros" in entry:
                raw = bytes(entry["zeros"])
            else:
                raw = entry.get("text", "").encode("utf-8")
            if entry.get("zip"):
                buf = io.BytesIO()
                with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr(name, raw)
                raw = buf.getvalue()
            self._payloads[name] = raw
            return raw


class Log:
    def __init__(self, path):
        self._path = path
        self._lock = threading.Lock()

    def write(self, record):
        if not self._path:
            return
        line = json.dumps(record, sort_keys=True)
        with self._lock:
            with open(self._path, "a", encoding="utf-8") as f:
                f.write(line + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "updateserver/1"

    def log_message(self, fmt, *args):  # quiet; requests go to the JSON log
        pass

    # -- helpers ---------------------------------------------------------

    def _send(self, status, body=b"", headers=None, chunked=False, chunk_size=0):
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if chunked:
            # One chunk (or chunks of `chunk_size`) and the end marker: the
            # module hands a check reply on with its framing, so its JSON
            # must stay in one piece.
            step = chunk_size or max(len(body), 1)
            for i in range(0, len(body), step):
                piece = body[i:i + step]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)
        self.close_connection = True

    def _drip(self, sc, body):
        """A reply whose body comes one byte every "drip_seconds": never
        silent for long, and never done."""
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        pause = float(sc.data.get("drip_seconds", 25))
        try:
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass

    def _paced(self, body, rate):
        """Writes `body` at `rate` bytes per second, in 1/16 s steps kept
        on a fixed schedule (a late step is caught up, not lost)."""
        step = max(1, rate // 16)
        start = time.monotonic()
        view = memoryview(body)
        for i in range(0, len(body), step):
            due = start + i / rate
            now = time.monotonic()
            if due > now:
                time.sleep(due - now)
            self.wfile.write(view[i:i + step])
            self.wfile.flush()

    def _host_of_request(self):
        return self.connection.getsockname()[0]

    # -- requests --------------------------------------------------------

    def do_GET(self):
        sc = self.server.scenario
        local = self.connection.getsockname()
        self.server.log.write({
            "kind": "http", "path": self.path, "host": self.headers.get("Host", ""),
            "local_addr": local[0], "local_port": local[1],
            "request_line": self.requestline,
            "headers": [[k, v] for k, v in self.headers.items()],
        })
        for name, entry in sc.files.items():
            if entry.get("serve_at") == self.path:
                return self._download(sc, name, False)
        if self.path.startswith("/?"):
            return self._file_list(sc)
        check_path = urllib.parse.urlsplit(sc.data.get("file_url", "")).path or "/check"
        if self.path.startswith(check_path) and "so_name=" in self.path:
            return self._file_check(sc)
        for prefix in ("/dl/", "/moved/"):
            if self.path.startswith(prefix):
                return self._download(sc, self.path[len(prefix):], prefix == "/dl/")
        self._send(404, b"not found")

    def _file_list(self, sc):
        fault = sc.data.get("list_fault")
        if fault == "drop":
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
            return
        if fault == "hang":
            time.sleep(3)
            self.close_connection = True
            return
        if fault == "drip":
            return self._drip(sc, b'{"app_version":"1.0","file_number":"0","files":[]}')
        if fault == "loop":
            # (The module keeps the port of the first request.)
            return self._send(302, b"", {"Location": "http://%s%s" % (
                self._host_of_request(), self.path)})
        status = sc.data.get("list_status", 200)
        if status != 200:
            return self._send(status)
        if "list_raw" in sc.data:
            return self._send(200, sc.data["list_raw"].encode("utf-8"))
        entries = []
        for name in sc.files:
            entries.append({"file_name": name, "file_size": str(len(sc.payload(name)))})
        reply = {
            "app_version": sc.data.get("app_version", "1.0"),
            "file_number": str(len(entries)),
            "file_url": sc.data.get("file_url", "http://127.0.0.1/check?c=1"),
            "files": entries,
        }
        self._send(200, json.dumps(reply).encode("utf-8"),
                   chunked=bool(sc.data.get("list_chunked")), chunk_size=40)

    def _file_check(self, sc):
        query = self.path.split("?", 1)[-1]
        params = {}
        for part in query.split("&"):
            if "=" in part:
                k, v = part.split("=", 1)
                params[k] = v
        name = params.get("so_name", "")
        entry = sc.files.get(name)
        if entry is None:
            body = {"c_so_name": name, "msg": "unknown file", "ret": -1}
            return self._send(200, b"RBOutputJson=" + json.dumps(body).encode() + b";")
        if entry.get("check_fault") == "drip":
            return self._drip(sc, b'RBOutputJson={"ret":-1};')
        if "check_raw" in entry:
            return self._send(200, entry["check_raw"].encode("utf-8"))
        payload = sc.payload(name)
        digest = hashlib.md5(payload).hexdigest().upper()
        if entry.get("lower_md5"):
            digest = digest.lower()
        digest = entry.get("md5", digest)
        host = self._host_of_request()
        ret = entry.get("ret", 0)
        if params.get("so_ver") == entry.get("version"):
            ret = -1
        # "ret" goes last: a number ends the module's walk of the object.
        body = (
            '{"c_so_name":%s,"c_so_update_ver":%s,"c_so_url":%s,"c_so_md5":%s,"msg":%s,"ret":%d}'
            % (json.dumps(entry.get("so_name", name)), json.dumps(entry.get("version", "")),
               json.dumps(entry.get("url", "http://%s/dl/%s" % (host, name))),
               json.dumps(digest), json.dumps("ok" if ret == 0 else "no update"), ret))
        self._send(200, ("RBOutputJson=%s;" % body).encode("utf-8"),
                   chunked=bool(entry.get("check_chunked")))

    def _download(self, sc, name, first_hop):
        entry = sc.files.get(name)
        if entry is None:
            return self._send(404, b"no such file")
        if first_hop and entry.get("redirect"):
            return self._send(302, b"", {"Location": entry["redirect"]})
        fault = entry.get("fault")
        if fault == "404":
            return self._send(404, b"gone")
        if fault == "loop":
            return self._send(302, b"", {"Location": "http://%s%s" % (
                self._host_of_request(), self.path)})
        if fault == "endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            piece = b"%x\r\n" % 65536 + bytes(65536) + b"\r\n"
            try:
                for _ in range(1 << 16):  # 4 GiB at most
                    self.wfile.write(piece)
            except OSError:
                pass
            return
        if fault == "huge_length":
            self.send_response(200)
            self.send_header("Content-Length", str(300 << 20))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.wfile.write(sc.payload(name))
            self.wfile.flush()
            time.sleep(1)
            return
        payload = sc.payload(name)
        self.send_response(200)
        if entry.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            # Chunks of varying sizes, so chunk boundaries fall anywhere
            # within the module's reads.
            sizes = [1, 700, 5000, 3, 4096, 65536]
            i = k = 0
            while i < len(payload):
                piece = payload[i:i + sizes[k % len(sizes)]]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                i += len(piece)
                k += 1
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if fault == "drop":
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if fault == "hang":
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            time.sleep(4)
            return
        if fault == "drip":
            self.wfile.flush()
            pause = float(sc.data.get("drip_seconds", 25))
            try:
                for i in range(len(payload)):
                    self.wfile.write(payload[i:i + 1])
                    self.wfile.flush()
                    time.sleep(pause)
            except OSError:
                pass
            return
        if entry.get("rate"):
            return self._paced(payload, int(entry["rate"]))
        if fault == "trickle":
            for i in range(0, len(payload), 512):
                self.wfile.write(payload[i:i + 512])
                self.wfile.flush()
                time.sleep(0.005)
            return
        view = memoryview(payload)
        for i in range(0, len(payload), 1 << 20):
            self.wfile.write(view[i:i + (1 << 20)])


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class StatsHandler(socketserver.BaseRequestHandler):
    """Reads one report packet (its first four bytes give its length)."""

    def handle(self):
        data = b""
        self.request.settimeout(5)
        try:
            while True:
                if len(data) >= 4:
                    total = struct.unpack(">I", data[:4])[0]
                    if len(data) >= total:
                        break
                chunk = self.request.recv(4096)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        self.server.log.write({"kind": "stats", "hex": data.hex(), "length": len(data)})
        if self.server.stats_path:
            with self.server.stats_lock:
                with open(self.server.stats_path, "a", encoding="utf-8") as f:
                    f.write(data.hex() + "\n")
        if self.server.scenario.data.get("stats_hang"):
            # Never answer; note when (if ever) the module lets go.
            start = time.monotonic()
            self.request.settimeout(60)
            try:
                while self.request.recv(4096):
                    pass
                closed = True
            except OSError:
                closed = False
            self.server.log.write({"kind": "stats_closed", "closed": closed,
                                   "after": round(time.monotonic() - start, 1)})


class StatsServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--scenario", required=True)
    ap.add_argument("--log", default="", help="JSON line per request and packet")
    ap.add_argument("--stats", default="", help="hex line per statistics packet")
    ap.add_argument("--bind", default="0.0.0.0")
    ap.add_argument("--port", type=int, default=80)
    ap.add_argument("--list-port", type=int, default=0, help="extra port for the file list")
    ap.add_argument("--stats-port", type=int, default=1863)
    ap.add_argument("--ready", default="", help="file written once listening")
    args = ap.parse_args()

    scenario = Scenario(args.scenario)
    log = Log(args.log)
    servers = []
    for port in sorted({args.port, args.list_port} - {0}):
        s = Server((args.bind, port), Handler)
        s.scenario, s.log = scenario, log
        servers.append(s)
    stats = StatsServer((args.bind, args.stats_port), StatsHandler)
    stats.log, stats.stats_path, stats.stats_lock = log, args.stats, threading.Lock()
    stats.scenario = scenario
    servers.append(stats)
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    if args.ready:
        with open(args.ready + ".tmp", "w") as f:
            f.write("%d\n" % os.getpid())
        os.replace(args.ready + ".tmp", args.ready)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
