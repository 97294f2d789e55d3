// File > Follow: one capture log loaded like File > Open, then followed while the receiving
// chain writes it. A worker thread runs the decoder's follow; every piece of new records comes
// back to the window's thread and joins the viewer's tables as the next file of a batch would,
// so counts only grow. The navigator stays on the newest record when it was there.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/follow_stop.h"
#include "viewer/viewer.h"

namespace orvanta {

class FollowController final : public QObject {
    Q_OBJECT
  public:
    // `render` pushes the viewer's state into the widgets.
    FollowController(Viewer& viewer, std::function<void()> render, QObject* parent = nullptr);
    ~FollowController() override;

    FollowController(const FollowController&) = delete;
    FollowController& operator=(const FollowController&) = delete;

    // Starts a new batch of the one log and follows it. The decoder must be idle.
    void Start(const std::string& path);
    // How a follow reads, on the worker: the decoder's follow of a log, or of a follower the
    // caller makes (a KISS connection).
    using Runner =
        std::function<ReadResult(FileDecoder& decoder, const FileDecoder::FollowSettings& settings,
                                 const std::function<void(DecodedFile&&)>& piece)>;
    // Starts a new batch named `label` read by `run`. `state`, when given, says what the
    // follow is doing in the status line in place of "followed" (called on this thread).
    void StartWith(const std::string& label, Runner run,
                   std::function<std::string()> state = nullptr);
    // Says the follow's state again in the status line.
    void RefreshStatus();
    // Ends the follow; nothing more of it reaches the viewer.
    void Stop();
    bool Following() const { return worker_.joinable(); }
    // Records that arrived while the log was followed (not those it held at the start).
    std::int64_t Arrived() const { return arrived_; }

  signals:
    // After new records are in the window.
    void PieceShown();
    // A field entered or left yellow or red (limits.ini) in the records just shown: the
    // message of the last change, and how many there were.
    void LimitsChanged(const QString& text, int changes);

  private:
    // On the worker: queues a piece; the first of a queue asks the window's thread to show
    // them, so that pieces that came while the window was busy are shown with one drawing.
    void Queue(DecodedFile&& piece, std::uint64_t generation);
    void ShowQueued(std::uint64_t generation);
    // Joins one piece to the viewer; false when the viewer refused it.
    bool Join(DecodedFile&& piece);
    void SetStatus();

    Viewer& viewer_;
    std::function<void()> render_;
    std::unique_ptr<FollowStop> stop_;
    std::thread worker_;
    std::uint64_t generation_ = 0;  // pieces of an ended follow are dropped
    std::string path_;
    std::function<std::string()> state_;
    std::int64_t arrived_ = 0;
    bool shownAny_ = false;  // records of this follow are in the window
    std::string lastTime_;
    std::string message_;  // the last message about the log
    // The fields' limits, followed over the pieces; none without limits.
    std::unique_ptr<LimitTracker> limits_;
    std::vector<std::string> limitChanges_;  // of the pieces being shown
    std::mutex queueMutex_;
    std::deque<DecodedFile> queue_;
};

}  // namespace orvanta
