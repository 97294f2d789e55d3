// A live KISS TCP client (--kiss HOST:PORT, File > Connect to KISS server...): the frames a
// KISS server (a receiving chain's KISS server sink, a TNC) sends, decoded as they arrive. A
// connection that is refused or lost is tried again after 1 s, then 2, 4 ... up to 30 s; a
// connection that was made starts the wait at 1 s again. The bytes of each connection are read
// once: a frame that a lost connection cut short is dropped and counted, never joined to the
// next connection's bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/frame_source.h"
#include "sources/kiss/kiss_decoder.h"

namespace orvanta {

// Where a KISS server listens: a host name, an IPv4 address or an IPv6 address, and a port.
struct KissAddress {
    std::string host;
    std::uint16_t port = 0;
    // "HOST:PORT", an IPv6 address between brackets.
    std::string Text() const;
};

// Reads "HOST:PORT" or "[IPV6]:PORT" (port 1 to 65535); none when it is not one.
std::optional<KissAddress> ParseKissAddress(std::string_view text);

// What the client is doing, for a status line.
struct KissLinkStatus {
    enum class State { Connecting, Connected, Waiting };
    State state = State::Connecting;
    int retrySeconds = 0;     // Waiting: the wait before the next attempt
    std::int64_t frames = 0;  // data frames received so far, over every connection
    std::string reason;       // Waiting: why the last connection failed or ended
};

#ifndef _WIN32

class KissTcpFollower final : public FrameFollower {
  public:
    explicit KissTcpFollower(KissAddress address) : address_(std::move(address)) {}

    // Connects, and connects again, until options.stop is requested. Always ok; `skipped`
    // says what the connections' bytes held that gave no frame.
    ReadResult Run(FrameHandler& handler, const FollowOptions& options) override;
    // Every frame arrives while the client runs.
    bool Live() const override { return true; }
    std::chrono::system_clock::time_point Arrival() const override { return arrival_; }

    // Told of every change of the connection, on the thread that runs the client.
    std::function<void(const KissLinkStatus&)> onStatus;
    // The longest wait between attempts (30 s); shorter ones are for tests.
    std::chrono::milliseconds maxWait{30000};

    // What the connections held that gave no frame, and the frames; read after Run.
    const KissCounts& Counts() const { return counts_; }

  private:
    // One connection, from connect to its end; false when the stop came.
    bool Connect(FrameHandler& handler, const FollowOptions& options, std::string& reason);
    // `more`: the frames of the connection that runs.
    void Tell(KissLinkStatus::State state, int retrySeconds, const std::string& reason,
              std::int64_t more = 0);

    KissAddress address_;
    std::chrono::system_clock::time_point arrival_{};
    KissCounts counts_;
    std::uint64_t bytes_ = 0;
    bool connected_ = false;  // the last attempt connected
};

#endif

}  // namespace orvanta
