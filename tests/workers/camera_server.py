#!/usr/bin/python3
"""A network camera on 127.0.0.1 for the camera client's tests.

Usage: camera_server.py ROUTES LOG

Prints the port it listens on (an ephemeral one), then serves until terminated.
ROUTES is a JSON file read anew for every request: an object from request target
(path and query, as sent) to {"status": int, "body": str, "stall": seconds}; the body's
characters are sent as Latin-1 bytes. "stall" sends the headers and the first half of
the body, then waits that many seconds before the rest; "drop": true closes the
connection without an answer. A target that is not listed
gets 404 with a short page. Every request line and its headers are appended to LOG,
one line each, with an empty line after each request.
"""
import http.server
import json
import sys
import threading
import time

ROUTES, LOG = sys.argv[1], sys.argv[2]
log_lock = threading.Lock()


class Camera(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(LOG, "a", encoding="latin-1") as log:
            log.write(self.requestline + "\n")
            for name, value in self.headers.items():
                log.write(name + ": " + value + "\n")
            log.write("\n")
        try:
            with open(ROUTES, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path, {"status": 404, "body": "<html><body>404 Not Found</body></html>"})
        if route.get("drop", False):
            self.close_connection = True
            return
        body = route.get("body", "").encode("latin-1")
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", route.get("type", "text/html"))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        stall = route.get("stall", 0)
        if stall:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(stall)
            body = body[len(body) // 2:]
        try:
            self.wfile.write(body)
        except OSError:
            pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Camera)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
