// File > Share frames: off until the user turns it on. While it is on, every frame the window
// decodes (File > Open, File > Follow) is shared with the servers of the station's settings
// by an uploader of its own threads, so that a slow or hanging server never holds the window
// or the follow; a label at the right of the menu bar shows the frames sent, waiting and
// failed.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outputs/sharing/frame_uploader.h"
#include "viewer/viewer.h"

class QAction;
class QLabel;
class QMenuBar;

namespace orvanta {

class SharingController final : public QObject {
    Q_OBJECT
  public:
    // Adds the menu entry to the bar's File menu and the label to the bar; `say` puts a
    // message into the window's status line.
    SharingController(Viewer& viewer, QMenuBar* bar, std::function<void(const std::string&)> say,
                      QObject* parent = nullptr);
    ~SharingController() override;
    SharingController(const SharingController&) = delete;
    SharingController& operator=(const SharingController&) = delete;

    // Turns sharing on (reading the station settings again; it stays off when a key is
    // missing) or off.
    void SetSharing(bool on);
    bool Sharing() const;
    // "Sharing: 3 sent, 0 waiting, 0 failed"
    QString StatusText() const;

    // How the uploader retries and waits (the tests make it quick).
    UploaderOptions Options;

  private:
    // Told of the decoder's frames on its thread; hands them on while sharing is on.
    class Gate final : public DecodedFrameSink {
      public:
        void OnDecodedFrame(const FrameContext& context, std::size_t table,
                            std::int32_t record) override;
        std::mutex mutex;
        FrameUploader* uploader = nullptr;
    };

    void ShowStatus();

    Viewer& viewer_;
    std::function<void(const std::string&)> say_;
    Gate gate_;
    std::unique_ptr<FrameUploader> uploader_;
    std::vector<std::thread> stopping_;  // uploaders being stopped off the window's thread
    QAction* action_ = nullptr;
    QLabel* label_ = nullptr;
    QTimer timer_;
    std::shared_ptr<FrameUploader> stopped_;  // the uploader turned off last
    bool everOn_ = false;
};

}  // namespace orvanta
