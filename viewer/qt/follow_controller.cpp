/*
 * Runs a follow on a worker thread and shows its pieces on the window's thread. The worker
 * decodes, puts each piece in a mutex-guarded queue and posts queued calls back. Every posted call
 * carries the generation the follow started with. Anything from an older generation is ignored, so
 * a stopped follow never touches the viewer. ShowQueued joins the pieces through Join, keeps the
 * user's field and newest position, collects limit changes, and then renders once and emits the
 * signals.
 */
#include "viewer/qt/follow_controller.h"

#include <QtCore/QMetaObject>
#include <utility>

#include "core/receive_time.h"

namespace orvanta {

namespace {

constexpr std::size_t kTimeLength = 19;  // "YYYY-MM-DD HH:MM:SS"

// The receive time a record's receive line gives, as it stands there; empty without one.
std::string ReceiveTimeText(std::string_view line) {
    const auto time = ParseReceiveTime(line);
    if (!time) {
        return {};
    }
    // A fraction takes one character more than its digits, so three digits give a text of 19 + 4 =
    // 23 characters.
    const std::size_t fraction = time->fractionDigits > 0 ? time->fractionDigits + 1 : 0;
    return std::string(line.substr(0, kTimeLength + fraction));
}

}  // namespace

FollowController::FollowController(Viewer& viewer, std::function<void()> render, QObject* parent)
    : QObject(parent), viewer_(viewer), render_(std::move(render)) {}

FollowController::~FollowController() {
    Stop();
}

void FollowController::Start(const std::string& path) {
    // The path is captured by value, so the worker keeps its own copy whatever the caller does
    // with theirs.
    StartWith(path, [path](FileDecoder& decoder, const FileDecoder::FollowSettings& settings,
                           const std::function<void(DecodedFile &&)>& piece) {
        return decoder.Follow(path, settings, piece);
    });
}

void FollowController::StartWith(const std::string& path, Runner run,
                                 std::function<std::string()> state) {
    // Stop joins any earlier worker and raises the generation first, so its late pieces and
    // messages are dropped rather than mixed into this batch.
    Stop();
    viewer_.BeginOpen();
    viewer_.SetSelection({path});
    viewer_.BeginFile(path);
    path_ = path;
    state_ = std::move(state);
    arrived_ = 0;
    shownAny_ = false;
    lastTime_.clear();
    message_.clear();
    limits_.reset();
    // The tracker exists only when limits are set; Join skips limit tracking when it is null.
    if (!viewer_.limits.Empty()) {
        limits_ = std::make_unique<LimitTracker>(viewer_.limits);
    }
    stop_ = std::make_unique<FollowStop>();
    const std::uint64_t generation = ++generation_;
    FileDecoder& decoder = viewer_.Decoder();
    // The worker gets a raw pointer to the stop flag; that is sound because Stop joins the worker
    // before resetting stop_.
    worker_ = std::thread([this, generation, run = std::move(run), stop = stop_.get(), &decoder] {
        FileDecoder::FollowSettings settings;
        settings.stop = stop;
        settings.message = [this, generation](const std::string& text) {
            // Messages are posted to the window's thread and applied only if this follow is still
            // the current one.
            QMetaObject::invokeMethod(
                this,
                [this, generation, text] {
                    if (generation == generation_) {
                        message_ = text;
                        SetStatus();
                        render_();
                    }
                },
                Qt::QueuedConnection);
        };
        const ReadResult result = run(decoder, settings, [this, generation](DecodedFile&& piece) {
            Queue(std::move(piece), generation);
        });
        // A failed read ends the worker, and its error replaces the status line.
        if (!result.ok) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, error = result.error] {
                    if (generation == generation_) {
                        viewer_.State().statusLine = error;
                        render_();
                    }
                },
                Qt::QueuedConnection);
        }
    });
    // The status is shown at once, with zero records arrived.
    SetStatus();
    render_();
}

