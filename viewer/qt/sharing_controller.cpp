/*
 * Puts a checkable Share frames entry into the File menu before its exit entry, or onto the bar
 * when no File menu is found, and puts a status label in the bar's top-right corner. It routes the
 * viewer decoder's frames through a Gate to an uploader while sharing is on. The constructor hooks
 * the Gate into the decoder once. Turning sharing on builds and starts a FrameUploader and points
 * the Gate at it under the Gate's mutex. Turning it off clears that pointer first, so the
 * decoder's thread stops handing frames over before the uploader is stopped on a thread of its
 * own. A 500 ms timer refreshes the label from the running uploader's counts, or from the last
 * stopped one.
 */
#include "viewer/qt/sharing_controller.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include "outputs/settings/settings_file.h"
#include "outputs/sharing/share_state.h"
#include "outputs/sharing/sids_request.h"

namespace orvanta {

SharingController::SharingController(Viewer& viewer, QMenuBar* bar,
                                     std::function<void(const std::string&)> say, QObject* parent)
    : QObject(parent), viewer_(viewer), say_(std::move(say)) {
    setObjectName(QStringLiteral("SharingController"));
    QMenu* file = bar->findChild<QMenu*>(QStringLiteral("MnuFile"));
    QAction* exit = bar->findChild<QAction*>(QStringLiteral("MenuFileExit"));
    action_ = new QAction(QStringLiteral("Share frames"), bar);
    action_->setObjectName(QStringLiteral("MenuShareFrames"));
    action_->setCheckable(true);
    action_->setChecked(false);
    action_->setToolTip(
        QStringLiteral("Send every frame decoded from now on to the servers of "
                       "SIDS_URL (the SatNOGS database by default)"));
    // When the bar holds no menu named MnuFile the entry goes straight onto the bar; with no
    // MenuFileExit action, insertAction gets a null action and appends to the end of the menu.
    if (file != nullptr) {
        file->insertAction(exit, action_);
    } else {
        bar->addAction(action_);
    }
    // toggled fires for user clicks and for setChecked alike; SetSharing returns early when the
    // state already matches, and it blocks this signal while it corrects the check mark itself.
    connect(action_, &QAction::toggled, this, [this](bool on) { SetSharing(on); });

    label_ = new QLabel(bar);
    label_->setObjectName(QStringLiteral("SharingStatus"));
    label_->setContentsMargins(0, 0, 6, 0);
    bar->setCornerWidget(label_, Qt::TopRightCorner);
    // The label stays hidden until StatusText returns a line, which happens only once sharing has
    // been on.
    label_->hide();

    // The timer is started when sharing turns on and is never stopped here, so after turning off
    // the label keeps following the stopped uploader's waiting frames.
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] { ShowStatus(); });
    // The decoder reports to the gate whether sharing is on or not; the gate drops frames while it
    // holds no uploader.
    viewer_.Decoder().decodedFrames = &gate_;
    viewer_.Decoder().tellArchiveFrames = false;
}

SharingController::~SharingController() {
    // The decoder is unhooked only while it still points at this gate, so a sink set there later
    // is left alone.
    if (viewer_.Decoder().decodedFrames == &gate_) {
        viewer_.Decoder().decodedFrames = nullptr;
    }
    {
        // Clearing the pointer under the mutex waits out any OnDecodedFrame in progress, so no
        // frame reaches the uploader while it stops.
        const std::lock_guard lock(gate_.mutex);
        gate_.uploader = nullptr;
    }
    if (uploader_) {
        uploader_->Stop();
    }
    // Each turn-off started one thread; joining them here waits for those stops to end.
    for (std::thread& stopping : stopping_) {
        stopping.join();
    }
}

void SharingController::Gate::OnDecodedFrame(const FrameContext& context, std::size_t table,
                                             std::int32_t record) {
    // Runs on the decoder's thread; holding the mutex across the call keeps the uploader from
    // being cleared and stopped in the middle of a hand-over.
    const std::lock_guard lock(mutex);
    if (uploader != nullptr) {
        uploader->OnDecodedFrame(context, table, record);
    }
}

