#!/usr/bin/env python3
"""A plain web server on two loopback addresses for the download tests.

    redirect_server.py FILE LOG

Serves FILE as /file.mp4 on 127.0.0.1:PORT and 127.0.0.2:PORT (the same port), with two redirects:
/same answers 302 to /file.mp4 on the same host, /away answers 302 to 127.0.0.2's /file.mp4.
Prints "PORT <n>" once both listen. Every request is appended to LOG as one line:
"<host> <path> <Authorization header or ->".
"""
import http.server
import os
import sys
import threading

FILE, LOG = sys.argv[1], sys.argv[2]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        host = self.server.server_address[0]
        with lock, open(LOG, "a") as log:
            log.write("%s %s %s\n" % (host, self.path, self.headers.get("Authorization", "-")))
        if self.path == "/same":
            self.redirect("/file.mp4")
        elif self.path == "/away":
            self.redirect("http://127.0.0.2:%d/file.mp4" % self.server.server_address[1])
        elif self.path == "/file.mp4":
            size = os.path.getsize(FILE)
            self.send_response(200)
            self.send_header("Content-Type", "video/mp4")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            with open(FILE, "rb") as f:
                while True:
                    block = f.read(256 * 1024)
                    if not block:
                        break
                    self.wfile.write(block)
        else:
            self.send_error(404)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()


first = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
port = first.server_address[1]
second = http.server.ThreadingHTTPServer(("127.0.0.2", port), Handler)
for server in (first, second):
    threading.Thread(target=server.serve_forever, daemon=True).start()
print("PORT %d" % port, flush=True)
sys.stdin.read()  # runs until the test closes its input
