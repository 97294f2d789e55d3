// Reads capture logs with the programs' CaptureLogReader and drops every frame: the reading
// and line tests alone, without decoding or storing records. bench/run.sh times it next to
// `wc -l` and the full --summary to show where the time of a run goes.
//
//   read_only CAPTURE_LOG...
//
// Prints the number of frames (closing lines) seen.
#include <cstdint>
#include <cstdio>
#include <string>

#include "sources/capture_log/capture_log_reader.h"

namespace {

class CountFrames final : public orvanta::FrameHandler {
  public:
    void OnFrame(const orvanta::FrameContext& context) override {
        ++frames;
        bytes += static_cast<std::uint64_t>(context.PduLength);
    }
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    orvanta::CaptureLogReader reader;
    CountFrames handler;
    for (int i = 1; i < argc; ++i) {
        const orvanta::ReadResult result = reader.ReadCaptureLog(argv[i], handler);
        if (!result.ok) {
            std::fprintf(stderr, "read_only: %s\n", result.error.c_str());
            return 1;
        }
    }
    std::printf("%llu frames, %llu announced bytes\n",
                static_cast<unsigned long long>(handler.frames),
                static_cast<unsigned long long>(handler.bytes));
    return 0;
}
