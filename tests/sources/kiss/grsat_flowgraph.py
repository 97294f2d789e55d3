"""What the tests of the receiving chain's KISS sinks (gr-satellites under GNU Radio) share:
the packages (a test exits 77, skipped, when they are not installed for this Python), a
flowgraph that hands frames to a sink as PDUs, the frames of a generated pass, their capture
log, and running the programs.
"""
import datetime
import os
import subprocess
import sys

SKIP = 77

try:
    import pmt
    from gnuradio import blocks, gr
    from gnuradio import pdu as gr_pdu
    from satellites.components import datasinks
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


def start_flowgraph(make_sink):
    """A running flowgraph whose PduSource feeds the sink `make_sink()` makes: the flowgraph,
    the source and the sink, which the caller keeps until the flowgraph stops. The sink is
    made after the flowgraph: a KISS file sink made before it was seen to write nothing to
    its file until the flowgraph stopped."""
    top = gr.top_block()
    source = PduSource()
    sink = make_sink()
    top.msg_connect((source, "out"), (sink, "in"))
    top.start()
    return top, source, sink


def stop_flowgraph(top):
    top.stop()
    top.wait()


def run(args):
    env = dict(os.environ, LC_ALL="C")
    done = subprocess.run(args, capture_output=True, env=env, check=False)
    if done.returncode != 0:
        sys.exit(f"{args} failed ({done.returncode}): {done.stderr.decode()}")
    return done.stdout


def pass_frames(bin_dir, scratch, count):
    """The frames of a generated pass of `count` frames."""
    hex_path = os.path.join(scratch, "pass.hex")
    run([os.path.join(bin_dir, "orvanta1_samplegen"), "--frames", str(count), "--format", "hex",
         "--output", hex_path])
    return [bytes.fromhex(line.split("|")[1]) for line in open(hex_path) if "|" in line]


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
