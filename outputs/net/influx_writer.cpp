/*
 * Sends line-protocol text to an InfluxDB write endpoint in batches. ParseInfluxUrl checks the
 * given --influx-url once, and produces both the URL to post to (with precision=ns) and the form
 * that messages show. Write gathers whole-line pieces in pending_ and posts once batchLines lines
 * are waiting; Send posts what is left. Post retries Retryable answers with a doubling pause that
 * also honours Retry-After, gives up once the stopping callback has held for lastDelivery, and
 * keeps its failure in error_. Write and Send check Failed() before posting.
 */
#include "outputs/net/influx_writer.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orvanta {

namespace {

// The value of `name` in a query ("a=1&b=2"); none when absent.
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view name) {
    // Names match exactly, without percent-decoding: in "db=x&precision", "db" gives "x" and
    // "precision" gives an empty value.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// False both for an absent name and for "db=".
bool HasValue(std::string_view query, std::string_view name) {
    const std::optional<std::string_view> value = QueryValue(query, name);
    return value && !value->empty();
}

// The JSON string value after `"name":` in `body`, unescaped simply; none when absent.
std::optional<std::string> JsonText(std::string_view body, std::string_view name) {
    std::string pattern(1, '"');
    pattern.append(name).push_back('"');
    std::size_t at = body.find(pattern);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    at = body.find_first_not_of(" \t\r\n", at + pattern.size());
    if (at == std::string_view::npos || body[at] != ':') {
        return std::nullopt;
    }
    at = body.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos || body[at] != '"') {
        return std::nullopt;
    }
    std::string text;
    for (++at; at < body.size() && body[at] != '"'; ++at) {
        if (body[at] == '\\' && at + 1 < body.size()) {
            ++at;
            text.push_back(body[at] == 'n' ? ' ' : body[at]);
        } else {
            text.push_back(body[at]);
        }
    }
    return text;
}

// Examples: 1500 ms gives "1.5 s", 2050 ms gives "2.05 s" (1050 becomes "050", then "05"), and
// 3000 ms gives "3 s".
std::string Seconds(std::chrono::milliseconds wait) {
    const auto ms = wait.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') {
            fraction.pop_back();
        }
        text.append(".").append(fraction);
    }
    return text + " s";
}

}  // namespace

bool ParseInfluxUrl(std::string_view given, InfluxEndpoint& endpoint, std::string& error) {
    const std::size_t schemeEnd = given.find("://");
    const std::string_view scheme = given.substr(0, schemeEnd);
    if (schemeEnd == std::string_view::npos || (scheme != "http" && scheme != "https")) {
        error = "--influx-url needs an http:// or https:// URL";
        return false;
    }
    const std::size_t queryAt = given.find('?');
    const std::string_view beforeQuery = given.substr(0, queryAt);
    const std::string_view query =
        queryAt == std::string_view::npos ? std::string_view{} : given.substr(queryAt + 1);
    // The search starts after "://" so the scheme's own slashes do not count, and it ends before
    // the query.
    const std::size_t pathAt = beforeQuery.find('/', schemeEnd + 3);
    const std::string_view path =
        pathAt == std::string_view::npos ? std::string_view{} : beforeQuery.substr(pathAt);
    std::string_view authority = beforeQuery.substr(schemeEnd + 3, pathAt == std::string_view::npos
                                                                       ? std::string_view::npos
                                                                       : pathAt - schemeEnd - 3);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);  // user and password stay out of messages
    }
    if (authority.empty()) {
        error = "--influx-url names no server";
        return false;
    }
    // Checked before the 1.x form, because "/api/v2/write" also ends with "/write".
    if (path.ends_with("/api/v2/write")) {
        if (!HasValue(query, "bucket") || !(HasValue(query, "org") || HasValue(query, "orgID"))) {
            error = "--influx-url: the /api/v2/write URL needs org=ORG and bucket=BUCKET";
            return false;
        }
    } else if (path.ends_with("/write")) {
        if (!HasValue(query, "db")) {
            error = "--influx-url: the /write URL needs db=DATABASE";
            return false;
        }
    } else {
        error =
            "--influx-url needs the write endpoint: .../write?db=DATABASE (InfluxDB 1.x) or "
            ".../api/v2/write?org=ORG&bucket=BUCKET (2.x)";
        return false;
    }
    // A precision that is given must be ns, matching the nanosecond times of the points; without
    // one, ns is appended.
    if (const std::optional<std::string_view> precision = QueryValue(query, "precision")) {
        if (*precision != "ns") {
            error =
                "--influx-url: the points carry nanoseconds; leave precision out or give "
                "precision=ns";
            return false;
        }
        endpoint.url = std::string(given);
    } else {
        endpoint.url =
            std::string(given) + (queryAt == std::string_view::npos ? "?" : "&") + "precision=ns";
    }
    // Leaves out the user, the password and the query, which can hold secrets.
    endpoint.shown = std::string(scheme) + "://" + std::string(authority) + std::string(path);
    return true;
}

