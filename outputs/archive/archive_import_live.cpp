// A live import (a follow): the frames told of wait for the import's thread, which stores
// them in a short transaction at every commit.
#include <chrono>
#include <iterator>
#include <utility>

#include "outputs/archive/archive.h"
#include "outputs/archive/archive_import_state.h"

namespace orvanta {

using namespace archive_detail;

void ArchiveImport::Live(std::function<void(const std::string&)> say,
                         std::function<void()> failed) {
    Impl& s = *impl_;
    s.live = true;
    s.say = std::move(say);
    s.failed = std::move(failed);
}

// The thread of a live import: stores what has arrived in a transaction of its own at every
// commit. While another program holds the archive the frames are kept and tried again.
void ArchiveImport::Write() {
    Impl& s = *impl_;
    using Clock = std::chrono::steady_clock;
    bool waiting = false;
    Clock::time_point busySince{};
    bool told = false;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (s.abandoned || (s.ending && s.arrived.empty())) {
            return;
        }
        if (s.arrived.empty()) {
            s.wake.wait(lock);
            continue;
        }
        std::vector<Impl::Arrived> batch = std::exchange(s.arrived, {});
        lock.unlock();
        const ArchiveCounts before = counts_;
        const bool hadImport = s.haveImport;
        const std::string lastSource = s.lastSource;
        const std::int64_t importId = s.importId;
        std::string why;
        bool stored = s.Begin(why);
        for (std::size_t i = 0; stored && i < batch.size(); ++i) {
            const Impl::Arrived& frame = batch[i];
            const FrameContext context{frame.frame, frame.length, frame.line};
            stored = Store(context, frame.table, frame.source, why);
        }
        stored = stored && s.db.Exec("COMMIT", why);
        const bool busy = !stored && s.db.IsBusy();
        if (!stored && s.inTransaction) {
            std::string ignored;
            s.db.Exec("ROLLBACK", ignored);
        }
        s.inTransaction = false;
        lock.lock();
        if (stored) {
            if (told && s.say) {
                s.say(path_ + ": the archive is free again; the frames that waited are stored");
            }
            waiting = false;
            told = false;
            continue;
        }
        // Nothing of this batch is stored: the counts and the import's row go back.
        counts_ = before;
        s.haveImport = hadImport;
        s.lastSource = lastSource;
        s.importId = importId;
        std::move(s.arrived.begin(), s.arrived.end(), std::back_inserter(batch));
        s.arrived = std::move(batch);
        if (!busy) {
            s.liveError = path_ + ": " + why;
            if (s.failed) {
                s.failed();
            }
            return;
        }
        const Clock::time_point now = Clock::now();
        if (!waiting) {
            waiting = true;
            busySince = now;
        }
        if (!told && now - busySince >= kBusyNotice) {
            told = true;
            if (s.say) {
                s.say(path_ + ": another program is writing the archive; " +
                      std::to_string(s.arrived.size()) +
                      " frames wait and are stored once it is free");
            }
        }
        if (s.ending && now - busySince >= kBusyLimit) {
            s.liveError = path_ + ": " + std::to_string(s.arrived.size()) +
                          " frames were not stored: another program kept the archive busy";
            return;
        }
        s.wake.wait_for(lock, kLiveAttempt);
    }
}

}  // namespace orvanta
