#!/usr/bin/env python3
"""A plain HTTP server for the whole-job comparison: each PUT's body goes through
sha256sum as it arrives, and the reply is the sum. Listens on 127.0.0.1 on a free
port, prints "port N" and serves until its standard input closes."""
import http.server
import subprocess
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def do_PUT(self):
        left = int(self.headers.get("Content-Length", "0"))
        summer = subprocess.Popen(["sha256sum"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        while left > 0:
            chunk = self.rfile.read(min(left, 1 << 20))
            if not chunk:
                break
            summer.stdin.write(chunk)
            left -= len(chunk)
        summer.stdin.close()
        digest = summer.stdout.read().split()[0]
        summer.wait()
        if left:
            self.send_error(400, "the body ended early")
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(digest) + 1))
        self.end_headers()
        self.wfile.write(digest + b"\n")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("port", server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
