/*
 * Fetches one satellite's frames from the SatNOGS DB page by page and returns them in receive-time
 * order. MakeSatnogsFetcher keeps the settings in a fetcher that builds a new Fetch for each call.
 * Run builds the first page's URL. For each page, Get performs the request and retries as needed,
 * and ReadSatnogsPage appends the page's frames. The next URL comes from the Link header or the
 * body, and the loop ends when none is left or one repeats.
 */
#include "outputs/net/satnogs_db.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include "core/receive_time.h"
#include "outputs/net/http_client.h"
#include "sources/satnogs/satnogs_page.h"

namespace orvanta {

namespace {

// "YYYY-MM-DDTHH:MM:SS[.f]Z" of a time in nanoseconds.
std::string IsoOf(std::int64_t nanoseconds) {
    // Whole seconds get no fraction digits and any other time gets all nine: 3'000'000'000 gives
    // none, 3'000'000'001 gives nine.
    const bool fraction = nanoseconds % 1'000'000'000 != 0;
    return Iso8601(ReceiveTimeAt(nanoseconds, fraction ? 9 : 0));
}

// Percent-encodes every byte except ASCII letters, digits, '-', '.' and '_', in upper-case hex:
// ':' (0x3A) splits into nibbles 3 and 10 and becomes "%3A".
std::string QueryValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '.' || c == '_') {
            out.push_back(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
            out.push_back(kHex[static_cast<unsigned char>(c) & 15]);
        }
    }
    return out;
}

// The server's reason in an answer: DRF's {"detail": "..."} or the text itself.
std::string ReasonOf(const std::string& body) {
    // Takes the first quoted text after the first ':' that follows "detail". Without that key, or
    // when a closing quote is missing, the whole body is the reason, which ShownAnswer later
    // shortens and masks.
    const std::size_t key = body.find("\"detail\"");
    if (key != std::string::npos) {
        const std::size_t open = body.find('"', body.find(':', key));
        const std::size_t close = open == std::string::npos ? open : body.find('"', open + 1);
        if (close != std::string::npos) {
            return body.substr(open + 1, close - open - 1);
        }
    }
    return body;
}

class Fetch {
  public:
    Fetch(const SatnogsDbSettings& settings, const ReadOptions& options)
        : settings_(settings), options_(options) {
        secrets_.push_back(settings.token);
        for (std::string& secret : UrlSecrets(settings.url)) {
            secrets_.push_back(std::move(secret));
        }
    }

    bool Run(const std::string& norad, const ReceiveRange& range, std::vector<SatnogsFrame>& frames,
             std::string& error) {
        // Trailing slashes are dropped so that a URL ending in "/" does not give a double slash
        // before /api.
        std::string base = settings_.url;
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        std::string url = base + "/api/telemetry/?satellite=" + norad;
        if (range.since) {
            url += "&start=" + QueryValue(IsoOf(*range.since));
        }
        if (range.until) {
            url += "&end=" + QueryValue(IsoOf(*range.until));
        }
        url += "&format=json";
        HttpClient client;
        // passedOver is summed by ReadSatnogsPage over all pages. seen holds every URL already
        // read, so a next link back to any earlier page ends the loop instead of fetching forever.
        std::size_t passedOver = 0;
        std::vector<std::string> seen;
        for (int page = 1; !url.empty(); ++page) {
            HttpResponse response;
            if (!Get(client, url, page, response, error)) {
                return false;
            }
            std::string next;
            if (!ReadSatnogsPage(response.body, frames, next, passedOver, error)) {
                error = "page " + std::to_string(page) + " of the SatNOGS DB (" + ShownUrl(url) +
                        ") cannot be read: " + ShownAnswer(error, secrets_);
                return false;
            }
            if (options_.progress) {
                options_.progress(frames.size(), 0);
            }
            seen.push_back(url);
            // The Link header's next link wins; the next link from the body is used only when the
            // header gives none.
            url = NextLink(response.link);
            if (url.empty()) {
                url = next;
            }
            // A page that leads back to one read already ends the list.
            if (std::find(seen.begin(), seen.end(), url) != seen.end()) {
                url.clear();
            }
        }
        if (passedOver > 0 && settings_.say) {
            settings_.say("SatNOGS DB: passed over " + std::to_string(passedOver) +
                          (passedOver == 1 ? " item" : " items") +
                          " without a readable frame and time");
        }
        // The DB gives the newest first: the frames go on in receive-time order.
        std::stable_sort(
            frames.begin(), frames.end(),
            [](const SatnogsFrame& a, const SatnogsFrame& b) { return a.rxUnixNs < b.rxUnixNs; });
        // Whatever the server sent, only frames in the half-open range [since, until) remain: a
        // frame at exactly until is removed, one at exactly since is kept.
        std::erase_if(frames, [&range](const SatnogsFrame& frame) {
            return (range.since && frame.rxUnixNs < *range.since) ||
                   (range.until && frame.rxUnixNs >= *range.until);
        });
        return true;
    }