bool SharingController::Sharing() const {
    return uploader_ != nullptr;
}

void SharingController::SetSharing(bool on) {
    // Repeated calls with the same state, including the toggled signal raised by setChecked,
    // change nothing.
    if (on == Sharing()) {
        return;
    }
    if (!on) {
        {
            const std::lock_guard lock(gate_.mutex);
            gate_.uploader = nullptr;
        }
        // Stopping lets a request under way finish (within its time-out): not on the window's
        // thread. What was not sent waits in the state file. The label goes on counting it
        // until it stops, so that what it says was sent is what the servers took.
        stopped_ = std::shared_ptr<FrameUploader>(std::move(uploader_));
        // The thread shares ownership of the uploader with stopped_, so the label can keep reading
        // its counts while Stop runs.
        stopping_.emplace_back([uploader = stopped_] { uploader->Stop(); });
        ShowStatus();
        return;
    }
    // Settings are read again on every turn-on, so a changed settings file takes effect the next
    // time sharing starts.
    const Settings settings = LoadSettings(viewer_.configDir, viewer_.imagePath);
    const std::optional<SharingStation> station = SharingStationOf(settings.Station);
    // The blocker keeps the setChecked calls below from re-entering SetSharing through toggled
    // until this call returns.
    const QSignalBlocker block(action_);
    if (!station) {
        action_->setChecked(false);
        say_(MissingKeysText(MissingStationKeys(settings.Station), settings.SourcePath));
        return;
    }
    // A SIDS_URL that was set but cannot be used does not mean the default server.
    if (!settings.Station.SidsUrlProblem.empty()) {
        action_->setChecked(false);
        say_("frames are not shared: " + settings.Station.SidsUrlProblem);
        return;
    }
    auto uploader = std::make_unique<FrameUploader>(SharingStatePath(), *station, Options);
    // Messages come on the uploader's threads; the status line is the window's.
    QPointer<SharingController> self(this);
    // The controller may be destroyed before a queued message runs; the QPointer is null by then
    // and the message is dropped.
    uploader->onMessage = [self](const std::string& text) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, text] {
                if (self) {
                    self->say_(text);
                }
            },
            Qt::QueuedConnection);
    };
    std::string error;
    if (!uploader->Start(error)) {
        action_->setChecked(false);
        say_("frames cannot be shared: " + error);
        return;
    }
    // Only a started uploader is kept; after a failed start uploader_ stays empty and Sharing()
    // stays false.
    uploader_ = std::move(uploader);
    {
        const std::lock_guard lock(gate_.mutex);
        gate_.uploader = uploader_.get();
    }
    // Checks the entry also when SetSharing was called directly rather than from the menu.
    action_->setChecked(true);
    everOn_ = true;
    say_("sharing frames with " + std::to_string(station->urls.size()) +
         (station->urls.size() == 1 ? " server" : " servers") +
         "; every frame decoded from now on is sent");
    timer_.start();
    ShowStatus();
}

QString SharingController::StatusText() const {
    if (!everOn_) {
        return {};
    }
    // everOn_ is set only after a successful start, and stopped_ on every turn-off, so whenever
    // uploader_ is empty here stopped_ holds the last uploader.
    const UploaderCounts counts = uploader_ ? uploader_->Counts() : stopped_->Counts();
    // For example, after turning off with 3 sent, 1 waiting and 0 refused, this reads "Sharing
    // off: 3 sent, 1 waiting, 0 failed".
    return QStringLiteral("%1: %2 sent, %3 waiting, %4 failed")
        .arg(uploader_ ? QStringLiteral("Sharing") : QStringLiteral("Sharing off"))
        .arg(counts.sent)
        .arg(counts.waiting)
        .arg(counts.refused);
}

void SharingController::ShowStatus() {
    const QString text = StatusText();
    label_->setText(text);
    // An empty text hides the label, so nothing shows before sharing is first turned on.
    label_->setVisible(!text.isEmpty());
}

}  // namespace orvanta
