/*
 * Moves decoded frames of this station from the decoder into a shared state file and from there to
 * each SIDS server. OnDecodedFrame only queues frames in memory. The recorder thread writes each
 * batch to the file in one call. One sender thread per URL takes the oldest frame waiting for its
 * server, posts it, and records the outcome. All threads share the fields under mutex_ and each
 * opens its own ShareState. Stop ends the senders first and the recorder last, so frames queued
 * before it are still written. SidsDryRun prints the same requests instead of sending them.
 */
#include "outputs/sharing/frame_uploader.h"

#include <algorithm>
#include <utility>

#include "outputs/net/http_client.h"
#include "outputs/sharing/share_state.h"

namespace orvanta {

namespace {

// The server's text on one line, shortened, with control characters escaped and the
// server URL's secret parts left out.
std::string AnswerText(const HttpResponse& response, const std::string& server) {
    // Trailing blanks and line ends are cut so that a final newline in the server's text does not
    // show up in the one-line message.
    std::string_view body = response.body;
    while (!body.empty() && (body.back() == ' ' || body.back() == '\n' || body.back() == '\r' ||
                             body.back() == '\t')) {
        body.remove_suffix(1);
    }
    return ShownAnswer(body, UrlSecrets(server));
}

// The reason given for an answer that was not a success. Without an answer it is the transport
// error. Otherwise it is "answer " and the status, then the trimmed text if there is any; for
// example, status 503 with body "busy\n" gives "answer 503 busy".
std::string Why(const HttpResponse& response, const std::string& server) {
    if (!response.answered) {
        return ShownAnswer(response.error, UrlSecrets(server));
    }
    std::string why = "answer " + std::to_string(response.status);
    const std::string text = AnswerText(response, server);
    if (!text.empty()) {
        why.append(" ").append(text);
    }
    return why;
}

}  // namespace

FrameUploader::FrameUploader(std::string statePath, SharingStation station, UploaderOptions options)
    : statePath_(std::move(statePath)), station_(std::move(station)), options_(options) {}

FrameUploader::~FrameUploader() {
    Stop();
}

// A second call after a successful one starts no more threads. The HTTP library is checked before
// anything starts, so a failed Start leaves no threads behind.
bool FrameUploader::Start(std::string& error) {
    if (started_) {
        return true;
    }
    if (error = HttpLibraryProblem(); !error.empty()) {
        return false;
    }
    // This connection is only used to check that the file opens and to show the frames left by
    // earlier runs as waiting. It closes when Start returns; each thread opens its own.
    std::unique_ptr<ShareState> state = ShareState::Open(statePath_, error);
    if (!state) {
        return false;
    }
    RefreshWaiting(*state);
    started_ = true;
    lastProgress_ = std::chrono::steady_clock::now();
    recorder_ = std::thread([this] { Record(); });
    // One sender per URL, each given its index into station_.urls; with no URLs, frames are
    // recorded but none are sent.
    for (std::size_t i = 0; i < station_.urls.size(); ++i) {
        senders_.emplace_back([this, i] { Send(i); });
    }
    return true;
}

// The lock is held only for the push, so the caller never waits on disk or network. Frames given
// before Start stay in incoming_ until the recorder runs.
void FrameUploader::OnDecodedFrame(const FrameContext& context, std::size_t, std::int32_t) {
    if (context.Origin == FrameOrigin::OtherStation) {
        return;  // another station's frame is that station's to share
    }
    std::optional<SharedFrame> frame = SharedFrameOf(context);
    if (!frame) {
        ++skipped_;
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(*frame));
    }
    wake_.notify_one();
}

void FrameUploader::Say(const std::string& text) {
    if (onMessage) {
        onMessage(text);
    }
}

// A negative count means the query failed; the last known count is kept rather than showing -1.
void FrameUploader::RefreshWaiting(ShareState& state) {
    const std::int64_t waiting = state.Waiting(station_.urls);
    if (waiting >= 0) {
        waiting_ = waiting;
    }
}

