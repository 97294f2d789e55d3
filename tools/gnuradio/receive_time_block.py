"""Receive time: prints the station's timestamp line before every PDU.

An Embedded Python Block for GNU Radio 3.8 to 3.10. Put it between the block that emits the
received PDUs (the deframer) and the Message Debug block, whose print_pdu port prints each
PDU:

    deframer --out--> [in] Receive time [out] --> print_pdu  Message Debug

For every PDU it writes one line "YYYY-MM-DD HH:MM:SS.mmm" (the UTC time the PDU reached it)
to standard output, then passes the PDU on unchanged. The decoders take that line as the
receive time of the frame printed after it.

In GNU Radio Companion: add a "Python Block" (Embedded Python Block), open its code and
replace it with this file. In a Python flowgraph: import this file and use blk().
"""

import ctypes
import datetime
import os

import pmt
from gnuradio import gr

# The Message Debug block prints through the C library's standard output; that buffer is
# emptied first, so the line lands between two PDU prints even when standard output is a pipe.
try:
    _libc = ctypes.CDLL(None)
except OSError:
    _libc = None


def timestamp_line(now=None):
    """The timestamp line of a moment (default: now), in UTC."""
    now = now or datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%d %H:%M:%S.") + "%03d\n" % (now.microsecond // 1000)


class blk(gr.basic_block):
    """Receive time: prints "YYYY-MM-DD HH:MM:SS.mmm" (UTC) before passing each PDU on"""

    def __init__(self):
        gr.basic_block.__init__(self, name="Receive time", in_sig=None, out_sig=None)
        self.message_port_register_in(pmt.intern("in"))
        self.message_port_register_out(pmt.intern("out"))
        self.set_msg_handler(pmt.intern("in"), self.handle_pdu)

    def handle_pdu(self, pdu):
        if _libc is not None:
            _libc.fflush(None)
        os.write(1, timestamp_line().encode("ascii"))
        self.message_port_pub(pmt.intern("out"), pdu)
