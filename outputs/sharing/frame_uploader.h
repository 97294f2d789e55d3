// Shares decoded frames with the servers of the station's settings, off the decoding thread:
// told of every decoded frame (as the decoder's DecodedFrameSink), it records the frames to
// share in the state file and sends them, one thread per server, each frame once. A server
// that cannot be reached, times out or answers 5xx is tried again with a growing pause (or
// the pause its Retry-After asks for); a 4xx answer refuses the frame for good; a redirect
// is reported and not followed. Frames not yet accepted stay waiting in the state file for a
// later run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/telemetry_profile.h"
#include "outputs/sharing/sids_request.h"

namespace orvanta {

class ShareState;

struct UploaderOptions {
    // The pause after a failed try, doubled after each further failure up to maxBackoff.
    std::chrono::milliseconds firstBackoff{1000};
    std::chrono::milliseconds maxBackoff{60'000};
    long timeoutSeconds = 10;  // for a whole request
    long connectTimeoutSeconds = 5;
    // How long a run holds a frame it sends before another run may take it.
    std::int64_t holdSeconds = 60;
    // How often a server's thread looks for frames that other runs left waiting.
    std::chrono::milliseconds lookAgain{5000};
};

struct UploaderCounts {
    std::int64_t sent = 0;     // accepted by a server during this run
    std::int64_t waiting = 0;  // in the state file, for this run's servers
    std::int64_t refused = 0;  // refused by a server (4xx) during this run
    std::int64_t retried = 0;  // tries that failed and will be made again
    std::int64_t skipped = 0;  // decoded frames not shared (incomplete, no receive time)
};

class FrameUploader final : public DecodedFrameSink {
  public:
    FrameUploader(std::string statePath, SharingStation station, UploaderOptions options = {});
    ~FrameUploader() override;
    FrameUploader(const FrameUploader&) = delete;
    FrameUploader& operator=(const FrameUploader&) = delete;

    // Opens the state file and starts sending what waits there; false with `error` when the
    // state file cannot be opened.
    bool Start(std::string& error);
    // Takes frames to share: on any thread, never waiting for the network or the state file.
    void OnDecodedFrame(const FrameContext& context, std::size_t table,
                        std::int32_t record) override;
    // Waits until no frame waits, or until `giveUp` has passed without a server accepting or
    // refusing a frame. True when nothing waits.
    bool WaitUntilShared(std::chrono::milliseconds giveUp);
    // Records what was taken and ends the sending: no further frame is taken, and a request
    // under way is let finish within its time-out (a frame without an answer waits).
    void Stop();

    UploaderCounts Counts() const;
    const SharingStation& Station() const { return station_; }
    const std::string& StatePath() const { return statePath_; }

    // Messages about the servers (a refused frame with the server's text, a server that
    // fails or is back), called on the uploader's threads.
    std::function<void(const std::string&)> onMessage;

  private:
    void Record();
    void Send(std::size_t server);
    void Say(const std::string& text);
    void RefreshWaiting(ShareState& state);

    const std::string statePath_;
    const SharingStation station_;
    const UploaderOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the recorder: frames came, or stop
    std::condition_variable wakeSend_;  // the senders: frames recorded, or stop
    std::vector<SharedFrame> incoming_;
    std::int64_t recording_ = 0;  // frames taken from incoming_ and not yet in the file
    std::uint64_t recorded_ = 0;  // grows with every change of the waiting frames
    bool stopping_ = false;
    std::chrono::steady_clock::time_point lastProgress_;
    std::vector<std::string> abandoned_;  // servers that redirect, no longer sent to

    std::atomic<std::int64_t> sent_{0}, waiting_{0}, refused_{0}, retried_{0}, skipped_{0};
    std::thread recorder_;
    std::vector<std::thread> senders_;
    bool started_ = false;
};

// --sids-dry-run: writes each request that would be sent, one line per frame and server
// ("POST <url> <body>"), and sends nothing.
class SidsDryRun final : public DecodedFrameSink {
  public:
    SidsDryRun(SharingStation station, std::FILE* out) : station_(std::move(station)), out_(out) {}
    void OnDecodedFrame(const FrameContext& context, std::size_t table,
                        std::int32_t record) override;
    std::int64_t Requests() const { return requests_; }
    std::int64_t Skipped() const { return skipped_; }

  private:
    SharingStation station_;
    std::FILE* out_;
    std::int64_t requests_ = 0;
    std::int64_t skipped_ = 0;
};

}  // namespace orvanta
