// Points of line protocol to an InfluxDB server's HTTP write endpoint: in batches, gzip-
// compressed, sent again with growing waits while the server is unreachable or answers with
// a server error, and given up with the server's reason when it refuses them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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
// its JSON answer, else its text (at most one line of 200 characters).
std::string ServerReason(std::string_view body);

// Takes the text of whole lines of line protocol and sends it in batches of `batchLines`
// lines (Send sends what is left). After the first failure it takes nothing more.
class InfluxWriter final : public TextSink {
  public:
    struct Options {
        std::size_t batchLines = 5000;
        int attempts = 6;                          // of one batch, the first included
        std::chrono::milliseconds firstWait{250};  // doubled after every further failure
        long timeoutSeconds = 30;
        std::function<void(const std::string&)> message;  // the retries are said here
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

    InfluxEndpoint endpoint_;
    std::string token_;
    Options options_;
    HttpClient client_;
    std::string pending_;
    std::size_t pendingLines_ = 0;
    std::int64_t written_ = 0;
    std::string error_;
};

}  // namespace orvanta
