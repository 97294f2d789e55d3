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

As a module it is the frame of other stand-in servers (satnogs_db_server.py): Answers gives
the answers in turn and logs the requests, serve() runs the server with a handler of the
server's own, reply() and hang() answer a request.
"""
import gzip
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


class Answers:
    """The answers given to the requests in turn (the last one repeats); every request taken
    is written to the log as one JSON object, made by `entry` from the answer it gets."""

    def __init__(self, log_path, answers):
        self.log_path = log_path
        self.answers = answers
        self.lock = threading.Lock()
        self.count = 0

    def take(self, entry):
        with self.lock:
            answer = self.answers[min(self.count, len(self.answers) - 1)]
            self.count += 1
            with open(self.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry(answer)) + "\n")
        return answer


def hang():
    """No answer until the client gives up."""
    time.sleep(3600)


def reply(request, status, headers, content_type, payload):
    """Answers `request` with the status, the headers (name, value) and the payload."""
    request.send_response(status)
    for name, value in headers:
        request.send_header(name, value)
    request.send_header("Content-Type", content_type)
    request.send_header("Content-Length", str(len(payload)))
    request.end_headers()
    try:
        request.wfile.write(payload)
    except (BrokenPipeError, ConnectionResetError):
        pass  # a client that gave up (a timeout, a page too large)


def serve(handle, methods, port=0, quiet=False):
    """Serves on 127.0.0.1 (`port`, 0 for any free one) until killed, printing the port on the
    first line: `handle(request)` answers every request of the `methods` ("GET", "POST").
    `quiet`: a client that goes away mid-request is no failure to report."""

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

    for method in methods:
        setattr(Handler, "do_" + method, lambda request: handle(request))

    class Server(ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            if not quiet:
                super().handle_error(request, client_address)

    server = Server(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


def main():
    args = sys.argv[1:]
    port = 0
    if args and args[0].startswith("--port="):
        port = int(args.pop(0)[len("--port="):])
    answers = Answers(args[0], args[1:] or ["204"])

    def handle(request):
        length = int(request.headers.get("Content-Length", "0"))
        body = request.rfile.read(length)
        if request.headers.get("Content-Encoding") == "gzip":
            body = gzip.decompress(body)
        parts = urlsplit(request.path)
        answer = answers.take(lambda answer: {
            "method": "POST", "path": parts.path, "query": parts.query,
            "headers": {k.lower(): v for k, v in request.headers.items()},
            "body": body.decode("latin-1"), "answer": answer, "time": time.time()})
        if answer == "hang":
            hang()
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
            payload = json.dumps(dict(request.headers.items())).encode()
        reply(request, int(status), headers, "text/plain", payload)

    serve(handle, ["POST"], port)


if __name__ == "__main__":
    main()
