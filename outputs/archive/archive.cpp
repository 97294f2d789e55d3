#include "outputs/archive/archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "core/frame_table.h"
#include "core/receive_time.h"
#include "outputs/record_exports.h"

namespace orvanta {

namespace {

// Names the archive's layout; a database without it is not an archive.
constexpr std::string_view kFormatKey = "format";
constexpr std::string_view kFormat = "orvanta1 station archive 1";
// Records decoded for their values before the scratch tables are emptied again.
constexpr std::int32_t kScratchRecords = 4096;
// PRAGMA user_version of the layout where a frame's identity is found through a 32-bit hash
// of (rx_line, frame) in the column `ident` and its index, the bytes then compared in full:
// the identity bytes are kept once, not again in a UNIQUE index beside the table, and the
// rows still go in import order. Archives of version 0 keep their UNIQUE (rx_line, frame)
// tables and are read and extended as they are.
constexpr int kHashedLayout = 2;

std::uint64_t IdentityHash(std::string_view line, std::span<const std::uint8_t> frame) {
    // FNV-1a over the line, a separator that no line holds, then the frame bytes.
    std::uint64_t hash = 14695981039346656037ULL;
    auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (const char c : line) {
        mix(static_cast<std::uint8_t>(c));
    }
    mix(0x0a);
    for (const std::uint8_t byte : frame) {
        mix(byte);
    }
    // A final avalanche so that near lines spread over the whole key range.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

std::string Quoted(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        text.push_back(c);
        if (c == '"') {
            text.push_back('"');
        }
    }
    return text + "\"";
}

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

// A prepared statement that finalizes itself.
class Statement {
  public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) {
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(stmt_, other.stmt_);
        return *this;
    }
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
  public:
    ~Database() { sqlite3_close(db_); }
    bool Open(const std::string& path, int flags, std::string& error) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            error = path + ": " + sqlite3_errmsg(db_);
            return false;
        }
        sqlite3_busy_timeout(db_, 10000);
        return true;
    }
    sqlite3* get() const { return db_; }
    bool Exec(const std::string& sql, std::string& error) const {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            error = message != nullptr ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            return false;
        }
        return true;
    }

  private:
    sqlite3* db_ = nullptr;
};

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text != nullptr
               ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
               : std::string();
}

// Whether the database holds the archive's mark: "" when it does, else why not. A database
// without any table (a new file) is made an archive by the caller.
std::string ArchiveMark(sqlite3* db, bool& empty) {
    Statement count(db, "SELECT count(*) FROM sqlite_master");
    if (!count) {
        return sqlite3_errmsg(db);
    }
    if (sqlite3_step(count.get()) != SQLITE_ROW) {
        return sqlite3_errmsg(db);
    }
    empty = sqlite3_column_int64(count.get(), 0) == 0;
    if (empty) {
        return {};
    }
    Statement mark(db, "SELECT value FROM archive_info WHERE key = 'format'");
    if (!mark || sqlite3_step(mark.get()) != SQLITE_ROW) {
        return "a SQLite database of another program, not a station archive";
    }
    const std::string format = ColumnText(mark.get(), 0);
    if (format != kFormat) {
        return "an archive of another layout (" + format + ")";
    }
    return {};
}

bool TableExists(sqlite3* db, std::string_view name) {
    Statement find(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!find) {
        return false;
    }
    BindText(find.get(), 1, name);
    return sqlite3_step(find.get()) == SQLITE_ROW;
}

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    ReceiveTime time;
    time.seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return Iso8601(time);
}

}  // namespace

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

std::string ArchiveCountsText(const std::string& path, const ArchiveCounts& counts) {
    return path + ": " + std::to_string(counts.added + counts.present) +
           " frames archived: " + std::to_string(counts.added) + " new, " +
           std::to_string(counts.present) + " already there";
}

struct ArchiveImport::Impl {
    Database db;
    bool inTransaction = false;
    std::vector<ExportTable> tables;
    std::vector<Statement> inserts;  // per table
    std::vector<Statement> finds;    // per table, hashed layout only
    bool hashed = false;
    Statement addImport;
    TableSet scratch;
    std::vector<double> values;
    std::string importedAt;
    std::string lastSource;
    std::int64_t importId = 0;
    bool haveImport = false;
};

ArchiveImport::ArchiveImport(const TelemetryProfile& profile, const std::string& source)
    : impl_(std::make_unique<Impl>()), profile_(profile), source_(source) {}

ArchiveImport::~ArchiveImport() {
    if (impl_->inTransaction) {
        std::string ignored;
        impl_->db.Exec("ROLLBACK", ignored);
    }
}

