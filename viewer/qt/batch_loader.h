// Reads capture logs off the user-interface thread, one file at a time. The window asks for
// one file, the worker decodes it with the viewer's FileDecoder and hands the result back on
// the thread that owns the loader; progress arrives the same way while the file is read.
#pragma once

#include <QtCore/QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "viewer/file_decoder.h"

namespace orvanta {

class BatchLoader final : public QObject {
    Q_OBJECT
  public:
    // The decoder is used by the worker alone while a file is being read.
    explicit BatchLoader(FileDecoder& decoder, QObject* parent = nullptr);
    ~BatchLoader() override;

    BatchLoader(const BatchLoader&) = delete;
    BatchLoader& operator=(const BatchLoader&) = delete;

    // Starts reading path; onDecoded receives the result unless the loader is stopped first.
    // Ignored while a file is being read or after Stop().
    void Decode(const std::string& path);
    // Ends the work at once: the file being read stops after its current chunk, no result
    // arrives for it and no further file is taken.
    void Stop();
    bool Busy() const { return busy_; }
    bool Stopped() const { return stop_.load(); }

    // Called on the owner's thread.
    std::function<void(DecodedFile&& file)> onDecoded;
    std::function<void(int permille)> onProgress;
    // Called on the worker thread after every chunk, before the progress is passed on.
    std::function<void(std::uint64_t done, std::uint64_t total)> workerProgressHook;

  private:
    void Run();
    void ReportProgress(std::uint64_t done, std::uint64_t total, int& lastPermille);

    FileDecoder& decoder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::string> pending_;
    std::atomic<bool> stop_{false};
    bool busy_ = false;
    std::thread worker_;
};

}  // namespace orvanta
