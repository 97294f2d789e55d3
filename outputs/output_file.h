// Naming and writing of the text outputs (CSV export, report): the path next to the capture
// log loaded last, the status line texts, and the refusal to overwrite a capture log.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "outputs/text_sink.h"

namespace orvanta {

inline constexpr std::string_view kNoInputFile = "no input file";
inline constexpr std::string_view kWrittenSuffix = " has been written";

// Said instead of writing an export or report when no table of the program holds a record:
// "no record of <program> in the capture logs; nothing has been written".
std::string NoRecordText(std::string_view program);

// The capture log's path cut before the first "." of its file name, then `extension`
// (".csv"); a "." in a directory name does not count. A file name without "." gets the
// extension appended. Both "/" and "\" end a directory name.
std::string OutputPathFor(std::string_view currentPath, std::string_view extension);

struct OutputRequest {
    std::string_view currentPath;         // the capture log loaded last; empty: none yet
    std::span<const std::string> inputs;  // the capture logs of the batch, never overwritten
    std::string target;                   // empty: OutputPathFor(currentPath, extension)
};

struct OutputResult {
    bool written = false;
    std::string path;    // the file written or attempted; empty when there was no input
    std::string status;  // the status line text
};

// Opens the request's target (see AtomicFile), lets `write` hand it the text piece by piece,
// and commits it; status "<path> has been written" or a message naming the path and the
// reason. An empty currentPath writes nothing and gives "no input file".
OutputResult WriteOutput(const OutputRequest& request, std::string_view extension,
                         const std::function<void(TextSink&)>& write);

// Writes `text` atomically to the request's target; status "<path> has been written" or a
// message naming the path and the reason. An empty currentPath writes nothing and gives
// "no input file".
OutputResult WriteOutputText(std::string_view text, const OutputRequest& request,
                             std::string_view extension);

}  // namespace orvanta
