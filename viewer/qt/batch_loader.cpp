/*
 * Runs one worker thread that sleeps until Decode hands it a path, decodes that file with the
 * FileDecoder, and posts progress and the result back to the loader's own thread as queued calls.
 * The path and the stop flag are shared under the mutex; Stop wakes the worker so it can leave,
 * and the destructor stops and then joins it.
 */
#include "viewer/qt/batch_loader.h"

#include <QtCore/QMetaObject>
#include <memory>
#include <utility>

namespace orvanta {

// worker_ is declared last, so the thread starts only after the mutex, condition variable and
// flags exist.
BatchLoader::BatchLoader(FileDecoder& decoder, QObject* parent)
    : QObject(parent), decoder_(decoder), worker_([this] { Run(); }) {}

BatchLoader::~BatchLoader() {
    Stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void BatchLoader::Decode(const std::string& path) {
    if (busy_ || stop_.load()) {
        return;
    }
    busy_ = true;
    {
        const std::lock_guard lock(mutex_);
        pending_ = path;
    }
    wake_.notify_one();
}

void BatchLoader::Stop() {
    {
        const std::lock_guard lock(mutex_);
        // Storing stop_ under the mutex keeps the worker's wait predicate from missing it between
        // its check and its sleep.
        stop_.store(true);
        pending_.reset();
    }
    wake_.notify_one();
}

void BatchLoader::ReportProgress(std::uint64_t done, std::uint64_t total, int& lastPermille) {
    if (workerProgressHook) {
        workerProgressHook(done, total);
    }
    // For example, 512 of 1024 bytes gives 500; a zero total counts as done. Only a change of
    // permille is posted, and none after Stop.
    const int permille = total == 0 ? 1000 : static_cast<int>(done * 1000 / total);
    if (permille == lastPermille || stop_.load()) {
        return;
    }
    lastPermille = permille;
    QMetaObject::invokeMethod(
        this,
        [this, permille] {
            if (onProgress) {
                onProgress(permille);
            }
        },
        Qt::QueuedConnection);
}

void BatchLoader::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_.load() || pending_.has_value(); });
        if (stop_.load()) {
            return;
        }
        // Taking the path and unlocking lets Decode and Stop proceed while the file is read.
        const std::string path = std::move(*pending_);
        pending_.reset();
        lock.unlock();

        int lastPermille = -1;
        ReadOptions options;
        options.cancel = &stop_;
        options.progress = [this, &lastPermille](std::uint64_t done, std::uint64_t total) {
            ReportProgress(done, total, lastPermille);
        };
        // A shared pointer lets the queued call carry the decoded file without copying it.
        auto file = std::make_shared<DecodedFile>(decoder_.Decode(path, options));
        if (!file->result.cancelled && !stop_.load()) {
            QMetaObject::invokeMethod(
                this,
                [this, file] {
                    busy_ = false;
                    // Stop may come after this call was posted, so the flag is checked again here.
                    if (onDecoded && !stop_.load()) {
                        onDecoded(std::move(*file));
                    }
                },
                Qt::QueuedConnection);
        }
        lock.lock();
    }
}

}  // namespace orvanta
