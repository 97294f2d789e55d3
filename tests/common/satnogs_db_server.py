#!/usr/bin/env python3
"""A loopback stand-in for the SatNOGS DB's telemetry API, for tests: the frame of
http_recorder.py serving pages.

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
from urllib.parse import urlsplit

from http_recorder import Answers, hang, reply, serve

with open(sys.argv[2], encoding="utf-8") as f:
    answers = Answers(sys.argv[1], json.load(f))


def handle(request):
    parts = urlsplit(request.path)
    answer = answers.take(lambda _: {
        "path": parts.path, "query": parts.query,
        "headers": {k.lower(): v for k, v in request.headers.items()}})
    if answer.get("hang"):
        hang()
        return
    port = str(request.server.server_address[1])
    body = answer.get("body", "").replace("{port}", port)
    body = body.replace("{auth}", request.headers.get("Authorization", ""))
    payload = body.encode("utf-8") * int(answer.get("repeat", 1))
    headers = [(name, value.replace("{port}", port))
               for name, value in answer.get("headers", {}).items()]
    reply(request, int(answer.get("status", 200)), headers, "application/json", payload)


serve(handle, ["GET"], quiet=True)
