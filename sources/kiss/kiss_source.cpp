#include "sources/kiss/kiss_source.h"

#include <memory>

#include "core/input_head.h"
#include "sources/kiss/kiss_decoder.h"

namespace orvanta {

bool KissSource::Recognises(const std::string& path) const {
    return RecognisesHead(RegularFileHead(path, 1));
}

bool KissSource::RecognisesHead(std::string_view head) const {
    return !head.empty() && static_cast<std::uint8_t>(head.front()) == kKissFend;
}

ReadResult KissSource::Read(const std::string& path, FrameHandler& handler,
                            const SourceRead& read) {
    KissDecoder decoder;
    ReadResult result =
        ReadInputBytes(path, "a KISS file", read.options, [&](const char* data, std::size_t size) {
            decoder.Feed(reinterpret_cast<const std::uint8_t*>(data), size, handler);
        });
    decoder.Finish();
    const KissCounts& counts = decoder.Counts();
    result.lastLine = result.bytes == 0 ? -1 : counts.frames;
    result.debugText = ReadDebugText(result.bytes, static_cast<std::uint64_t>(counts.frames));
    result.skipped = counts.SkippedText();
    return result;
}

std::unique_ptr<FrameSource> MakeKissSource() {
    return std::make_unique<KissSource>();
}

}  // namespace orvanta
