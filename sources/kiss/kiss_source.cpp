/*
 * Registers KISS files as a file format, recognised by a first byte of FEND. Reading feeds each
 * chunk from ReadInputBytes into a single KissDecoder, which may carry a frame across chunks. The
 * decoder's counts then fill the read result.
 */
#include "sources/kiss/kiss_source.h"

#include <memory>

#include "core/input_head.h"
#include "sources/kiss/kiss_decoder.h"

namespace orvanta {

namespace {

bool KissHead(std::string_view head) {
    return !head.empty() && static_cast<std::uint8_t>(head.front()) == kKissFend;
}

ReadResult ReadKiss(const std::string& path, FrameHandler& handler, const SourceRead& read) {
    KissDecoder decoder;
    ReadResult result =
        ReadInputBytes(path, "a KISS file", read.options, [&](const char* data, std::size_t size) {
            decoder.Feed(reinterpret_cast<const std::uint8_t*>(data), size, handler);
        });
    // Finish must come before the counts are read, so an unclosed last frame is counted as cut
    // short.
    decoder.Finish();
    const KissCounts& counts = decoder.Counts();
    // An empty file reports -1; otherwise this is the number of data frames handed to the handler.
    result.lastLine = result.bytes == 0 ? -1 : counts.frames;
    result.debugText = ReadDebugText(result.bytes, static_cast<std::uint64_t>(counts.frames));
    result.skipped = counts.SkippedText();
    return result;
}

}  // namespace

extern const FileFormat kKissFileFormat{
    .name = "KISS Files",
    .dialogFilter = "KISS Files (*.kiss *.kss *.bin)",
    .helpLine = "KISS files (timestamp frames give the receive times), known by their first byte",
    .key = "kiss",
    .fileNoun = "KISS file",
    .headBytes = 1,
    .recognisesHead = KissHead,
    .read = ReadKiss,
};

std::unique_ptr<FrameSource> MakeKissSource() {
    return std::make_unique<KissSource>();
}

}  // namespace orvanta
