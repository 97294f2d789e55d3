#!/usr/bin/env python3
"""Tries the Receive time block without a radio: a Message Strobe sends one PDU (the bytes of a
hex file, or a beacon frame of the sample generator) every PERIOD_MS milliseconds through the block into a Message
Debug block, for SECONDS seconds.

    python3 try_receive_time.py [--hex FILE] [--period MS] [--seconds S] \\
        | orvanta1_beacon --csv --follow -
"""

import argparse
import os
import sys
import time

import pmt
from gnuradio import blocks, gr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import receive_time_block  # noqa: E402


# The first frame of "orvanta1_samplegen --frames 1".
SAMPLE_BEACON = (
    "01103607aaa10102441821b00400007bc70f0c17bd000001000016e77efd4dd2de00320086010300"
    "7008be30216300000000000100e107071b15093a00000003000000010000000000000000000063e1"
)


class flowgraph(gr.top_block):
    def __init__(self, data, period_ms):
        gr.top_block.__init__(self, "Receive time try-out")
        pdu = pmt.cons(pmt.PMT_NIL, pmt.init_u8vector(len(data), list(data)))
        self.strobe = blocks.message_strobe(pdu, period_ms)
        self.stamp = receive_time_block.blk()
        self.debug = blocks.message_debug()
        self.msg_connect((self.strobe, "strobe"), (self.stamp, "in"))
        self.msg_connect((self.stamp, "out"), (self.debug, "print"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hex", help="file with the PDU's bytes as hex digits")
    parser.add_argument("--period", type=int, default=500, help="milliseconds between PDUs")
    parser.add_argument("--seconds", type=float, default=5, help="how long to run")
    args = parser.parse_args()
    data = bytes.fromhex(SAMPLE_BEACON)
    if args.hex:
        with open(args.hex, encoding="ascii") as f:
            data = bytes.fromhex(f.read())
    tb = flowgraph(data, args.period)
    tb.start()
    time.sleep(args.seconds)
    tb.stop()
    tb.wait()


if __name__ == "__main__":
    main()
