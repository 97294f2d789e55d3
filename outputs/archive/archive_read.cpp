// Reading an archive back: its frames in receive-time order, as if from a capture log.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/receive_time.h"
#include "outputs/archive/archive.h"
#include "outputs/archive/archive_database.h"
#include "outputs/archive/archive_layout.h"

namespace orvanta {

using namespace archive_detail;

bool LooksLikeSqlite(const std::string& path) {
    // Only a regular file is looked into: reading the head of a FIFO or of standard input
    // would take those bytes from the log.
    std::error_code ec;
    if (path == kStandardInputName || !std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char head[kSqliteHeader.size()] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return got == sizeof head && std::string_view(head, sizeof head) == kSqliteHeader;
}

namespace {

// Opens an archive to read it. A file that could not be read as it is (SQLite's files beside
// it cannot be made: a read-only folder, a read-only medium) is read as it stands.
bool OpenToRead(Database& db, const std::string& path, std::string& error) {
    for (const bool immutable : {false, true}) {
        if (!db.Open(path, SQLITE_OPEN_READONLY, error, immutable)) {
            return false;
        }
        // Nothing of another program's making runs while an archive is read.
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        Statement probe(db.get(), "SELECT count(*) FROM sqlite_master");
        const int step = probe ? sqlite3_step(probe.get()) : sqlite3_errcode(db.get());
        if (step == SQLITE_ROW) {
            return true;
        }
        const int code = sqlite3_errcode(db.get()) & 0xff;
        if (immutable || (code != SQLITE_READONLY && code != SQLITE_CANTOPEN)) {
            error = path + ": " + sqlite3_errmsg(db.get());
            return false;
        }
        probe = Statement();
        db.Close();
    }
    return false;
}

// Why `path` is not an archive to read, or empty.
std::string ReadProblem(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) {
        return std::generic_category().message(ec.value());
    }
    // A FIFO or a device would block or never end.
    if (!std::filesystem::is_regular_file(status)) {
        return "not a station archive (not a regular file)";
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::generic_category().message(errno);
    }
    std::fclose(file);
    if (!LooksLikeSqlite(path)) {
        return "not a station archive (not a SQLite database)";
    }
    return {};
}

}  // namespace

bool CheckArchive(const std::string& path, std::string& error) {
    if (const std::string problem = ReadProblem(path); !problem.empty()) {
        error = path + ": " + problem;
        return false;
    }
    Database db;
    if (!OpenToRead(db, path, error)) {
        return false;
    }
    bool empty = false;
    Layout layout = Layout::Compact;
    std::string why = ArchiveMark(db.get(), empty, layout);
    if (empty) {
        why = "an empty SQLite database, not a station archive";
    }
    if (!why.empty()) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

namespace {

// What one row may cost, counted in SQLite's steps: its share of sorting the whole file and
// more. A file that takes far more is not read on (and a cancel is heard here too).
struct Budget {
    std::uint64_t limit = 0;
    std::uint64_t spent = 0;
    bool exceeded = false;
    const std::atomic<bool>* cancel = nullptr;
};
constexpr int kStepsPerCall = 1000;

int Spend(void* data) {
    auto& b = *static_cast<Budget*>(data);
    b.spent += kStepsPerCall;
    b.exceeded = b.spent > b.limit;
    return b.exceeded || (b.cancel != nullptr && b.cancel->load()) ? 1 : 0;
}

// The SELECT of the frames of `kinds` that the archive has tables for, in receive-time order
// (empty when it has none); `problem` says when a table of that name is not one this program
// makes. Every layout gives: kind, id, rx_unix_ns, rx_digits (NULL: the line is whole), the
// line or its tail, the frame, the station that received it (NULL: this station). `ranged`:
// ?1 and ?2 bound the receive times.
std::string SelectSql(sqlite3* db, std::span<const FrameKind> kinds, Layout layout, bool ranged,
                      std::string& problem) {
    const std::string lineColumns =
        layout == Layout::Compact ? "rx_digits, rx_tail" : "NULL AS rx_digits, rx_line";
    // Only an archive that took frames of other stations has the imports' station column.
    Statement stationColumn(db,
                            "SELECT 1 FROM pragma_table_info('imports') WHERE name = 'station'");
    const bool stations = stationColumn && sqlite3_step(stationColumn.get()) == SQLITE_ROW;
    const std::string stationColumnSql =
        stations ? ", (SELECT station FROM imports WHERE imports.id = import_id) AS station"
                 : ", NULL AS station";
    std::string sql;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const std::string rows = RowsTable(kinds[k].key, layout);
        if (!HasRowsTable(db, rows, layout, problem)) {
            if (!problem.empty()) {
                return {};
            }
            continue;
        }
        if (!sql.empty()) {
            sql += " UNION ALL ";
        }
        sql += "SELECT " + std::to_string(k) + " AS kind, id, rx_unix_ns, " + lineColumns +
               ", frame" + stationColumnSql + " FROM " + Quoted(rows);
        if (ranged) {
            sql += " WHERE rx_unix_ns >= ?1 AND rx_unix_ns < ?2";
        }
    }
    return sql.empty() ? sql : sql + " ORDER BY rx_unix_ns, kind, id";
}

// Hands every row of `rows` to `handler` as a frame of a capture log, counting them in
// `frames`; returns the last step's result, or SQLITE_INTERRUPT when a cancel was seen.
int HandRows(sqlite3_stmt* rows, FrameHandler& handler, Budget& budget, const ReadOptions& options,
             std::uint64_t& frames) {
    FrameBytes buffer{};
    std::string line;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        const std::string_view bytes = ColumnBytes(rows, 5);
        const auto length = static_cast<int>(std::min<std::size_t>(bytes.size(), kFrameBufferSize));
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        std::copy_n(bytes.begin(), length, buffer.begin());
        const std::string_view text = ColumnBytes(rows, 4);
        FrameContext context{buffer, static_cast<std::int16_t>(length), text};
        if (sqlite3_column_type(rows, 3) != SQLITE_NULL) {
            // The time as a value; a line only where the line went on after its time.
            context.RxTime =
                ReceiveTimeAt(sqlite3_column_int64(rows, 2), sqlite3_column_int(rows, 3));
            if (!text.empty()) {
                line = ReceiveTimeLine(*context.RxTime);
                line.append(text);
            }
            context.RxTimeLine = text.empty() ? std::string_view{} : std::string_view(line);
        }
        if (sqlite3_column_type(rows, 6) != SQLITE_NULL) {
            context.station = ColumnBytes(rows, 6);
        }
        handler.OnFrame(context);
        ++frames;
        budget.spent = 0;
        if (options.cancel != nullptr && frames % 4096 == 0 && options.cancel->load()) {
            return SQLITE_INTERRUPT;
        }
    }
    return step;
}

// Why the rows ended before their end (not a cancel).
std::string StepProblem(sqlite3* db, const Budget& budget) {
    if (budget.exceeded) {
        return "reading it takes far more work than an archive of its size; it is not read on";
    }
    if (sqlite3_errcode(db) == SQLITE_TOOBIG) {
        return std::string("it holds a value larger than any an archive keeps (") +
               sqlite3_errmsg(db) + "); it is not read on";
    }
    return sqlite3_errmsg(db);
}

}  // namespace