bool ArchiveImport::Open(const std::string& path, std::string& error) {
    path_ = path;
    Impl& s = *impl_;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0 &&
        !LooksLikeSqlite(path)) {
        error = path + ": not a station archive (not a SQLite database); it is left as it is";
        return false;
    }
    if (!s.db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) {
        return false;
    }
    sqlite3* db = s.db.get();
    std::string why;
    // Pages of 16 KiB (taken by a new archive only): rows of a few hundred bytes fill them
    // with less overhead, and an import writes fewer pages.
    // WAL: a reader never sees a half import, and an import cut off (a signal, SIGKILL, a
    // full disk) leaves only uncommitted pages in the log, which the next opening drops.
    if (!s.db.Exec(
            "PRAGMA page_size = 16384; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
            "PRAGMA cache_size = -16384; PRAGMA foreign_keys = ON",
            why) ||
        !s.db.Exec("BEGIN IMMEDIATE", why)) {
        error = path + ": " + why;
        return false;
    }
    s.inTransaction = true;
    bool empty = false;
    why = ArchiveMark(db, empty);
    if (!why.empty()) {
        error = path + ": " + why + "; it is left as it is";
        return false;
    }
    std::string schema;
    {
        Statement version(db, "PRAGMA user_version");
        s.hashed = empty || (version && sqlite3_step(version.get()) == SQLITE_ROW &&
                             sqlite3_column_int(version.get(), 0) >= kHashedLayout);
    }
    if (empty) {
        schema += "PRAGMA user_version = " + std::to_string(kHashedLayout) + ";";
        schema +=
            "CREATE TABLE archive_info (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO archive_info VALUES ('" +
            std::string(kFormatKey) + "', '" + std::string(kFormat) +
            "');"
            "CREATE TABLE imports (id INTEGER PRIMARY KEY, source_log TEXT NOT NULL,"
            " imported_at TEXT NOT NULL, program TEXT NOT NULL);"
            "CREATE TABLE fields (kind TEXT NOT NULL, key TEXT NOT NULL, slot INTEGER NOT NULL,"
            " caption TEXT NOT NULL, unit TEXT NOT NULL, description TEXT NOT NULL,"
            " PRIMARY KEY (kind, key));";
    }
    s.tables = ExportTablesOf(profile_);
    const std::span<const FrameKind> kinds = profile_.Kinds();
    for (const ExportTable& table : s.tables) {
        if (TableExists(db, table.kind)) {
            continue;
        }
        const std::string name = Quoted(table.kind);
        schema += "CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, " +
                  (s.hashed ? "ident INTEGER NOT NULL, " : "") +
                  "rx_time TEXT, rx_unix_ns INTEGER,"
                  " rx_line TEXT NOT NULL, sat_time TEXT, frame BLOB NOT NULL,"
                  " import_id INTEGER NOT NULL REFERENCES imports (id)";
        for (const ExportField& field : table.fields) {
            schema += ", " + Quoted(field.key) + (field.whole ? " INTEGER" : " REAL");
        }
        schema += s.hashed ? ");" : ", UNIQUE (rx_line, frame));";
        if (s.hashed) {
            schema += "CREATE INDEX " + Quoted(table.kind + "_ident") + " ON " + name + " (ident);";
        }
        schema +=
            "CREATE INDEX " + Quoted(table.kind + "_rx_unix_ns") + " ON " + name + " (rx_unix_ns);";
        const FrameKind& kind = kinds[table.table];
        for (const FieldRow& row : kind.rows) {
            if (row.key.empty() || !kind.HoldsSlot(row.slot) || row.read == ReadAs::None) {
                continue;
            }
            auto text = [](std::string_view value) {
                std::string quoted = "'";
                for (const char c : value) {
                    quoted.push_back(c);
                    if (c == '\'') {
                        quoted.push_back('\'');
                    }
                }
                return quoted + "'";
            };
            std::string_view unit = row.unit;
            if (unit.find_first_not_of(' ') == std::string_view::npos) {
                unit = {};
            }
            schema += "INSERT OR REPLACE INTO fields VALUES (" + text(table.kind) + ", " +
                      text(row.key) + ", " + std::to_string(row.slot) + ", " + text(row.caption) +
                      ", " + text(unit) + ", " + text(row.description) + ");";
        }
    }
    if (!schema.empty() && !s.db.Exec(schema, why)) {
        error = path + ": " + why;
        return false;
    }
    for (const ExportTable& table : s.tables) {
        // The hashed layout binds the identity's hash at 7.
        std::string sql = "INSERT INTO " + Quoted(table.kind) +
                          " (rx_time, rx_unix_ns, rx_line, sat_time, frame, import_id";
        std::string marks = "?1, ?2, ?3, ?4, ?5, ?6";
        int index = s.hashed ? 8 : 7;
        for (const ExportField& field : table.fields) {
            sql += ", " + Quoted(field.key);
            marks += ", ?" + std::to_string(index++);
        }
        if (s.hashed) {
            sql += ", ident";
            marks += ", ?7";
        }
        sql += ") VALUES (" + marks + ")" + (s.hashed ? "" : " ON CONFLICT DO NOTHING");
        s.inserts.emplace_back(db, sql);
        if (s.hashed) {
            s.finds.emplace_back(
                db, "SELECT rx_line, frame FROM " + Quoted(table.kind) + " WHERE ident = ?1");
            if (!s.finds.back()) {
                error = path + ": " + sqlite3_errmsg(db);
                return false;
            }
        }
        if (!s.inserts.back()) {
            error = path + ": " + sqlite3_errmsg(db);
            return false;
        }
    }
    s.addImport =
        Statement(db, "INSERT INTO imports (source_log, imported_at, program) VALUES (?, ?, ?)");
    if (!s.addImport) {
        error = path + ": " + sqlite3_errmsg(db);
        return false;
    }
    s.scratch = profile_.MakeTables();
    s.values.assign(static_cast<std::size_t>(profile_.LastSlot()) + 1, 0.0);
    s.importedAt = UtcNow();
    return true;
}

