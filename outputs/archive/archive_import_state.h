// What an archive import keeps: its connection, its statements per kind, and for a live
// import the frames that wait for its thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "outputs/archive/archive.h"
#include "outputs/archive/archive_database.h"
#include "outputs/archive/archive_layout.h"
#include "outputs/archive/archive_values.h"
#include "outputs/record_exports.h"

namespace orvanta {

struct ArchiveImport::Impl {
    // What an import keeps per frame kind.
    struct Kind {
        archive_detail::Statement insert;
        archive_detail::Statement findByTime;  // compact layout
        archive_detail::Statement findByHash;  // hashed and compact layouts
        archive_detail::Statement findNewest;
        // The latest receive time the table holds, read when a transaction begins: a frame
        // received later cannot be there yet, and is not looked for.
        std::optional<std::int64_t> newest;
        std::vector<archive_detail::FieldForm> forms;
    };

    archive_detail::Database db;
    archive_detail::Layout layout = archive_detail::Layout::Compact;
    bool inTransaction = false;
    // Open made the file; until the first commit it is removed again when the import fails
    // (or a signal ends the program), so that a failed import leaves no empty archive.
    bool created = false;
    bool committed = false;
    std::array<int, 4> signalSlots{-1, -1, -1, -1};
    std::vector<ExportTable> tables;
    std::vector<Kind> kinds;
    archive_detail::Statement addImport;
    TableSet scratch;
    std::vector<double> values;
    std::string importedAt;
    std::string lastSource;
    std::string lastStation;
    std::int64_t importId = 0;
    bool haveImport = false;
    // The imports table has its station column; the statement that adds a row with one.
    std::optional<bool> hasStation;
    archive_detail::Statement addStationImport;

    // A live import: the frames that arrived, kept until the import's thread stores them.
    struct Arrived {
        std::size_t table = 0;
        FrameBytes frame{};
        std::int16_t length = 0;
        std::string line;
        std::string source;
    };
    bool live = false;
    std::function<void(const std::string&)> say;
    std::function<void()> failed;
    std::thread writer;
    std::mutex mutex;  // guards what follows
    std::condition_variable wake;
    std::vector<Arrived> arrived;
    bool ending = false;     // store what has arrived, then end
    bool abandoned = false;  // end at once
    std::string liveError;

    // The names of the file and of SQLite's files beside it.
    static std::array<std::string, 4> Files(const std::string& path);
    // Makes the file when it is missing: then it is this import's own until its first commit.
    void MakeFile(const std::string& path);
    // Opens the archive in a transaction and finds its layout; `why` says why it cannot be
    // written into.
    bool Connect(const std::string& path, std::string& why, bool& empty);
    // Makes what the archive lacks of the tables of `profile`'s kinds, and the fields' forms.
    bool MakeTables(const TelemetryProfile& profile, bool empty, const std::string& path,
                    std::string& error);
    // Prepares the statements of every kind.
    bool Prepare(const std::string& path, std::string& error);
    // Begins a transaction: the write lock, then what other importers may have added.
    bool Begin(std::string& error);
    // Reads the latest receive time of every kind's table.
    bool ReadNewest(std::string& error);
    // The files are no longer removed when a signal ends the program.
    void ForgetFiles();
    // A row of `imports` for `source` (and the frame's receiving `station`, empty for this
    // station) unless the last frame came from them as well.
    bool AddImport(const std::string& source, std::string_view program, std::string_view station,
                   std::string& error);
    // Whether the archive holds the frame already; false with `error` set when the search
    // fails.
    bool Holds(Kind& kind, std::string_view line, const archive_detail::KeptLine& kept,
               std::optional<std::int64_t> ident, std::span<const std::uint8_t> frame, bool& held,
               std::string& error);
    // Binds the receive time, line and satellite time of a new frame (parameters 1 to 4);
    // `isoTime` keeps the text bound until the insert has run.
    void BindTimes(sqlite3_stmt* insert, std::string_view line,
                   const archive_detail::KeptLine& kept, std::string_view satText, bool hasSatTime,
                   std::string& isoTime);
    // The values of a frame of `table`, decoded as its record decodes them.
    const std::vector<double>& ValuesOf(std::size_t table, const FrameBytes& frame);
};

}  // namespace orvanta
