/*
 * Asks for a satellite's NORAD ID and a receive-time range, fetches its frames on a worker thread,
 * then opens them the way a file is opened. Ask shows the dialog, and an accepted result calls
 * Fetch, which starts the worker and a progress dialog. The worker posts progress updates and,
 * last, Finished back to the window's thread through queued calls. It writes fetched_, error_ and
 * ok_, and Finished reads them only after joining it. On success the SatnogsSource's fetcher is
 * swapped for one that hands back the frames already fetched, and open_ loads the "satnogs:" path.
 */
#include "viewer/qt/satnogs_download.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <cstdlib>

#include "outputs/settings/settings_file.h"
#include "viewer/file_decoder.h"
#ifdef ORVANTA_HAVE_NETWORK
#include "outputs/net/http_client.h"
#include "outputs/net/satnogs_db.h"
#endif

namespace orvanta {

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// Milliseconds to nanoseconds: 1,500 ms gives 1,500,000,000 ns.
std::int64_t Nanoseconds(const QDateTime& time) {
    return time.toMSecsSinceEpoch() * 1'000'000;
}

}  // namespace

// Defaults to the last seven days up to now, with both edits in UTC. Check runs on every edit, and
// once at the end so OK starts in the right state.
SatnogsDownloadDialog::SatnogsDownloadDialog(const QString& problem, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SatnogsDownloadDialog"));
    setWindowTitle(QStringLiteral("Download from SatNOGS"));
    norad_ = new QLineEdit(this);
    norad_->setObjectName(QStringLiteral("SatnogsNorad"));
    norad_->setPlaceholderText(QStringLiteral("e.g. 44444"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    since_ = new QDateTimeEdit(now.addDays(-7), this);
    since_->setObjectName(QStringLiteral("SatnogsSince"));
    until_ = new QDateTimeEdit(now, this);
    until_->setObjectName(QStringLiteral("SatnogsUntil"));
    for (QDateTimeEdit* edit : {since_, until_}) {
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    }
    note_ = new QLabel(problem, this);
    note_->setObjectName(QStringLiteral("SatnogsNote"));
    note_->setWordWrap(true);
    note_->setStyleSheet(QStringLiteral("color: #c00000"));
    blocked_ = !problem.isEmpty();
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName(QStringLiteral("SatnogsButtons"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("NORAD ID"), norad_);
    form->addRow(QStringLiteral("Received from (UTC)"), since_);
    form->addRow(QStringLiteral("Received before (UTC)"), until_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note_);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(norad_, &QLineEdit::textChanged, this, [this] { Check(); });
    connect(since_, &QDateTimeEdit::dateTimeChanged, this, [this] { Check(); });
    connect(until_, &QDateTimeEdit::dateTimeChanged, this, [this] { Check(); });
    Check();
}

QString SatnogsDownloadDialog::Norad() const {
    return norad_->text().trimmed();
}

QDateTime SatnogsDownloadDialog::Since() const {
    return since_->dateTime();
}

QDateTime SatnogsDownloadDialog::Until() const {
    return until_->dateTime();
}

void SatnogsDownloadDialog::Check() {
    // The ID must parse as SatnogsNoradOf parses a "satnogs:" path and must not start with a zero,
    // so "044444" keeps OK off.
    const bool number = SatnogsNoradOf("satnogs:" + Norad().toStdString()).has_value() &&
                        !Norad().startsWith(QLatin1Char('0'));
    // Equal times count as an empty range and also keep OK off.
    const bool range = Since() < Until();
    // A non-empty problem stays in the note; only without one does the note show the range message
    // or nothing.
    if (!blocked_) {
        note_->setText(!range ? QStringLiteral("The start must come before the end.") : QString());
    }
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!blocked_ && number && range);
}

SatnogsDownload::SatnogsDownload(FileDecoder& decoder, const std::string& configDir,
                                 std::function<void(const std::string&)> open, QWidget* parent)
    : QObject(parent),
      decoder_(decoder),
      configDir_(configDir),
      open_(std::move(open)),
      parent_(parent) {
    setObjectName(QStringLiteral("SatnogsDownload"));
}

// Asks a running fetch to stop and waits for the worker, so the thread never outlives the members
// it writes.
SatnogsDownload::~SatnogsDownload() {
    cancel_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

void SatnogsDownload::Ask() {
    // Refuses while a fetch is running or the dialog is open.
    if (worker_.joinable() || dialog_ != nullptr) {
        return;
    }
    QString problem;
#ifdef ORVANTA_HAVE_NETWORK
    const char* token = std::getenv("SATNOGS_DB_TOKEN");
    if (token == nullptr || *token == '\0') {
        problem = QStringLiteral(
            "The SatNOGS DB needs an API token: set the environment variable SATNOGS_DB_TOKEN "
            "to the API key of your account on the DB, then start the program again.");
    } else if (const std::string missing = HttpLibraryProblem(); !missing.empty()) {
        problem = QString::fromStdString("The SatNOGS DB cannot be reached: " + missing);
    }
#else
    problem = QStringLiteral("This build cannot download: it leaves out the network.");
#endif
    dialog_ = new SatnogsDownloadDialog(problem, parent_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::finished, this, [this](int result) {
        // dialog_ is cleared before anything else, so a cancelled dialog lets Ask open a new one.
        SatnogsDownloadDialog* dialog = dialog_;
        dialog_ = nullptr;
        if (result != QDialog::Accepted) {
            return;
        }
        ReceiveRange range;
        range.since = Nanoseconds(dialog->Since());
        range.until = Nanoseconds(dialog->Until());
        Fetch(dialog->Norad(), range);
    });
    dialog_->show();
}

void SatnogsDownload::Fetch(const QString& norad, const ReceiveRange& range) {
#ifdef ORVANTA_HAVE_NETWORK
    const Settings settings = LoadSettings(configDir_);
    SatnogsDbSettings db;
    // The token is read again here; the URL and timeout replace SatnogsDbSettings' defaults only
    // when conf.ini sets them.
    db.token = std::getenv("SATNOGS_DB_TOKEN");
    if (!settings.Station.satnogsDbUrl.empty()) {
        db.url = settings.Station.satnogsDbUrl;
    }
    if (settings.Station.satnogsDbTimeout) {
        db.timeoutSeconds = *settings.Station.satnogsDbTimeout;
    }
    norad_ = norad.toStdString();
    cancel_ = false;
    frames_ = 0;
    // With minimum and maximum both zero the progress dialog shows a busy indicator; auto close
    // and reset are off, so it stays up until Finished closes it.
    progress_ = new QProgressDialog(
        QStringLiteral("Downloading the frames of %1 from the SatNOGS DB...").arg(norad),
        QStringLiteral("Cancel"), 0, 0, parent_);
    progress_->setObjectName(QStringLiteral("SatnogsProgress"));
    progress_->setWindowTitle(QStringLiteral("Download from SatNOGS"));
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
    progress_->show();
    worker_ = std::thread([this, db = std::move(db), range] {
        const SatnogsFetcher fetch = MakeSatnogsFetcher(db);
        ReadOptions options;
        options.cancel = &cancel_;
        // Runs on the worker: it stores the count atomically and posts the label update to the
        // window's thread, where progress_ may already be null.
        options.progress = [this](std::uint64_t done, std::uint64_t) {
            frames_ = done;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (progress_ != nullptr) {
                        progress_->setLabelText(
                            QStringLiteral("Downloading from the SatNOGS DB: %1 frames so far")
                                .arg(frames_.load()));
                    }
                },
                Qt::QueuedConnection);
        };
        fetched_.clear();
        error_.clear();
        ok_ = fetch(norad_, range, options, fetched_, error_);
        // Finished is posted rather than called, so it runs on the window's thread and can join
        // the worker there.
        QMetaObject::invokeMethod(
            this, [this] { Finished(); }, Qt::QueuedConnection);
    });
#else
    (void)norad;
    (void)range;
#endif
}

void SatnogsDownload::Finished() {
    // The worker posts Finished as its last step, so this join returns once the thread ends.
    if (worker_.joinable()) {
        worker_.join();
    }
    if (progress_ != nullptr) {
        progress_->close();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (!ok_) {
        if (onFailed) {
            // A cancelled fetch reports a fixed text rather than the fetcher's error.
            onFailed(QString::fromStdString(cancel_ ? "Download from SatNOGS cancelled" : error_));
        }
        return;
    }
    // The frames fetched are read as the file "satnogs:NORAD_ID", within the range asked for.
    SatnogsSource* source = SatnogsSourceOf(decoder_.Sources());
    if (source == nullptr) {
        return;
    }
    auto frames = std::make_shared<std::vector<SatnogsFrame>>(std::move(fetched_));
    // Every read through the source now returns a copy of the frames fetched, whatever ID and
    // range it is asked for, so opening the "satnogs:" path reads them without the network.
    source->fetcher = [frames](const std::string&, const ReceiveRange&, const ReadOptions&,
                               std::vector<SatnogsFrame>& out, std::string&) {
        out = *frames;
        return true;
    };
    open_(std::string(kSatnogsPathPrefix) + norad_);
}

}  // namespace orvanta