// Writes the frames that came into the state file, all that came since the last time in one
// transaction.
void FrameUploader::Record() {
    // The open error is kept for the message. Without a state every batch fails, is retried each
    // second, and is dropped with a message once stopping.
    std::string error;
    std::unique_ptr<ShareState> state = ShareState::Open(statePath_, error);
    std::unique_lock lock(mutex_);
    for (;;) {
        // On stop with frames still queued, the loop goes on and writes them first; it returns
        // only when incoming_ is empty.
        wake_.wait(lock, [this] { return stopping_ || !incoming_.empty(); });
        if (incoming_.empty()) {
            return;
        }
        std::vector<SharedFrame> frames;
        frames.swap(incoming_);
        // recording_ covers frames that have left incoming_ but are not yet in the file, so
        // WaitUntilShared does not see an empty queue in between.
        recording_ = static_cast<std::int64_t>(frames.size());
        // The disk transaction runs unlocked, so OnDecodedFrame and the senders are not held up by
        // it.
        lock.unlock();
        const std::int64_t added = state ? state->Add(frames, station_.urls) : -1;
        if (added >= 0) {
            RefreshWaiting(*state);
        } else {
            Say(statePath_ + " cannot be written (" + (state ? state->Error() : error) + "); " +
                std::to_string(frames.size()) + " frames are kept to be written again");
        }
        lock.lock();
        recording_ = 0;
        if (added < 0) {
            // The failed batch goes back in front of frames that came meanwhile, so the order of
            // arrival is kept.
            incoming_.insert(incoming_.begin(), std::make_move_iterator(frames.begin()),
                             std::make_move_iterator(frames.end()));
            if (stopping_) {
                Say(std::to_string(incoming_.size()) +
                    " frames were not written to the sharing state and are not shared");
                incoming_.clear();
                return;
            }
            // Stop cuts this pause short, and the loop then makes one last try before dropping the
            // frames.
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
            continue;
        }
        // Senders waiting for frames compare recorded_ with the value they saw; the change wakes
        // them at once instead of after lookAgain.
        ++recorded_;
        wakeSend_.notify_all();
    }
}

// One server's thread: takes the oldest frame waiting for it, sends it, and records the answer.
void FrameUploader::Send(std::size_t index) {
    const std::string& server = station_.urls[index];
    const std::string shown = ShownUrl(server);
    std::string error;
    // Without a state this server gets nothing this run; its frames stay waiting in the file.
    std::unique_ptr<ShareState> state = ShareState::Open(statePath_, error);
    if (!state) {
        Say(error);
        return;
    }
    HttpClient client;
    // A backoff of 0 means no failure since the last success. failing makes a server's trouble and
    // its recovery each announced once.
    std::chrono::milliseconds backoff{0};
    bool failing = false;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        // Take runs unlocked. The hold of holdSeconds keeps other runs from sending the same frame
        // meanwhile.
        const std::optional<WaitingFrame> taken = state->Take(server, options_.holdSeconds);
        if (!taken) {
            lock.lock();
            const std::uint64_t seen = recorded_;
            // This wakes when the recorder writes frames, on stop, or after lookAgain to pick up
            // frames that other runs left waiting.
            wakeSend_.wait_for(lock, options_.lookAgain,
                               [&] { return stopping_ || recorded_ != seen; });
            continue;
        }
        HttpRequest request;
        request.url = server;
        request.headers = {"Content-Type: application/x-www-form-urlencoded"};
        request.body = SidsFormBody(station_, taken->frame);
        request.timeoutSeconds = options_.timeoutSeconds;
        request.connectTimeoutSeconds = options_.connectTimeoutSeconds;
        // A request under way when the run ends is let finish within its own time-out: the
        // server may take the frame, which then is not sent again by a later run.
        const HttpResponse response = client.Post(request);
        bool recorded = true;
        bool progress = false;
        bool redirected = false;
        if (response.Success()) {
            recorded = state->Accepted(taken->id, server);
            ++sent_;
            progress = true;
            if (failing) {
                Say(shown + " takes frames again");
            }
            failing = false;
            backoff = std::chrono::milliseconds(0);
        } else if (response.Redirect()) {
            // The frame is not refused: it waits for a SIDS_URL that names the server itself.
            recorded = state->Release(taken->id, server);
            std::string where;
            if (!response.location.empty()) {
                where = " to " + ShownUrl(response.location);
            }
            Say(shown + ": " + Why(response, server) + " redirects" + where +
                ", which is not followed; frames are not sent to it until SIDS_URL names the "
                "server itself, and wait");
            redirected = true;
        } else if (response.Retryable()) {
            recorded = state->Release(taken->id, server);
            ++retried_;
            // The backoff goes 1 s, 2 s, 4 s and so on, doubling up to 60 s with the default
            // options. A Retry-After of 120 s is cut to 60 s and can only lengthen the pause.
            backoff = backoff.count() == 0 ? options_.firstBackoff
                                           : std::min(options_.maxBackoff, backoff * 2);
            // The server's own Retry-After, within the longest pause.
            if (response.retryAfter) {
                backoff = std::max(backoff, std::min<std::chrono::milliseconds>(
                                                *response.retryAfter, options_.maxBackoff));
            }
            if (!failing) {
                Say(shown + ": " + Why(response, server) + "; the frames wait and are tried again");
            }
            failing = true;
        } else {
            // Any answer that is not a success, a redirect or retryable refuses the frame for
            // good, and the status and text are stored with it.
            const std::string answer =
                std::to_string(response.status) + " " + AnswerText(response, server);
            recorded = state->Refused(taken->id, server, answer);
            ++refused_;
            progress = true;
            Say(shown + " refused the frame received " + taken->frame.timestamp + ": " +
                Why(response, server));
        }
        // When the change did not reach the file, the frame keeps its hold and may be sent again
        // once the hold runs out.
        if (!recorded) {
            Say(statePath_ + " cannot be written: " + state->Error());
        }
        RefreshWaiting(*state);
        lock.lock();
        // Only an accepted or refused frame counts as progress; retries and redirects do not push
        // back WaitUntilShared's give-up time.
        if (progress) {
            lastProgress_ = std::chrono::steady_clock::now();
        }
        if (redirected) {
            // The thread ends here. The released frames stay waiting in the file, and
            // WaitUntilShared leaves this server out.
            abandoned_.push_back(server);
            break;
        }
        if (failing) {
            // The lock is released while waiting, and Stop cuts the pause short.
            wakeSend_.wait_for(lock, backoff, [this] { return stopping_; });
        }
    }
}

