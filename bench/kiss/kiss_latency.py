#!/usr/bin/env python3
"""--csv --kiss of orvanta1_beacon, measured with real processes (never part of the tests).

A KISS server on a loopback port (this script) sends FRAMES beacon frames (orvanta1_samplegen),
each after its timestamp frame, at RATE frames per second to the program, which writes its CSV
to a pipe; the time from a frame's last byte sent to its CSV line read from the pipe, median,
95th percentile and largest.                                     target: <= 50 ms median

  kiss_latency.py --bin DIR [--frames 500] [--rate 50]
"""

import argparse
import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD


def kiss_frame(command, data):
    out = bytearray([FEND, command])
    for b in data:
        out += bytes([FESC, TFEND]) if b == FEND else bytes([FESC, TFESC]) if b == FESC else bytes([b])
    out.append(FEND)
    return bytes(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--frames", type=int, default=500)
    parser.add_argument("--rate", type=float, default=50)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        hex_path = os.path.join(scratch, "pass.hex")
        subprocess.run([os.path.join(args.bin, "orvanta1_samplegen"), "--frames",
                        str(args.frames), "--format", "hex", "--output", hex_path],
                       check=True, stderr=subprocess.DEVNULL)
        frames = [bytes.fromhex(line.split("|")[1]) for line in open(hex_path) if "|" in line]

    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]
    proc = subprocess.Popen([os.path.join(args.bin, "orvanta1_beacon"), "--csv", "--kiss",
                             f"127.0.0.1:{port}"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C"))
    conn, _ = server.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    out = proc.stdout.fileno()
    buffered = b""
    lines_read = 0
    header = True

    def read_line(deadline):
        nonlocal buffered, lines_read
        while b"\n" not in buffered:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                return None
            chunk = os.read(out, 65536)
            if not chunk:
                return None
            buffered += chunk
        line, buffered = buffered.split(b"\n", 1)
        lines_read += 1
        return line

    delays = []
    start = time.monotonic()
    for i, frame in enumerate(frames):
        due = start + i / args.rate
        pause = due - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        ms = int(time.time() * 1000)
        conn.sendall(kiss_frame(9, ms.to_bytes(8, "big")) + kiss_frame(0, frame))
        sent = time.monotonic()
        if header:  # the CSV's header row comes with the first record
            if read_line(sent + 10) is None:
                sys.exit("no CSV header")
            header = False
        if read_line(sent + 10) is None:
            sys.exit(f"no CSV line for frame {i + 1}")
        delays.append(time.monotonic() - sent)
    conn.close()
    server.close()
    proc.terminate()
    proc.wait(10)
    delays.sort()
    median = statistics.median(delays) * 1000
    p95 = delays[int(0.95 * (len(delays) - 1))] * 1000
    verdict = "met" if median <= 50 else "not met"
    print(f"latency: {len(delays)} frames at {args.rate:g} per second, frame sent to CSV line read: "
          f"median {median:.1f} ms, p95 {p95:.1f} ms, max {delays[-1] * 1000:.1f} ms "
          f"(target <= 50 ms median: {verdict})")


if __name__ == "__main__":
    main()
