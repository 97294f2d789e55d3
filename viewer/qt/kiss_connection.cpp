/*
 * Connects a KISS TCP follower to the window's follow controller and keeps the follower's latest
 * status for the status line. Start resets the stored status, takes a new generation number and
 * hands the controller a run function that builds the follower and lets the decoder drive it. The
 * follower's status callbacks write the status under the mutex and queue a refresh onto this
 * object's thread. There, only updates of the newest generation reach the controller and
 * StateChanged. StateText reads the same status under that mutex, and AddKissMenuItem ties the
 * File menu action to the dialog and Start.
 */
#include "viewer/qt/kiss_connection.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>
#include <utility>

#include "viewer/qt/kiss_dialog.h"

namespace orvanta {

namespace {

// Singular only for exactly one: 1 gives "1 frame received", while 0 or 2 give "0 frames received"
// and "2 frames received".
std::string Frames(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " frame received" : " frames received");
}

}  // namespace

KissConnection::KissConnection(FollowController& follow, QObject* parent)
    : QObject(parent), follow_(follow) {}

std::string KissConnection::StateText() const {
    std::lock_guard lock(mutex_);
    switch (status_.state) {
        case KissLinkStatus::State::Connecting:
            return "connecting, " + Frames(status_.frames);
        case KissLinkStatus::State::Connected:
            return "connected, " + Frames(status_.frames);
        case KissLinkStatus::State::Waiting:
            return "reconnecting in " + std::to_string(status_.retrySeconds) + " s (" +
                   status_.reason + "), " + Frames(status_.frames);
    }
    // Reached only for a state value outside the three named cases, which then shows as an empty
    // text.
    return {};
}

void KissConnection::Start(const KissAddress& address) {
    {
        std::lock_guard lock(mutex_);
        status_ = KissLinkStatus{};
    }
    // Each Start takes a new number. A follower from an earlier Start may still write status_, but
    // its queued refresh compares against this number and does nothing.
    const std::uint64_t generation = ++generation_;
    const auto run = [this, address, generation](FileDecoder& decoder,
                                                 const FileDecoder::FollowSettings& settings,
                                                 const std::function<void(DecodedFile &&)>& piece) {
        KissTcpFollower follower(address);
        follower.onStatus = [this, generation](const KissLinkStatus& status) {
            {
                std::lock_guard lock(mutex_);
                status_ = status;
            }
            // Queued so the controller refresh and the signal run on this object's thread, not
            // inside the follower's callback.
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == generation_) {
                        follow_.RefreshStatus();
                        emit StateChanged();
                    }
                },
                Qt::QueuedConnection);
        };
        // The status line says the state; frames without a timestamp get their arrival time.
        FileDecoder::FollowSettings own = settings;
        own.message = nullptr;
        own.stampArrival = true;
        return decoder.FollowWith(follower, address.Text(), own, piece);
    };
    // The third argument lets the controller ask this connection for its status text whenever it
    // refreshes the status line.
    follow_.StartWith(address.Text(), run, [this] { return StateText(); });
}

KissConnection* AddKissMenuItem(QMenu* file, QWidget* window, FollowController& follow,
                                std::function<bool()> busy) {
    // Parented to the window, so Qt deletes it with the window; the returned pointer lives that
    // long.
    auto* connection = new KissConnection(follow, window);
    QAction* action = file->addAction(QStringLiteral("Connect to KISS server..."));
    action->setObjectName(QStringLiteral("MenuFileKiss"));
    QObject::connect(action, &QAction::triggered, window, [=] {
        // While the window is loading, the click is ignored and no dialog opens.
        if (busy()) {
            return;
        }
        KissDialog dialog(window);
        if (dialog.exec() == QDialog::Accepted) {
            // A dialog accepted without a parsable address starts nothing.
            if (const std::optional<KissAddress> address = dialog.Address()) {
                connection->Start(*address);
            }
        }
    });
    return connection;
}

}  // namespace orvanta