ReadResult ReadArchive(const std::string& path, const TelemetryProfile& profile,
                       const ArchiveRange& range, FrameHandler& handler,
                       const ReadOptions& options) {
    ReadResult result;
    if (const std::string problem = ReadProblem(path); !problem.empty()) {
        result.error = path + ": " + problem;
        return result;
    }
    Database db;
    if (!OpenToRead(db, path, result.error)) {
        return result;
    }
    bool empty = false;
    Layout layout = Layout::Compact;
    if (std::string why = ArchiveMark(db.get(), empty, layout); !why.empty() || empty) {
        result.error =
            path + ": " + (empty ? "an empty SQLite database, not a station archive" : why);
        return result;
    }
    const bool ranged = range.since || range.until;
    std::string problem;
    const std::string sql = SelectSql(db.get(), profile.Kinds(), layout, ranged, problem);
    if (!problem.empty()) {
        result.error = path + ": " + problem + "; it is not read";
        return result;
    }
    std::error_code ec;
    result.bytes = std::filesystem::file_size(path, ec);
    std::uint64_t frames = 0;
    Budget budget;
    budget.limit = 100'000'000 + result.bytes * 20;
    budget.cancel = options.cancel;
    sqlite3_progress_handler(db.get(), kStepsPerCall, &Spend, &budget);
    if (!sql.empty()) {
        Statement select(db.get(), sql);
        if (!select) {
            result.error = path + ": the tables do not have the columns this program reads (" +
                           sqlite3_errmsg(db.get()) + ")";
            return result;
        }
        if (ranged) {
            sqlite3_bind_int64(select.get(), 1,
                               range.since.value_or(std::numeric_limits<std::int64_t>::min()));
            sqlite3_bind_int64(select.get(), 2,
                               range.until.value_or(std::numeric_limits<std::int64_t>::max()));
        }
        if (HandRows(select.get(), handler, budget, options, frames) != SQLITE_DONE) {
            result.cancelled = options.cancel != nullptr && options.cancel->load();
            result.error =
                path + ": " + (result.cancelled ? "cancelled" : StepProblem(db.get(), budget));
            return result;
        }
    }
    if (options.progress) {
        options.progress(result.bytes, result.bytes);
    }
    result.ok = true;
    result.lastLine = static_cast<std::int64_t>(frames);
    result.debugText = ReadDebugText(result.bytes, frames);
    return result;
}

}  // namespace orvanta
