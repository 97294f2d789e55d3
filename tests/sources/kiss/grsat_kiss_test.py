#!/usr/bin/python3
"""Frames written by the receiving chain's own KISS file sink (gr-satellites under GNU Radio)
decode to the CSV bytes the same frames give from a capture log, and their JSON Lines rx_time
is the sink's timestamp to the millisecond.

Usage: grsat_kiss_test.py BIN_DIR. Exits 77 (skipped) when GNU Radio or gr-satellites is not
installed for this Python.
"""
import datetime
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from grsat_flowgraph import (  # noqa: E402 (skips without the packages)
    capture_log, datasinks, pass_frames, run, start_flowgraph, stop_flowgraph)


def write_kiss(path, frames):
    top, source, _sink = start_flowgraph(lambda: datasinks.kiss_file_sink(path))
    for frame in frames:
        source.send(frame)
        time.sleep(0.002)  # distinct milliseconds for the timestamps
    # The sink has written every frame once the file holds their last FEND.
    deadline = time.time() + 10
    while time.time() < deadline:
        if os.path.exists(path) and read_kiss(path, quiet=True)[1] == len(frames):
            break
        time.sleep(0.05)
    stop_flowgraph(top)


def read_kiss(path, quiet=False):
    """The timestamps (ms) and the count of data frames in the file, read independently."""
    data = open(path, "rb").read()
    stamps, frames = [], 0
    for raw in data.split(b"\xc0"):
        if not raw:
            continue
        body = raw.replace(b"\xdb\xdc", b"\xc0").replace(b"\xdb\xdd", b"\xdb")
        if body[0] == 0x09 and len(body) == 9:
            stamps.append(int.from_bytes(body[1:], "big"))
        elif body[0] == 0x00:
            frames += 1
    return stamps, frames


def main():
    bin_dir = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        frames = pass_frames(bin_dir, scratch, 40)
        kiss_path = os.path.join(scratch, "pass.kiss")
        write_kiss(kiss_path, frames)
        stamps, count = read_kiss(kiss_path)
        if count != len(frames) or len(stamps) != len(frames):
            sys.exit(f"the sink wrote {count} frames and {len(stamps)} timestamps "
                     f"of {len(frames)}")
        log_path = os.path.join(scratch, "pass.txt")
        with open(log_path, "w", newline="") as log:
            log.write(capture_log(frames, stamps))

        beacon = os.path.join(bin_dir, "orvanta1_beacon")
        from_kiss = run([beacon, "--csv", "--output", "-", kiss_path])
        from_log = run([beacon, "--csv", "--output", "-", log_path])
        if from_kiss != from_log or len(from_log) < 1000:
            sys.exit("the CSV of the KISS file differs from the capture log's")
        records = [json.loads(line) for line in
                   run([beacon, "--json", "--output", "-", kiss_path]).splitlines()]
        want = [(datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=ms))
                .strftime("%Y-%m-%dT%H:%M:%S.") + f"{ms % 1000:03d}Z" for ms in stamps]
        got = [record["rx_time"] for record in records]
        if got != want:
            sys.exit(f"rx_time differs: {got[:3]} against {want[:3]}")
    print(f"{len(frames)} frames through the KISS file sink: CSV and rx_time agree")


if __name__ == "__main__":
    main()
