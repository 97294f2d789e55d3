// A small HTTP client on libcurl for the exports to servers: one request at a time, with a
// timeout, an optional gzip-compressed body, and the server's answer or the transport error.
// Retrying is the caller's business.
#pragma once

#include <atomic>
#include <memory>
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
    // When set and true, the request is given up within about a second (an error answer).
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
    bool answered = false;  // a status line came back
    long status = 0;
    std::string body;   // the server's text (at most 64 KiB of it)
    std::string error;  // why no answer came (connection refused, timeout, ...)

    bool Success() const { return answered && status >= 200 && status < 300; }
    // Worth sending again later: no answer, or a server error (5xx) or 429.
    bool Retryable() const { return !answered || status >= 500 || status == 429; }
};

class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse Post(const HttpRequest& request);

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// The gzip stream of `data`.
// Why HTTP requests cannot be made here (libcurl missing), or empty when they can. A client
// made regardless throws std::runtime_error with this text.
std::string HttpLibraryProblem();

std::string Gzip(std::string_view data);

}  // namespace orvanta
