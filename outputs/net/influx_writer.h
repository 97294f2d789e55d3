// Points of line protocol to an InfluxDB server's HTTP write endpoint: in batches, gzip-
// compressed, sent again with growing waits while the server is unreachable or answers with
// a server error, and given up with the server's reason when it refuses them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/net/http_client.h"
#include "outputs/text_sink.h"

namespace orvanta {

struct InfluxEndpoint {
    std::string url;    // the write URL with precision=ns
    std::string shown;  // scheme, host, port and path only: for messages (no password, no query)
};

// Reads the write URL the user gave, with the database or bucket in its query:
//   http[s]://HOST[:PORT][/PREFIX]/write?db=NAME[&rp=POLICY][&u=USER&p=PASSWORD]  (1.x)
//   http[s]://HOST[:PORT][/PREFIX]/api/v2/write?org=ORG&bucket=BUCKET                (2.x)
// precision=ns is added; another precision is refused (the points carry nanoseconds).
// False with `error` when the URL is none of these.
bool ParseInfluxUrl(std::string_view given, InfluxEndpoint& endpoint, std::string& error);

// The reason a server gave for refusing a request: the "error" (1.x) or "message" (2.x) of
// its JSON answer, else its text; on one line, cut short, with control characters escaped
// and each of `secrets` (the token, the URL's password and query) replaced by "***".
std::string ServerReason(std::string_view body, const std::vector<std::string>& secrets = {});

// Takes the text of whole lines of line protocol and sends it in batches of `batchLines`
// lines (Send sends what is left). After the first failure it takes nothing more.
class InfluxWriter final : public TextSink {
  public:
    struct Options {
        std::size_t batchLines = 5000;
        int attempts = 6;                          // of one batch, the first included
        std::chrono::milliseconds firstWait{250};  // doubled after every further failure
        long timeoutSeconds = 30;  // of one request; also the longest wait a Retry-After gets
        std::function<void(const std::string&)> message;  // the retries are said here
        // True once the run is to end (a follow that was told to stop): from then on the
        // points still to go get one last delivery of at most `lastDelivery`, requests and
        // waits included, and are given up after it.
        std::function<bool()> stopping;
        std::chrono::milliseconds lastDelivery{2000};
    };

    // `token`, when not empty, goes into the header "Authorization: Token ..." (and nowhere
    // else).
    InfluxWriter(InfluxEndpoint endpoint, std::string token, Options options);

    void Write(std::string_view text) override;
    // Sends the lines not yet sent; false when they (or earlier ones) could not be written.
    bool Send();

    bool Failed() const { return !error_.empty(); }
    // Why the points could not be written: names the server and its reason.
    const std::string& Error() const { return error_; }
    std::int64_t Written() const { return written_; }  // points the server took
    const InfluxEndpoint& Endpoint() const { return endpoint_; }

  private:
    bool Post();
    // Whether the last delivery after a stop has run out (the first call after the stop
    // starts it).
    bool PastLastDelivery();
    // Waits `wait`, or less when the last delivery runs out first.
    void Wait(std::chrono::milliseconds wait);

    InfluxEndpoint endpoint_;
    std::string token_;
    Options options_;
    HttpClient client_;
    std::string pending_;
    std::size_t pendingLines_ = 0;
    std::int64_t written_ = 0;
    std::string error_;
    std::vector<std::string> secrets_;  // never printed: the token, the URL's secret parts
    std::optional<std::chrono::steady_clock::time_point> stopSeen_;
};

}  // namespace orvanta
