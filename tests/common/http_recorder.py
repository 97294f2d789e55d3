#!/usr/bin/env python3
"""A loopback HTTP server for tests: records every request and answers as told.

Usage: http_recorder.py [--port=N] LOG [ANSWER...]
  --port  the port to listen on (default: any free one)
  LOG     file that gets one JSON object per request: method, path, query, headers, body
          (gzip bodies are stored decompressed), as text decoded as Latin-1
  ANSWER  what the requests get, in turn (the last one repeats): a status code ("204",
          "503", "400:reason text"), or "hang" (no answer until the client gives up); a
          status may follow options ending in "|", separated by ";": "delay=SECONDS" (the
          answer comes that late), "echo" (the text is the request's headers as JSON), or
          "Name=value" (a header of the answer): "Retry-After=2|503", "Location=/x|301"
Prints the port it listens on (127.0.0.1) on its first line, then serves until killed.
"""
import gzip
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

args = sys.argv[1:]
port = 0
if args and args[0].startswith("--port="):
    port = int(args.pop(0)[len("--port="):])
log_path = args[0]
answers = args[1:] or ["204"]
lock = threading.Lock()
count = [0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.headers.get("Content-Encoding") == "gzip":
            body = gzip.decompress(body)
        parts = urlsplit(self.path)
        with lock:
            answer = answers[min(count[0], len(answers) - 1)]
            count[0] += 1
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps({
                    "method": "POST", "path": parts.path, "query": parts.query,
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "body": body.decode("latin-1"), "answer": answer,
                    "time": time.time()}) + "\n")
        if answer == "hang":
            time.sleep(3600)
            return
        headers = []
        echo = False
        if "|" in answer:
            options, _, answer = answer.partition("|")
            for option in options.split(";"):
                name, _, value = option.partition("=")
                if name == "delay":
                    time.sleep(float(value))
                elif name == "echo":
                    echo = True
                else:
                    headers.append((name, value))
        status, _, text = answer.partition(":")
        payload = text.encode("utf-8", "surrogateescape")
        if echo:
            payload = json.dumps(dict(self.headers.items())).encode()
        self.send_response(int(status))
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)


server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