void ArchiveImport::OnDecodedFrame(const FrameContext& context, std::size_t table, std::int32_t) {
    Impl& s = *impl_;
    if (!error_.empty() || table >= s.inserts.size() || table >= s.scratch.size()) {
        return;
    }
    sqlite3* db = s.db.get();
    if (!s.inTransaction) {
        // After a commit of a follow: the next transaction begins with its first frame, so
        // that no write lock is held while nothing arrives.
        std::string why;
        if (!s.db.Exec("BEGIN IMMEDIATE", why)) {
            error_ = path_ + ": " + why;
            return;
        }
        s.inTransaction = true;
    }
    if (!s.haveImport || s.lastSource != source_) {
        sqlite3_stmt* add = s.addImport.get();
        sqlite3_reset(add);
        BindText(add, 1, source_);
        BindText(add, 2, s.importedAt);
        BindText(add, 3, profile_.ProgramName());
        if (sqlite3_step(add) != SQLITE_DONE) {
            error_ = path_ + ": " + sqlite3_errmsg(db);
            return;
        }
        s.importId = sqlite3_last_insert_rowid(db);
        s.lastSource = source_;
        s.haveImport = true;
    }
    // The field values, decoded from the frame as its record decodes them.
    RecordTable& scratch = s.scratch[table];
    if (scratch.Count() >= kScratchRecords) {
        scratch.ResetCount();
    }
    const std::int32_t n = scratch.AppendRecord();
    scratch.KeepFrame(n, context.FrameBuffer);
    std::fill(s.values.begin(), s.values.end(), 0.0);
    scratch.ReadValues(n, s.values);

    const ExportTable& exportTable = s.tables[table];
    const FrameKind& kind = profile_.Kinds()[table];
    sqlite3_stmt* insert = s.inserts[table].get();
    sqlite3_reset(insert);
    const std::string_view rxLine = WithoutLineEnd(context.RxTimeLine);
    const int length = std::clamp<int>(context.PduLength, 0, kFrameBufferSize);
    const std::span<const std::uint8_t> frame(context.FrameBuffer.data(),
                                              static_cast<std::size_t>(length));
    if (s.hashed) {
        // Every row with this hash is compared in full; the hash only narrows the search.
        sqlite3_stmt* find = s.finds[table].get();
        const auto ident =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(IdentityHash(rxLine, frame)));
        sqlite3_reset(find);
        sqlite3_bind_int64(find, 1, ident);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(find)) == SQLITE_ROW) {
            const auto* line = static_cast<const char*>(sqlite3_column_blob(find, 0));
            const std::string_view held(
                line != nullptr ? line : "",
                line != nullptr ? static_cast<std::size_t>(sqlite3_column_bytes(find, 0)) : 0);
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(find, 1));
            const auto heldLength = static_cast<std::size_t>(sqlite3_column_bytes(find, 1));
            if (held == rxLine && heldLength == frame.size() &&
                (frame.empty() || std::equal(frame.begin(), frame.end(), bytes))) {
                sqlite3_reset(find);
                ++counts_.present;
                return;
            }
        }
        sqlite3_reset(find);
        if (step != SQLITE_DONE) {
            error_ = path_ + ": " + sqlite3_errmsg(db);
            return;
        }
        sqlite3_bind_int64(insert, 7, ident);
    }
    if (const auto time = ParseReceiveTime(rxLine)) {
        const std::string iso = Iso8601(*time);
        BindText(insert, 1, iso);
        sqlite3_bind_int64(insert, 2, time->Nanoseconds());
    } else {
        sqlite3_bind_null(insert, 1);
        sqlite3_bind_null(insert, 2);
    }
    BindText(insert, 3, rxLine);
    if (kind.satTime != nullptr) {
        char satTime[kSatTimeTextRoom];
        BindText(insert, 4, std::string_view(satTime, kind.satTime(context.FrameBuffer, satTime)));
    } else {
        sqlite3_bind_null(insert, 4);
    }
    sqlite3_bind_blob(insert, 5, context.FrameBuffer.data(), length, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 6, s.importId);
    int index = s.hashed ? 8 : 7;
    for (const ExportField& field : exportTable.fields) {
        const double value = s.values[static_cast<std::size_t>(field.slot)];
        if (field.whole && std::isfinite(value) && std::abs(value) < 9.0e18 &&
            value == std::trunc(value)) {
            sqlite3_bind_int64(insert, index, static_cast<sqlite3_int64>(value));
        } else if (std::isnan(value)) {
            sqlite3_bind_null(insert, index);
        } else {
            sqlite3_bind_double(insert, index, value);
        }
        ++index;
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
        error_ = path_ + ": " + sqlite3_errmsg(db);
        return;
    }
    if (sqlite3_changes(db) > 0) {
        ++counts_.added;
    } else {
        ++counts_.present;
    }
}