  private:
    bool Cancelled() const { return options_.cancel != nullptr && options_.cancel->load(); }

    // Waits `pause`, or less when cancelled.
    bool Wait(std::chrono::seconds pause) {
        // Polls the cancel flag every 100 ms, so a cancel ends the wait within about that time; it
        // returns false when cancelled, even at the very end.
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until) {
            if (Cancelled()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return !Cancelled();
    }

    // Each call keeps its own failure clock and pause, so giveUpAfter counts from the first
    // failure of this page, not of the whole fetch.
    bool Get(HttpClient& client, const std::string& url, int page, HttpResponse& response,
             std::string& error) {
        HttpRequest request;
        request.url = url;
        request.headers = {"Accept: application/json", "Authorization: Token " + settings_.token};
        request.timeoutSeconds = settings_.timeoutSeconds;
        // The connect timeout is the request timeout capped at 10 s: 60 gives 10, and 5 gives 5.
        request.connectTimeoutSeconds = std::min<long>(settings_.timeoutSeconds, 10);
        request.bodyLimit = settings_.pageLimit;
        request.cancel = [this] { return Cancelled(); };
        const std::string shown = "SatNOGS DB (" + ShownUrl(url) + ")";
        std::optional<std::chrono::steady_clock::time_point> failingSince;
        std::chrono::seconds pause{1};
        for (;;) {
            response = client.Get(request);
            if (Cancelled()) {
                error = shown + ": cancelled";
                return false;
            }
            if (response.tooLarge) {
                // pageLimit >> 20 is the limit in whole MiB: the default 32 << 20 gives 32.
                error = "page " + std::to_string(page) + " of the " + shown + " is larger than " +
                        std::to_string(settings_.pageLimit >> 20U) + " MiB";
                return false;
            }
            if (response.Success()) {
                return true;
            }
            if (!response.Retryable()) {
                error = shown + " refused the request: HTTP " + std::to_string(response.status);
                const std::string reason = ShownAnswer(ReasonOf(response.body), secrets_);
                if (!reason.empty()) {
                    error += ": " + reason;
                }
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!failingSince) {
                failingSince = now;
            }
            const std::string why = response.answered ? "HTTP " + std::to_string(response.status)
                                                      : ShownAnswer(response.error, secrets_);
            // Checked before waiting. With giveUpAfter at 300 s, the fetch stops at the first
            // failure seen 300 s or more after this page's first failure.
            if (now - *failingSince >= settings_.giveUpAfter) {
                error = shown + ": gave up after " +
                        std::to_string(
                            std::chrono::duration_cast<std::chrono::seconds>(now - *failingSince)
                                .count()) +
                        " s of failures (the last: " + why + ")";
                return false;
            }
            // Without a Retry-After, the waits are 1, 2, 4, 8, 16, 32 and then 60 s each time,
            // because pause doubles after being copied and is capped at 60. A 429 with Retry-After
            // waits that long, at least 1 s, and leaves pause unchanged.
            std::chrono::seconds wait = pause;
            if (response.answered && response.status == 429 && response.retryAfter) {
                wait = std::max(std::chrono::seconds(1), *response.retryAfter);
            } else {
                pause = std::min(pause * 2, std::chrono::seconds(60));
            }
            if (settings_.say) {
                settings_.say(shown + ": " + why + "; trying again in " +
                              std::to_string(wait.count()) + " s");
            }
            if (!Wait(wait)) {
                error = shown + ": cancelled";
                return false;
            }
        }
    }

    const SatnogsDbSettings& settings_;
    const ReadOptions& options_;
    std::vector<std::string> secrets_;
};

}  // namespace

SatnogsFetcher MakeSatnogsFetcher(SatnogsDbSettings settings) {
    return [settings = std::move(settings)](const std::string& norad, const ReceiveRange& range,
                                            const ReadOptions& options,
                                            std::vector<SatnogsFrame>& frames, std::string& error) {
        Fetch fetch(settings, options);
        return fetch.Run(norad, range, frames, error);
    };
}

}  // namespace orvanta
