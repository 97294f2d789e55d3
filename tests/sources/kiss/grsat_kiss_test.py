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
import subprocess
import sys
import tempfile
import time

SKIP = 77

try:
    import pmt
    from gnuradio import blocks, gr
    from gnuradio import pdu as gr_pdu
    from satellites.components.datasinks import kiss_file_sink
except ImportError as error:
    print(f"skipped: GNU Radio or gr-satellites is not installed ({error})")
    sys.exit(SKIP)

# gr-satellites 4.4 looks for these where GNU Radio 3.9 had them; 3.10 moved them.
if not hasattr(blocks, "byte_t"):
    blocks.byte_t = gr.types.byte_t
if not hasattr(blocks, "pdu_to_tagged_stream"):
    blocks.pdu_to_tagged_stream = gr_pdu.pdu_to_tagged_stream


class PduSource(gr.basic_block):
    """Hands the frames it is given on as PDUs."""

    def __init__(self):
        gr.basic_block.__init__(self, name="pdu_source", in_sig=None, out_sig=None)
        self.message_port_register_out(pmt.intern("out"))

    def send(self, frame):
        vector = pmt.init_u8vector(len(frame), list(frame))
        self.message_port_pub(pmt.intern("out"), pmt.cons(pmt.PMT_NIL, vector))


def write_kiss(path, frames):
    top = gr.top_block()
    source = PduSource()
    sink = kiss_file_sink(path)
    top.msg_connect((source, "out"), (sink, "in"))
    top.start()
    for frame in frames:
        source.send(frame)
        time.sleep(0.002)  # distinct milliseconds for the timestamps
    # The sink has written every frame once the file holds their last FEND.
    deadline = time.time() + 10
    while time.time() < deadline:
        if os.path.exists(path) and read_kiss(path, quiet=True)[1] == len(frames):
            break
        time.sleep(0.05)
    top.stop()
    top.wait()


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


def capture_log(frames, stamps):
    lines = []
    for frame, ms in zip(frames, stamps):
        when = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=ms)
        lines.append(when.strftime("%Y-%m-%d %H:%M:%S.") + f"{ms % 1000:03d} deframer: pdu")
        lines.append(f"pdu_length = {len(frame)}")
        lines.append("contents =")
        for offset in range(0, len(frame), 16):
            chunk = " ".join(f"{b:02x}" for b in frame[offset:offset + 16])
            lines.append(f"{offset:04x}: {chunk}")
        lines.append("*" * 40)
    return "\r\n".join(lines) + "\r\n"


def run(args):
    env = dict(os.environ, LC_ALL="C")
    done = subprocess.run(args, capture_output=True, env=env, check=False)
    if done.returncode != 0:
        sys.exit(f"{args} failed ({done.returncode}): {done.stderr.decode()}")
    return done.stdout


def main():
    bin_dir = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        hex_path = os.path.join(scratch, "pass.hex")
        run([os.path.join(bin_dir, "orvanta1_samplegen"), "--frames", "40", "--format", "hex",
             "--output", hex_path])
        frames = [bytes.fromhex(line.split("|")[1]) for line in open(hex_path) if "|" in line]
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
