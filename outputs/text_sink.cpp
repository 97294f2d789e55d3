/*
 * StreamSink keeps the first failure's errno and ignores later writes. Finish flushes only while
 * no failure is held and turns the held code into a message.
 */
#include "outputs/text_sink.h"

#include <cerrno>
#include <system_error>

namespace orvanta {

void StreamSink::Write(std::string_view text) {
    if (errno_ != 0 || text.empty()) {
        return;
    }
    // Cleared first, so an errno left from earlier is not taken for this write's failure.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
        errno_ = errno != 0 ? errno : EIO;
    }
}

bool StreamSink::Finish(std::string& error) {
    errno = 0;
    if (errno_ == 0 && std::fflush(stream_) != 0) {
        errno_ = errno != 0 ? errno : EIO;
    }
    if (errno_ != 0) {
        error = std::generic_category().message(errno_);
        return false;
    }
    return true;
}

}  // namespace orvanta
