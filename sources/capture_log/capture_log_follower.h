// Follows one capture log while the receiving chain writes it: the reader gets the bytes as
// they are appended, a line going through the line tests once its line feed has come. Between
// appends the follower sleeps on the system's change notification (inotify), with a slow poll
// as fallback. A log that is truncated or replaced (rotation) is read again from its start, the
// reader's state carrying on as it does from file to file; a log that disappears is waited for.
// Standard input ("-") is read until its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/arrival_stamp.h"
#include "core/follow_stop.h"
#include "core/frame_source.h"
#include "sources/capture_log/capture_log_reader.h"

namespace orvanta {

class CaptureLogFollower final : public FrameFollower {
  public:
    CaptureLogFollower(CaptureLogReader& reader, std::string path)
        : reader_(reader), path_(std::move(path)) {}

    // Reads the log as it stands, then follows it until a stop is requested, or to its end for
    // standard input. Everything that was read has gone through the reader when this returns;
    // the result is ok unless the log could not be opened or read.
    ReadResult Run(FrameHandler& handler, const FollowOptions& options) override;

    // Whether the bytes going through the reader now arrived while the log was followed: they
    // lie past the log's size when the follow began, or came after the follow had read all
    // there was (a new log after rotation, standard input that had to be waited for).
    bool Live() const override { return live_; }
    // When the bytes going through the reader now were read.
    std::chrono::system_clock::time_point Arrival() const override { return arrival_; }

  private:
    // The open log of one Run and where its reading stands.
    class Session;

    CaptureLogReader& reader_;
    std::string path_;
    bool live_ = false;
    std::chrono::system_clock::time_point arrival_{};
};

}  // namespace orvanta
