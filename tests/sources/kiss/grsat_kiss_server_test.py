#!/usr/bin/python3
"""Frames served by the receiving chain's own KISS server sink (gr-satellites under GNU Radio)
reach --kiss HOST:PORT as they are sent, and decode to the CSV bytes the same frames give from a
capture log.

Usage: grsat_kiss_server_test.py BIN_DIR. Exits 77 (skipped) when GNU Radio or gr-satellites is
not installed for this Python.
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from grsat_flowgraph import (  # noqa: E402 (skips without the packages)
    capture_log, datasinks, pass_frames, run, start_flowgraph, stop_flowgraph)

BOUND = 30  # seconds; reached only when something hangs


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(done, what):
    deadline = time.time() + BOUND
    while not done():
        if time.time() > deadline:
            sys.exit(f"timed out waiting for {what}")
        time.sleep(0.02)


def main():
    bin_dir = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        frames = pass_frames(bin_dir, scratch, 30)
        log_path = os.path.join(scratch, "pass.txt")
        with open(log_path, "w", newline="") as log:
            log.write(capture_log(frames, range(len(frames))))
        beacon = os.path.join(bin_dir, "orvanta1_beacon")
        expected = run([beacon, "--csv", "--output", "-", log_path])

        port = free_port()
        # Under GNU Radio 3.10 the sink hands its port on as a number where the TCP server
        # block wants text: given as text here.
        top, source, _sink = start_flowgraph(
            lambda: datasinks.kiss_server_sink("127.0.0.1", str(port)))
        csv_path = os.path.join(scratch, "live.csv")
        err_path = os.path.join(scratch, "live.err")
        with open(err_path, "wb") as err:
            client = subprocess.Popen(
                [beacon, "--csv", "--kiss", f"127.0.0.1:{port}", "--output", csv_path],
                stderr=err, env=dict(os.environ, LC_ALL="C"))
        try:
            wait_for(lambda: b": connected" in open(err_path, "rb").read(), "the connection")
            for frame in frames:
                source.send(frame)
            wait_for(lambda: os.path.exists(csv_path) and
                     open(csv_path, "rb").read().count(b"\n") == len(frames) + 1, "the records")
            client.send_signal(signal.SIGTERM)
            status = client.wait(BOUND)
        finally:
            if client.poll() is None:
                client.kill()
            stop_flowgraph(top)
        errors = open(err_path, "rb").read().decode()
        if status != 0:
            sys.exit(f"--kiss ended with {status}: {errors}")
        if open(csv_path, "rb").read() != expected:
            sys.exit("the CSV of the frames from the KISS server differs from the capture log's")
    print(f"{len(frames)} frames through the KISS server sink: the CSV agrees")


if __name__ == "__main__":
    main()
