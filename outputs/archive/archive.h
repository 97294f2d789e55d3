// The station archive: decoded frames kept in a SQLite database, one view per frame kind with
// a column per field (over a table that keeps the frames in a compact form), each frame
// stored once, read back in receive-time order as if from a capture log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/frame_source.h"
#include "core/telemetry_profile.h"

struct sqlite3;

namespace orvanta {

// The first bytes of every SQLite database file.
inline constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// Whether the file at `path` starts like a SQLite database (it may still be another
// program's). Standard input and unreadable files are not.
bool LooksLikeSqlite(const std::string& path);

// What an import did: frames offered, how many were new, how many the archive already held.
struct ArchiveCounts {
    std::int64_t added = 0;
    std::int64_t present = 0;
};

// "<path>: <n> frames archived: <n> new, <n> already there"
std::string ArchiveCountsText(const std::string& path, const ArchiveCounts& counts);

// Imports decoded frames into an archive inside one transaction. Open creates the archive
// when missing (and the tables of this program's kinds when the archive lacks them) and
// begins the transaction; every frame the decoder tells of is then stored unless the archive
// holds it already (same kind, receive line without its line end, same bytes); Commit makes
// the import lasting. Destroyed without Commit, the archive stays as it was; an archive that
// Open made and that no Commit has made lasting is removed again (as it is by a signal that
// ends the program, see end_signals.h), so a failed import leaves no empty archive behind.
class ArchiveImport final : public DecodedFrameSink {
  public:
    // `source` names the capture log being decoded (the viewer's current path); it is read at
    // every frame, so it may change from file to file.
    ArchiveImport(const TelemetryProfile& profile, const std::string& source);
    ~ArchiveImport() override;
    ArchiveImport(const ArchiveImport&) = delete;
    ArchiveImport& operator=(const ArchiveImport&) = delete;

    // A live import (a follow), asked for before Open: it holds no transaction while it waits
    // for frames. The frames told of are kept, and a thread of the import stores them in a
    // short transaction at every Commit; while another program writes the archive, they wait
    // for the next try (`say` tells once they have waited some seconds). A store that fails
    // calls `failed` (from that thread).
    void Live(std::function<void(const std::string&)> say, std::function<void()> failed);

    bool Open(const std::string& path, std::string& error);
    void OnDecodedFrame(const FrameContext& context, std::size_t table,
                        std::int32_t record) override;
    // Ends the transaction. Frames told of afterwards begin the next one. A live import only
    // has what has arrived stored, and returns at once (false once a store has failed).
    bool Commit(std::string& error);
    // Commit, and for a live import: waits until every frame told of is stored (or, the
    // archive staying busy, gives up after some minutes).
    bool Finish(std::string& error);
    // Said while an import waits for another program that writes the archive.
    std::function<void(const std::string&)> Say;
    const ArchiveCounts& Counts() const { return counts_; }
    const std::string& Path() const { return path_; }
    // A store that failed (disk full) fails the import; the first error is kept.
    const std::string& Error() const { return error_; }

  private:
    struct Impl;
    bool Store(const FrameContext& context, std::size_t table, const std::string& source,
               std::string& error);
    void Write();

    std::unique_ptr<Impl> impl_;
    const TelemetryProfile& profile_;
    const std::string& source_;
    std::string path_;
    ArchiveCounts counts_;
    std::string error_;
};

// A half-open range of receive times [since, until) in nanoseconds since 1970 (UTC); an
// unset end is open. With either end set, frames without a receive time are left out.
struct ArchiveRange {
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
};

// Checks that `path` is an archive this program can read (a regular file, with the tables
// this program makes); otherwise `error` says why.
bool CheckArchive(const std::string& path, std::string& error);

// Hands every archived frame of this program's kinds within `range` to `handler`, in
// receive-time order (frames without a time first, then by kind and import order), each as
// a frame of a capture log: its whole bytes, and its receive time as a value with the rest of
// its receive line (none when the line was the time alone). The result reads like a capture
// log's.
ReadResult ReadArchive(const std::string& path, const TelemetryProfile& profile,
                       const ArchiveRange& range, FrameHandler& handler,
                       const ReadOptions& options = {});

}  // namespace orvanta