// Polls every 50 ms. Resetting lastProgress_ makes giveUp count from this call rather than from
// the last progress before it.
bool FrameUploader::WaitUntilShared(std::chrono::milliseconds giveUp) {
    std::string error;
    std::unique_ptr<ShareState> state = ShareState::Open(statePath_, error);
    if (!state) {
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        lastProgress_ = std::chrono::steady_clock::now();
    }
    for (;;) {
        bool inMemory = false;
        std::chrono::steady_clock::time_point lastProgress;
        {
            const std::lock_guard lock(mutex_);
            inMemory = !incoming_.empty() || recording_ > 0;
            lastProgress = lastProgress_;
        }
        std::vector<std::string> servers;
        {
            const std::lock_guard lock(mutex_);
            for (const std::string& url : station_.urls) {
                if (std::find(abandoned_.begin(), abandoned_.end(), url) == abandoned_.end()) {
                    servers.push_back(url);
                }
            }
        }
        // Servers that redirect are not sent to again in this run.
        if (servers.empty()) {
            return false;
        }
        if (!inMemory && state->Waiting(servers) == 0) {
            // When the servers still in use are done, the result also counts the servers that
            // redirect. For example, with 3 frames waiting for a redirecting server the result is
            // false.
            return state->Waiting(station_.urls) == 0;
        }
        if (std::chrono::steady_clock::now() - lastProgress >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Only the first call does the work. Senders are joined before the recorder, so frames queued
// until now are still written. A FrameUploader that was never started joins nothing.
void FrameUploader::Stop() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_all();
    wakeSend_.notify_all();
    for (std::thread& sender : senders_) {
        sender.join();
    }
    if (recorder_.joinable()) {
        recorder_.join();
    }
    std::string error;
    if (started_) {
        if (std::unique_ptr<ShareState> state = ShareState::Open(statePath_, error)) {
            // The final waiting count is read from the file after every thread has ended.
            RefreshWaiting(*state);
        }
    }
}

// Each counter is read on its own, so the five are not one snapshot taken at a single instant.
UploaderCounts FrameUploader::Counts() const {
    UploaderCounts counts;
    counts.sent = sent_;
    counts.waiting = waiting_;
    counts.refused = refused_;
    counts.retried = retried_;
    counts.skipped = skipped_;
    return counts;
}

// Frames are filtered as in FrameUploader. Each frame gives one line and one counted request per
// URL, and the output is flushed after every frame so the lines show up at once.
void SidsDryRun::OnDecodedFrame(const FrameContext& context, std::size_t, std::int32_t) {
    if (context.Origin == FrameOrigin::OtherStation) {
        return;
    }
    const std::optional<SharedFrame> frame = SharedFrameOf(context);
    if (!frame) {
        ++skipped_;
        return;
    }
    const std::string body = SidsFormBody(station_, *frame);
    for (const std::string& url : station_.urls) {
        std::string line = "POST " + url + " " + body + "\n";
        std::fwrite(line.data(), 1, line.size(), out_);
        ++requests_;
    }
    std::fflush(out_);
}

}  // namespace orvanta
