/*
 * Derives an output's path from the capture log's path, writes the text through AtomicFile and
 * turns each outcome into a status line; WriteOutputText is WriteOutput with a single Write call.
 */
#include "outputs/output_file.h"

#include "outputs/atomic_file.h"

namespace orvanta {

std::string OutputPathFor(std::string_view currentPath, std::string_view extension) {
    const std::size_t separator = currentPath.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    // Uses the first '.' of the file name: "logs/v1.2/pass.raw" with ".csv" gives
    // "logs/v1.2/pass.csv". A name beginning with '.' keeps only its directory, so "d/.log" gives
    // "d/.csv".
    const std::size_t dot = currentPath.find('.', nameStart);
    std::string out(currentPath.substr(0, dot));
    out.append(extension);
    return out;
}

std::string NoRecordText(std::string_view program) {
    return "no record of " + std::string(program) +
           " in the capture logs; nothing has been written";
}

OutputResult WriteOutput(const OutputRequest& request, std::string_view extension,
                         const std::function<void(TextSink&)>& write) {
    OutputResult result;
    if (request.currentPath.empty()) {
        result.status = kNoInputFile;
        return result;
    }
    // A given target is used as it stands; a path is derived from currentPath only when the target
    // is empty.
    result.path =
        request.target.empty() ? OutputPathFor(request.currentPath, extension) : request.target;
    std::string error;
    AtomicFile file;
    if (!file.Open(result.path, request.inputs, error)) {
        result.status = std::move(error);
        return result;
    }
    write(file);
    if (!file.Commit(error)) {
        result.status = std::move(error);
        return result;
    }
    // written is set only after Commit succeeds; every failure leaves it false, with the error
    // text as status.
    result.written = true;
    result.status = result.path + std::string(kWrittenSuffix);
    return result;
}

OutputResult WriteOutputText(std::string_view text, const OutputRequest& request,
                             std::string_view extension) {
    return WriteOutput(request, extension, [text](TextSink& out) { out.Write(text); });
}

}  // namespace orvanta
