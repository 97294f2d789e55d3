#!/usr/bin/env python3
"""--csv --follow of orvanta1_beacon, measured with real processes (never part of the tests).

latency: a log of FRAMES beacon blocks (orvanta1_samplegen) is appended block by block at RATE
         blocks per second while the program follows it and writes to a pipe; the time from a
         block's closing line written to its CSV line read from the pipe, median and 95th
         percentile.                                  target: <= 250 ms median, <= 500 ms p95
idle:    the program follows a log nobody writes for SECONDS; its CPU time (user + system
         from /proc) over that time.                             target: <= 1 % of one core

  follow_cli.py --bin DIR [--frames 1000] [--rate 20] [--idle 60] [--only latency,idle]
"""

import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def blocks_of(text):
    """The log cut after every closing line (a run of 33 or more asterisks)."""
    pieces, start = [], 0
    for line_end in range(len(text)):
        if text[line_end] != "\n":
            continue
        line_start = text.rfind("\n", 0, line_end) + 1
        if "*" * 33 in text[line_start:line_end]:
            pieces.append(text[start:line_end + 1])
            start = line_end + 1
    return pieces, text[start:]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def latency(bin_dir, scratch, frames, rate):
    log = os.path.join(scratch, "gen.txt")
    subprocess.run([os.path.join(bin_dir, "orvanta1_samplegen"), "--frames", str(frames),
                    "--output", log], check=True, stderr=subprocess.DEVNULL)
    with open(log, newline="") as f:
        pieces, rest = blocks_of(f.read())
    live = os.path.join(scratch, "live.txt")
    open(live, "w").close()
    proc = subprocess.Popen([os.path.join(bin_dir, "orvanta1_beacon"), "--csv", "--follow",
                             "--output", "-", live], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C"))
    out = proc.stdout.fileno()
    buffered = b""

    def read_lines(deadline):
        nonlocal buffered
        got = []
        while True:
            wait = deadline - time.monotonic()
            if wait <= 0:
                return got
            ready, _, _ = select.select([out], [], [], wait)
            if not ready:
                return got
            buffered += os.read(out, 65536)
            while b"\n" in buffered:
                _, buffered = buffered.split(b"\n", 1)
                got.append(time.monotonic())
            if got:
                return got

    read_lines(time.monotonic() + 2)  # the header row
    written, seen = [], []
    fd = os.open(live, os.O_WRONLY | os.O_APPEND)
    period = 1.0 / rate
    next_write = time.monotonic()
    for piece in pieces:
        while True:
            now = time.monotonic()
            if now >= next_write:
                break
            seen += read_lines(next_write)
        os.write(fd, piece.encode("latin-1"))
        written.append(time.monotonic())
        next_write += period
    end = time.monotonic() + 5
    while len(seen) < len(written) and time.monotonic() < end:
        seen += read_lines(end)
    os.close(fd)
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    if len(seen) != len(written):
        print(f"latency: {len(written)} blocks written, {len(seen)} records read", file=sys.stderr)
        return False
    delays = sorted((s - w) * 1000 for s, w in zip(seen, written))
    median = statistics.median(delays)
    p95 = delays[int(0.95 * (len(delays) - 1))]
    print(f"latency: {len(delays)} records at {rate}/s: median {median:.1f} ms, "
          f"95th percentile {p95:.1f} ms, max {delays[-1]:.1f} ms "
          f"(targets 250 / 500 ms){'' if median <= 250 and p95 <= 500 else '  MISSED'}")
    return True


def idle(bin_dir, scratch, seconds):
    live = os.path.join(scratch, "idle.txt")
    open(live, "w").close()
    proc = subprocess.Popen([os.path.join(bin_dir, "orvanta1_beacon"), "--csv", "--follow",
                             "--output", os.path.join(scratch, "idle.csv"), live],
                            stderr=subprocess.DEVNULL)
    time.sleep(1)
    before, start = cpu_seconds(proc.pid), time.monotonic()
    time.sleep(seconds)
    used, spent = cpu_seconds(proc.pid) - before, time.monotonic() - start
    proc.send_signal(signal.SIGTERM)  # SIGINT stays ignored in a background job
    proc.wait()
    share = 100 * used / spent
    print(f"idle: {used * 1000:.0f} ms of CPU in {spent:.0f} s = {share:.3f} % of one core "
          f"(target 1 %){'' if share <= 1 else '  MISSED'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of the built programs")
    parser.add_argument("--frames", type=int, default=1000)
    parser.add_argument("--rate", type=float, default=20)
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--only", default="latency,idle")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="orvanta-follow-") as scratch:
        if "latency" in args.only:
            latency(args.bin, scratch, args.frames, args.rate)
        if "idle" in args.only:
            idle(args.bin, scratch, args.idle)


if __name__ == "__main__":
    main()
