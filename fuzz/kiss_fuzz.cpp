// KISS byte streams of any bytes: read whole and in pieces of a size taken from the first
// byte, both readings must give the same frames, times and counts, no frame longer than the
// buffer, and every frame goes through the beacon profile.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "profiles/beacon/beacon_profile.h"
#include "sources/kiss/kiss_decoder.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Writes each frame's length, hex text and receive time (when there is one) as one line, then
// hands the frame on to the next handler if there is one; a length outside 1 to the buffer size
// aborts.
class Recorder final : public orvanta::FrameHandler {
  public:
    explicit Recorder(orvanta::FrameHandler* next) : next_(next) {}
    void OnFrame(const orvanta::FrameContext& context) override {
        if (context.PduLength <= 0 || context.PduLength > orvanta::kFrameBufferSize) {
            Fail("frame length");
        }
        text.append(std::to_string(context.PduLength)).push_back(':');
        text.append(context.FrameHexText());
        if (context.RxTime) {
            text.append(orvanta::ReceiveTimeLine(*context.RxTime));
        }
        text.push_back('\n');
        if (next_ != nullptr) {
            next_->OnFrame(context);
        }
    }
    std::string text;

  private:
    orvanta::FrameHandler* next_;
};

// Feeds the bytes in pieces of `piece` bytes, the last one possibly shorter, and calls Finish
// before the counts are taken; the result is the recorded lines followed by the skipped-bytes
// text.
std::string Read(const std::uint8_t* data, std::size_t size, std::size_t piece,
                 orvanta::FrameHandler* next, orvanta::KissCounts& counts) {
    orvanta::KissDecoder decoder;
    Recorder recorder(next);
    for (std::size_t at = 0; at < size; at += piece) {
        decoder.Feed(data + at, std::min(piece, size - at), recorder);
    }
    decoder.Finish();
    counts = decoder.Counts();
    return recorder.text + counts.SkippedText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvanta::BeaconProfile profile;
    orvanta::TableSet tables = profile.MakeTables();
    orvanta::ProfileFrameHandler handler(profile, tables, nullptr, nullptr);
    orvanta::KissCounts whole, pieces;
    // A piece of size + 1 feeds everything in one call, and only this reading goes through the
    // beacon profile.
    const std::string a = Read(data, size, size + 1, &handler, whole);
    // A first byte of 20 gives pieces of 20 % 17 + 1 = 4 bytes; an empty input uses 1.
    const std::size_t piece = size > 0 ? data[0] % 17 + 1 : 1;
    const std::string b = Read(data, size, piece, nullptr, pieces);
    if (a != b || whole.frames != pieces.frames || whole.untimed != pieces.untimed) {
        Fail("whole and piecewise readings differ");
    }
    // The profile handler must have handed on as many frames as the decoder counted.
    if (handler.Counts().handedOn != whole.frames) {
        Fail("frames handed on");
    }
    return 0;
}