void FollowController::Stop() {
    // The generation rises even with no worker, so calls already posted by a finished worker are
    // ignored.
    ++generation_;
    if (!worker_.joinable()) {
        return;
    }
    // The queue is cleared only after the join, so no piece can be pushed after the clear.
    stop_->Request();
    worker_.join();
    stop_.reset();
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

void FollowController::Queue(DecodedFile&& piece, std::uint64_t generation) {
    bool first = false;
    {
        std::lock_guard lock(queueMutex_);
        // Only a piece that finds the queue empty posts a call; later ones wait for it, because
        // ShowQueued takes the whole queue.
        first = queue_.empty();
        queue_.push_back(std::move(piece));
    }
    if (first) {
        QMetaObject::invokeMethod(
            this, [this, generation] { ShowQueued(generation); }, Qt::QueuedConnection);
    }
}

void FollowController::ShowQueued(std::uint64_t generation) {
    if (generation != generation_) {
        return;  // an ended follow's: its pieces were dropped, a newer follow's are not its own
    }
    std::deque<DecodedFile> pieces;
    {
        std::lock_guard lock(queueMutex_);
        pieces.swap(queue_);
    }
    if (pieces.empty()) {
        return;
    }
    const Navigator& nav = viewer_.State().navigator;
    // Read before joining, because the pieces raise the navigator's maximum.
    const bool onNewest = nav.enabled && nav.position == nav.maximum;
    const int slot = viewer_.selectedSlot;
    for (DecodedFile& piece : pieces) {
        // When the viewer refuses a piece, the rest of the batch is dropped and neither signal is
        // emitted.
        if (!Join(std::move(piece))) {
            render_();
            return;
        }
    }
    // The refresh after loading selects the default field: the user's choice stays. The first
    // records shown are loaded like File > Open: the field and place before them were not
    // chosen for this log.
    if (shownAny_ && slot != viewer_.selectedSlot) {
        viewer_.SelectField(slot);
    }
    if (shownAny_ && onNewest) {
        viewer_.MoveTo(viewer_.State().navigator.maximum);
    }
    shownAny_ = true;
    // The last change of a field's limits is the status line's message until the next.
    std::vector<std::string> changes;
    changes.swap(limitChanges_);
    if (!changes.empty()) {
        message_ = changes.back();
    }
    SetStatus();
    render_();
    if (!changes.empty()) {
        emit LimitsChanged(QString::fromStdString(changes.back()),
                           static_cast<int>(changes.size()));
    }
    emit PieceShown();
}

bool FollowController::Join(DecodedFile&& piece) {
    const TelemetryProfile& profile = viewer_.Profile();
    // Counted before the piece is moved into the viewer.
    const std::int64_t records = RecordCount(piece.tables);
    if (profile.ExportTable() < piece.tables.size()) {
        const RecordTable& table = piece.tables[profile.ExportTable()];
        if (table.Count() > 0) {
            // Each piece's time overwrites the previous one, so lastTime_ follows the newest piece
            // that has the export table.
            lastTime_ = ReceiveTimeText(table.RxTimeLine(table.Count()));
        }
    }
    // Records the log held at the start come in pieces that are not marked as arrived, and they do
    // not count.
    if (piece.arrived) {
        arrived_ += records;
    }
    if (limits_ != nullptr) {
        const char separator = viewer_.State().decimalSeparator;
        limits_->StepTables(piece.tables, [&](const LimitChange& change, std::string_view rxLine) {
            limitChanges_.push_back(LimitChangeText(viewer_.limits, change, rxLine, separator));
        });
    }
    return viewer_.FinishFile(std::move(piece));
}

void FollowController::RefreshStatus() {
    if (Following()) {
        SetStatus();
        render_();
    }
}

void FollowController::SetStatus() {
    // With no state function, no records and no message, the line reads "<path>: followed; 0
    // records arrived".
    std::string status = path_ + ": " + (state_ ? state_() : std::string("followed")) + "; " +
                         std::to_string(arrived_) + (arrived_ == 1 ? " record" : " records") +
                         " arrived";
    if (arrived_ > 0) {
        status += lastTime_.empty() ? ", the last without a receive time"
                                    : ", the last received " + lastTime_;
    }
    if (!message_.empty()) {
        status += " (" + message_ + ")";
    }
    viewer_.State().statusLine = std::move(status);
}

}  // namespace orvanta