// The "error" field first, then "message", else the whole body; trailing spaces and line ends are
// cut and secrets are masked.
std::string ServerReason(std::string_view body, const std::vector<std::string>& secrets) {
    std::optional<std::string> reason = JsonText(body, "error");
    if (!reason) {
        reason = JsonText(body, "message");
    }
    std::string text = reason ? *reason : std::string(body);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return ShownAnswer(text, secrets);
}

InfluxWriter::InfluxWriter(InfluxEndpoint endpoint, std::string token, Options options)
    : endpoint_(std::move(endpoint)),
      token_(std::move(token)),
      options_(std::move(options)),
      secrets_(UrlSecrets(endpoint_.url)) {
    // Added so the token is masked when a server echoes it back.
    if (!token_.empty()) {
        secrets_.push_back(token_);
    }
}

bool InfluxWriter::PastLastDelivery() {
    // Without a stopping callback, or before it reports true, there is no deadline at all.
    if (!options_.stopping || !options_.stopping()) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first call that sees the stop records its time, so lastDelivery counts from then and not
    // from each later call.
    if (!stopSeen_) {
        stopSeen_ = now;
    }
    return now - *stopSeen_ >= options_.lastDelivery;
}

void InfluxWriter::Wait(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    // Sleeps in steps of at most 100 ms so a pause ends early once the grace time after a stop is
    // over.
    while (std::chrono::steady_clock::now() < until && !PastLastDelivery()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(100), until - std::chrono::steady_clock::now()));
    }
}

void InfluxWriter::Write(std::string_view text) {
    if (Failed()) {
        return;
    }
    // The text comes in pieces of whole lines: a batch ends at the end of a piece.
    pending_.append(text);
    // Lines are counted by their '\n', and a batch can exceed batchLines because a piece is never
    // split.
    pendingLines_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (pendingLines_ >= options_.batchLines) {
        Post();
    }
}

bool InfluxWriter::Send() {
    if (!Failed() && !pending_.empty()) {
        // Post's result is not needed here; its failure shows through Failed().
        Post();
    }
    return !Failed();
}

bool InfluxWriter::Post() {
    HttpRequest request;
    request.url = endpoint_.url;
    request.headers.push_back("Content-Type: text/plain; charset=utf-8");
    if (!token_.empty()) {
        request.headers.push_back("Authorization: Token " + token_);
    }
    request.body = std::move(pending_);
    request.gzipBody = true;
    request.timeoutSeconds = options_.timeoutSeconds;
    if (options_.stopping) {
        // Captures this; the request lives only inside this call.
        request.cancel = [this] { return PastLastDelivery(); };
    }
    const std::size_t lines = pendingLines_;
    // A moved-from string is valid but unspecified, so this makes it empty for the next batch.
    pending_.clear();
    pendingLines_ = 0;
    std::chrono::milliseconds wait = options_.firstWait;
    for (int attempt = 1;; ++attempt) {
        const HttpResponse response = client_.Post(request);
        if (response.Success()) {
            // Only a successful post counts its lines; a failed batch is not kept, since pending_
            // was already emptied.
            written_ += static_cast<std::int64_t>(lines);
            return true;
        }
        std::string reason = response.answered ? "HTTP " + std::to_string(response.status)
                                               : ShownAnswer(response.error, secrets_);
        if (response.answered) {
            const std::string said = ServerReason(response.body, secrets_);
            if (!said.empty()) {
                reason.append(": ").append(said);
            }
        }
        // Checked first: a 3xx gets its own message and is never retried.
        if (response.Redirect()) {
            error_ = endpoint_.shown + " answered with a redirect (" + reason +
                     "), which is not followed; give the write URL itself";
            return false;
        }
        if (!response.Retryable()) {
            error_ = endpoint_.shown + " refused the points (" + reason + ")";
            return false;
        }
        // Checked before the attempt count, so a stop reports the deadline rather than the number
        // of tries.
        if (PastLastDelivery()) {
            error_ = "the points could not be written to " + endpoint_.shown + " before the end (" +
                     (response.answered ? reason : "no answer in time") + ")";
            return false;
        }
        if (attempt >= options_.attempts) {
            error_ = "the points could not be written to " + endpoint_.shown + " (" + reason +
                     "; tried " + std::to_string(attempt) + " times)";
            return false;
        }
        // The server's own Retry-After, up to the time-out of a request.
        std::chrono::milliseconds pause = wait;
        if (response.retryAfter) {
            // Example: firstWait 1 s, Retry-After 30 s and timeout 10 s give a 10 s pause; a
            // Retry-After of 0 still waits 1 s.
            pause = std::max<std::chrono::milliseconds>(
                wait, std::min<std::chrono::milliseconds>(
                          *response.retryAfter, std::chrono::seconds(options_.timeoutSeconds)));
        }
        if (options_.message) {
            options_.message(endpoint_.shown + ": " + reason + "; trying again in " +
                             Seconds(pause));
        }
        Wait(pause);
        // Doubles whatever Retry-After said: 1 s, 2 s, 4 s and so on.
        wait *= 2;
    }
}

}  // namespace orvanta
