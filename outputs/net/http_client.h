// A small HTTP client on libcurl for the exports to servers and the downloads from them: one
// request at a time, with a timeout, an optional gzip-compressed body, and the server's answer
// or the transport error. Retrying is the caller's business.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

struct HttpRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // sent with POST
    bool gzipBody = false;             // compress the body (Content-Encoding: gzip)
    long timeoutSeconds = 10;          // for the whole request
    long connectTimeoutSeconds = 5;
    // Asked about once a second while the request runs: true gives it up (an error answer).
    std::function<bool()> cancel;
    // The most of the server's text kept. A POST keeps the first this many bytes and drops
    // the rest; a GET gives up a longer answer (HttpResponse::tooLarge).
    std::size_t bodyLimit = 64 * 1024;
};

struct HttpResponse {
    bool answered = false;  // a status line came back
    long status = 0;
    std::string body;   // the server's text (at most 64 KiB of it)
    std::string error;  // why no answer came (connection refused, timeout, ...)
    // The server's Retry-After (seconds, or a date made into the seconds until then), when
    // it sent one.
    std::optional<std::chrono::seconds> retryAfter;
    std::string location;   // the Location of a redirect (which is not followed)
    std::string link;       // the Link header (pages of a list), when the server sent one
    bool tooLarge = false;  // a GET's answer went beyond HttpRequest::bodyLimit

    bool Redirect() const { return answered && status >= 300 && status < 400; }

    bool Success() const { return answered && status >= 200 && status < 300; }
    // Worth sending again later: no answer, or a server error (5xx) or 429. (A redirect is
    // neither a success nor worth sending again: the URL needs correcting.)
    bool Retryable() const { return !answered || status >= 500 || status == 429; }
};

class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse Post(const HttpRequest& request);
    HttpResponse Get(const HttpRequest& request);

  private:
    HttpResponse Perform(const HttpRequest& request, bool post);
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// Why HTTP requests cannot be made here (libcurl missing), or empty when they can. A client
// made regardless throws std::runtime_error with this text.
std::string HttpLibraryProblem();

// The gzip stream of `data`.
std::string Gzip(std::string_view data);

// The target of the link with rel="next" in a Link header ("<url>; rel=\"next\", ..."), or
// empty when there is none.
std::string NextLink(std::string_view link);

// A URL as messages show it: scheme, host, port and path, without a user, password, query
// or fragment.
std::string ShownUrl(std::string_view url);
// The parts of a URL that may be secret, for ShownAnswer: its user and password (also as
// basic authentication sends them) and its query.
std::vector<std::string> UrlSecrets(std::string_view url);
// A server's text as it may be printed: every secret in it (a token, the parts of UrlSecrets)
// replaced by "***", and then as ShownText makes it (control characters escaped, cut to a
// line's length).
std::string ShownAnswer(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace orvanta
