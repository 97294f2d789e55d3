// File > Download from SatNOGS...: the dialog that asks for a satellite's NORAD ID and a range
// of receive times (UTC), and the controller that fetches the satellite's frames from the
// SatNOGS DB's telemetry API off the window's thread, with a progress dialog whose Cancel ends
// the fetch. The frames are then loaded as File > Open loads a file ("satnogs:NORAD_ID"), so
// the records show as after File > Open. The API token comes from SATNOGS_DB_TOKEN alone; the
// DB from SATNOGS_DB_URL in conf.ini.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtWidgets/QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sources/satnogs/satnogs_source.h"

class QDateTimeEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QProgressDialog;

namespace orvanta {

class FileDecoder;

class SatnogsDownloadDialog final : public QDialog {
    Q_OBJECT
  public:
    // `problem`, when not empty, is shown and keeps OK off (no token, no network).
    SatnogsDownloadDialog(const QString& problem, QWidget* parent);

    QString Norad() const;
    QDateTime Since() const;
    QDateTime Until() const;

  private:
    void Check();

    QLineEdit* norad_ = nullptr;
    QDateTimeEdit* since_ = nullptr;
    QDateTimeEdit* until_ = nullptr;
    QLabel* note_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    bool blocked_ = false;
};

class SatnogsDownload final : public QObject {
    Q_OBJECT
  public:
    // `configDir` holds the conf.ini (read when a download starts); `open` loads a path as
    // File > Open does.
    SatnogsDownload(FileDecoder& decoder, const std::string& configDir,
                    std::function<void(const std::string&)> open, QWidget* parent);
    ~SatnogsDownload() override;

    // Asks with the dialog, then fetches; the dialog and the progress are modeless, so tests
    // (and the user) find them among the window's children.
    void Ask();
    // Called with the text a failed fetch leaves for the status line.
    std::function<void(const QString&)> onFailed;

  private:
    void Fetch(const QString& norad, const ReceiveRange& range);
    void Finished();

    FileDecoder& decoder_;
    const std::string& configDir_;
    std::function<void(const std::string&)> open_;
    QWidget* parent_;
    SatnogsDownloadDialog* dialog_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> frames_{0};
    // What the worker leaves for the window's thread.
    std::string norad_;
    std::vector<SatnogsFrame> fetched_;
    std::string error_;
    bool ok_ = false;
};

}  // namespace orvanta
