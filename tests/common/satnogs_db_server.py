#!/usr/bin/env python3
"""A loopback stand-in for the SatNOGS DB's telemetry API, for tests.

Usage: satnogs_db_server.py LOG ANSWERS
  LOG      file that gets one JSON object per request: path, query, headers
  ANSWERS  a JSON file: a list of answers given to the requests in turn (the last one
           repeats). Each is an object: "status" (default 200), "headers" (name to value),
           "body" (text), "repeat" (the body that many times), or "hang": true (no answer
           until the client gives up). "{port}" in a header or the body becomes the port,
           "{auth}" in the body the request's Authorization header.
Prints the port it listens on (127.0.0.1) on its first line, then serves until killed.
"""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

log_path, answers_path = sys.argv[1], sys.argv[2]
with open(answers_path, encoding="utf-8") as f:
    answers = json.load(f)
lock = threading.Lock()
count = [0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = urlsplit(self.path)
        with lock:
            answer = answers[min(count[0], len(answers) - 1)]
            count[0] += 1
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps({
                    "path": parts.path, "query": parts.query,
                    "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
        if answer.get("hang"):
            time.sleep(3600)
            return
        port = str(self.server.server_address[1])
        body = answer.get("body", "").replace("{port}", port)
        body = body.replace("{auth}", self.headers.get("Authorization", ""))
        payload = body.encode("utf-8") * int(answer.get("repeat", 1))
        self.send_response(int(answer.get("status", 200)))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value.replace("{port}", port))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        try:
            self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that gave up (a timeout, a page too large) is no failure here


server = Server(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
