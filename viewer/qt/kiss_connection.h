// File > Connect to KISS server...: the window follows a KISS server's frames as File > Follow
// follows a capture log (the follow controller's batch, refresh and navigator), and the status
// line says whether the client is connected or waits to connect again, and how many frames
// it received. File > Open, File > Follow..., another connection, Exit or closing the window
// end it.
#pragma once

#include <QtCore/QObject>
#include <functional>
#include <mutex>
#include <string>

#include "sources/kiss/kiss_tcp_follower.h"
#include "viewer/qt/follow_controller.h"

class QMenu;
class QWidget;

namespace orvanta {

class KissConnection final : public QObject {
    Q_OBJECT
  public:
    KissConnection(FollowController& follow, QObject* parent = nullptr);

    // Starts following the server (a follow of the controller that runs is ended first).
    void Start(const KissAddress& address);
    // What the client does, as the status line says it: "connected, 3 frames received".
    std::string StateText() const;

  signals:
    // The client's state changed (connected, waiting, frames received).
    void StateChanged();

  private:
    FollowController& follow_;
    mutable std::mutex mutex_;
    KissLinkStatus status_;
    std::uint64_t generation_ = 0;  // states of an earlier connection are dropped
};

// Adds File > Connect to KISS server... to `file`: the dialog, then the connection. `busy`
// says when the window is loading and takes no new input.
KissConnection* AddKissMenuItem(QMenu* file, QWidget* window, FollowController& follow,
                                std::function<bool()> busy);

}  // namespace orvanta
