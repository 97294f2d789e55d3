/*
 * Connects the capture log source to its one reader, so the reader's state carries over from file
 * to file, and offers following a log everywhere but Windows.
 */
#include "sources/capture_log/capture_log_source.h"

#ifndef _WIN32
#include "sources/capture_log/capture_log_follower.h"
#endif

namespace orvanta {

ReadResult CaptureLogSource::Read(const std::string& path, FrameHandler& handler,
                                  const SourceRead& read) {
    return reader_.ReadCaptureLog(path, handler, read.options);
}

#ifdef _WIN32
bool CaptureLogSource::CanFollow() const {
    return false;
}

// On Windows no follower is made: the caller gets nullptr with the reason in error, as CanFollow's
// false announces beforehand.
std::unique_ptr<FrameFollower> CaptureLogSource::MakeFollower(const std::string& path,
                                                              std::string& error) {
    error = path + ": following a capture log is not available on Windows";
    return nullptr;
}
#else
bool CaptureLogSource::CanFollow() const {
    return true;
}

std::unique_ptr<FrameFollower> CaptureLogSource::MakeFollower(const std::string& path,
                                                              std::string&) {
    // Here error is left untouched, since a follower is always made.
    return std::make_unique<CaptureLogFollower>(reader_, path);
}
#endif

std::unique_ptr<FrameSource> MakeCaptureLogSource() {
    return std::make_unique<CaptureLogSource>();
}

}  // namespace orvanta