bool ArchiveImport::Commit(std::string& error) {
    Impl& s = *impl_;
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    std::string why;
    if (s.inTransaction && !s.db.Exec("COMMIT", why)) {
        error = path_ + ": " + why;
        return false;
    }
    s.inTransaction = false;
    return true;
}

bool CheckArchive(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::generic_category().message(errno);
        return false;
    }
    std::fclose(file);
    if (!LooksLikeSqlite(path)) {
        error = path + ": not a station archive (not a SQLite database)";
        return false;
    }
    Database db;
    if (!db.Open(path, SQLITE_OPEN_READONLY, error)) {
        return false;
    }
    bool empty = false;
    std::string why = ArchiveMark(db.get(), empty);
    if (empty) {
        why = "an empty SQLite database, not a station archive";
    }
    if (!why.empty()) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

ReadResult ReadArchive(const std::string& path, const TelemetryProfile& profile,
                       const ArchiveRange& range, FrameHandler& handler,
                       const ReadOptions& options) {
    ReadResult result;
    if (!CheckArchive(path, result.error)) {
        return result;
    }
    Database db;
    if (!db.Open(path, SQLITE_OPEN_READONLY, result.error)) {
        return result;
    }
    std::string sql;
    const std::span<const FrameKind> kinds = profile.Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (!TableExists(db.get(), kinds[k].key)) {
            continue;
        }
        if (!sql.empty()) {
            sql += " UNION ALL ";
        }
        sql += "SELECT " + std::to_string(k) + " AS kind, id, rx_unix_ns, rx_line, frame FROM " +
               Quoted(kinds[k].key);
        if (range.since || range.until) {
            sql += " WHERE rx_unix_ns >= ?1 AND rx_unix_ns < ?2";
        }
    }
    std::error_code ec;
    result.bytes = std::filesystem::file_size(path, ec);
    std::uint64_t frames = 0;
    if (!sql.empty()) {
        sql += " ORDER BY rx_unix_ns, kind, id";
        Statement select(db.get(), sql);
        if (!select) {
            result.error = path + ": " + sqlite3_errmsg(db.get());
            return result;
        }
        if (range.since || range.until) {
            sqlite3_bind_int64(select.get(), 1,
                               range.since.value_or(std::numeric_limits<std::int64_t>::min()));
            sqlite3_bind_int64(select.get(), 2,
                               range.until.value_or(std::numeric_limits<std::int64_t>::max()));
        }
        FrameBytes buffer{};
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
            const int length = std::min(sqlite3_column_bytes(select.get(), 4), kFrameBufferSize);
            const auto* bytes =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(select.get(), 4));
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
            if (bytes != nullptr) {
                std::copy_n(bytes, length, buffer.begin());
            }
            const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 3));
            const std::string_view rxLine(
                line != nullptr ? line : "",
                line != nullptr ? static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 3))
                                : 0);
            const FrameContext context{buffer, static_cast<std::int16_t>(length), rxLine};
            handler.OnFrame(context);
            ++frames;
            if (options.cancel != nullptr && frames % 4096 == 0 && options.cancel->load()) {
                result.cancelled = true;
                result.error = path + ": cancelled";
                return result;
            }
        }
        if (step != SQLITE_DONE) {
            result.error = path + ": " + sqlite3_errmsg(db.get());
            return result;
        }
    }
    if (options.progress) {
        options.progress(result.bytes, result.bytes);
    }
    result.ok = true;
    result.lastLine = static_cast<std::int64_t>(frames);
    result.debugText = CaptureLogReader::DebugText(result.bytes, frames);
    return result;
}

}  // namespace orvanta
