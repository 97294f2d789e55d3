#include "outputs/archive/archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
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
#include "core/shown_text.h"
#include "outputs/end_signals.h"
#include "outputs/record_exports.h"

namespace orvanta {

namespace {

// The archive's layouts. The table archive_info names the family (`format`), PRAGMA
// user_version the layout within it; an archive keeps the layout it was made with, and a
// kind added later gets its table in that layout too.
//
// Layouts of the first family: a table per kind named after it, every column as it reads.
//   Unique (user_version 0): a UNIQUE (rx_line, frame) index finds a frame.
//   Hashed (user_version 2): a 32-bit hash of (rx_line, frame) in the column `ident` and its
//   index narrow the search, the bytes are then compared in full.
//
// Compact (the second family, user_version 3): a table `<kind>_rows` keeps the frames in a
// compact form, and a view named after the kind gives the columns of the first family:
//   - rx_unix_ns as it is; rx_digits, the digits of the line's fraction of a second; rx_tail,
//     the receive line after its time text "YYYY-MM-DD HH:MM:SS[.digits]", which the view
//     rebuilds from rx_unix_ns and rx_digits, as it makes rx_time. A line without a receive
//     time (or with one beyond the nanoseconds of 64 bits) is kept whole, rx_digits NULL.
//   - sat_time as the seconds since 1970 when the text is a valid "YYYY-MM-DD HH:MM:SS",
//     which the view writes back with datetime(); other texts as they are.
//   - a field read as an integer and calibrated by divisions or real factors keeps the
//     whole number those steps turn into the value, which the view turns with the same steps
//     in double precision; a value those steps do not give exactly (a float, a value past a
//     product's range) is kept as a REAL. Whole-numbered fields and floats are kept as such.
//   - a frame is found through the index on rx_unix_ns (the same line gives the same time),
//     and a frame without a receive time through a hash in `ident`, set for those rows only
//     and indexed only there.
// Every value the view gives is the value the program wrote into the first family's tables;
// every part the program rebuilds (the line) is rebuilt as the view does.
enum class Layout { Unique, Hashed, Compact };

constexpr std::string_view kFormatKey = "format";
constexpr std::string_view kTablesFormat = "orvanta1 station archive 1";
constexpr std::string_view kViewsFormat = "orvanta1 station archive 2";
constexpr int kHashedVersion = 2;
constexpr int kCompactVersion = 3;
// Records decoded for their values before the scratch tables are emptied again.
constexpr std::int32_t kScratchRecords = 4096;
// "YYYY-MM-DD HH:MM:SS", the start of every line with a receive time.
constexpr std::size_t kTimeTextLength = 19;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::uint64_t IdentityHash(std::string_view line, std::span<const std::uint8_t> frame) {
    // A line feed between line and frame: no receive line holds one.
    std::uint64_t hash = FrameLineFnv(line, 0x0a, frame);
    // A final avalanche so that near lines spread over the whole key range.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

// The hash as the `ident` column keeps it: its low 32 bits, signed.
std::int64_t IdentOf(std::string_view line, std::span<const std::uint8_t> frame) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(IdentityHash(line, frame)));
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

std::string SqlText(std::string_view value) {
    std::string quoted = "'";
    for (const char c : value) {
        quoted.push_back(c);
        if (c == '\'') {
            quoted.push_back('\'');
        }
    }
    return quoted + "'";
}

// The receive time in nanoseconds since 1970, when it fits in 64 bits (1677 to 2262).
std::optional<std::int64_t> NanosecondsOf(const std::optional<ReceiveTime>& time) {
    constexpr std::int64_t kLimit =
        std::numeric_limits<std::int64_t>::max() / kNanosecondsPerSecond;
    if (!time || time->seconds >= kLimit || time->seconds <= -kLimit) {
        return std::nullopt;
    }
    return time->Nanoseconds();
}

// The time text a receive line starts with, rebuilt from its nanoseconds and the digits of
// its fraction: "YYYY-MM-DD HH:MM:SS" and, with digits, "." and those digits.
std::string TimeHead(std::int64_t nanoseconds, int digits) {
    ReceiveTime time;
    time.seconds = nanoseconds / kNanosecondsPerSecond;
    std::int64_t rest = nanoseconds % kNanosecondsPerSecond;
    if (rest < 0) {
        rest += kNanosecondsPerSecond;
        --time.seconds;
    }
    time.nanoseconds = static_cast<std::uint32_t>(rest);
    time.fractionDigits = digits;
    std::string text = Iso8601(time);
    text[10] = ' ';
    text.pop_back();  // the Z
    return text;
}

// The same text in SQL, for the views of the compact layout (rx_digits set).
constexpr std::string_view kTimeHeadSql =
    "datetime((rx_unix_ns - ((rx_unix_ns % 1000000000) + 1000000000) % 1000000000)"
    " / 1000000000, 'unixepoch') || CASE WHEN rx_digits > 0 THEN '.' ||"
    " substr(printf('%09d', ((rx_unix_ns % 1000000000) + 1000000000) % 1000000000), 1,"
    " rx_digits) ELSE '' END";

// A real number as SQL text that every SQLite reads as exactly that double: whole numbers
// below 2^49 with ".0", others as a whole number over a power of two. Empty when there is no
// such text (zero, not finite).
std::optional<std::string> ExactSqlReal(double k) {
    if (!std::isfinite(k) || k == 0) {
        return std::nullopt;
    }
    double whole = k;
    int shift = 0;
    while (whole != std::trunc(whole)) {
        if (shift == 62) {
            return std::nullopt;
        }
        whole *= 2;
        ++shift;
    }
    if (std::abs(whole) >= 0x1p53) {
        return std::nullopt;
    }
    const std::string digits = std::to_string(static_cast<std::int64_t>(whole));
    std::string text = std::abs(whole) < 0x1p49 ? digits + ".0" : "(" + digits + " * 1.0)";
    if (shift > 0) {
        text = "(" + text + " / " + std::to_string(std::int64_t{1} << shift) + ")";
    }
    return text;
}

// How a field's values are kept.
struct FieldForm {
    enum class Kind { Whole, Real, Scaled };
    Kind kind = Kind::Real;
    // Scaled: the steps that turn the kept whole number into the value, in their order.
    std::vector<Step> steps;
};

FieldForm FormOf(const FieldRow& row, bool whole, Layout layout) {
    FieldForm form;
    if (whole) {
        form.kind = FieldForm::Kind::Whole;
        return form;
    }
    if (layout != Layout::Compact || row.read == ReadAs::None || row.read == ReadAs::FloatLE ||
        row.finish != nullptr) {
        return form;
    }
    // The leading whole-number products stay in the kept number; the rest is the view's.
    bool leading = true;
    for (const Step& step : row.calibration.steps) {
        if (step.op == Step::Op::None || (leading && step.op == Step::Op::Times)) {
            continue;
        }
        leading = false;
        if (!ExactSqlReal(step.k)) {
            return form;
        }
        form.steps.push_back(step);
    }
    if (!form.steps.empty()) {
        form.kind = FieldForm::Kind::Scaled;
    }
    return form;
}

double ApplySteps(double value, std::span<const Step> steps) {
    for (const Step& step : steps) {
        value = step.op == Step::Op::Over ? value / step.k : value * step.k;
    }
    return value;
}

// The whole number that `steps` turn into exactly `value` (the same bits), if there is one.
std::optional<std::int64_t> ScaledNumber(double value, std::span<const Step> steps) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    double guess = value;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        guess = step->op == Step::Op::Over ? guess * step->k : guess / step->k;
    }
    if (!(std::abs(guess) < 0x1p52)) {
        return std::nullopt;
    }
    const std::int64_t near = std::llround(guess);
    for (const std::int64_t number : {near, near - 1, near + 1}) {
        if (std::bit_cast<std::uint64_t>(ApplySteps(static_cast<double>(number), steps)) ==
            std::bit_cast<std::uint64_t>(value)) {
            return number;
        }
    }
    return std::nullopt;
}

// The view's column of a field kept in `form`.
std::string FieldViewSql(const std::string& key, const FieldForm& form) {
    const std::string column = Quoted(key);
    if (form.kind != FieldForm::Kind::Scaled) {
        return column;
    }
    std::string value = column;
    for (const Step& step : form.steps) {
        value =
            "(" + value + (step.op == Step::Op::Over ? " / " : " * ") + *ExactSqlReal(step.k) + ")";
    }
    return "CASE WHEN typeof(" + column + ") = 'integer' THEN " + value + " ELSE " + column +
           " END AS " + column;
}

// The satellite time as seconds since 1970 when `text` is exactly what datetime() writes.
std::optional<std::int64_t> SatTimeSeconds(std::string_view text) {
    if (text.size() != kTimeTextLength) {
        return std::nullopt;
    }
    const std::optional<ReceiveTime> time = ParseReceiveTime(text);
    if (!time) {
        return std::nullopt;
    }
    return time->seconds;
}

// A prepared statement that finalizes itself.
class Statement {
  public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) {
        sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr);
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
    ~Database() { Close(); }
    bool Open(const std::string& path, int flags, std::string& error) {
        // One connection per thread: SQLite's own mutexes are not needed.
        if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            error = path + ": " + sqlite3_errmsg(db_);
            return false;
        }
        sqlite3_busy_timeout(db_, 10000);
        return true;
    }
    void Close() {
        // With statements still open the connection closes when the last is finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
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

// Bound texts and blobs are read during sqlite3_step only; the callers keep them until then.
void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string_view ColumnBytes(sqlite3_stmt* stmt, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    return bytes != nullptr
               ? std::string_view(bytes,
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
               : std::string_view();
}

bool SameFrame(sqlite3_stmt* stmt, int column, std::span<const std::uint8_t> frame) {
    const std::string_view held = ColumnBytes(stmt, column);
    return held.size() == frame.size() &&
           (frame.empty() || std::equal(frame.begin(), frame.end(),
                                        reinterpret_cast<const std::uint8_t*>(held.data())));
}

// Whether the database holds the archive's mark: "" when it does (`layout` then says which),
// else why not. A database without any table (a new file) is made an archive by the caller.
std::string ArchiveMark(sqlite3* db, bool& empty, Layout& layout) {
    Statement count(db, "SELECT count(*) FROM sqlite_master");
    if (!count) {
        return sqlite3_errmsg(db);
    }
    if (sqlite3_step(count.get()) != SQLITE_ROW) {
        return sqlite3_errmsg(db);
    }
    empty = sqlite3_column_int64(count.get(), 0) == 0;
    if (empty) {
        layout = Layout::Compact;
        return {};
    }
    Statement mark(db, "SELECT value FROM archive_info WHERE key = 'format'");
    if (!mark || sqlite3_step(mark.get()) != SQLITE_ROW) {
        return "a SQLite database of another program, not a station archive";
    }
    const std::string format(ColumnBytes(mark.get(), 0));
    if (format == kViewsFormat) {
        layout = Layout::Compact;
        return {};
    }
    if (format != kTablesFormat) {
        return "an archive of another layout (" + ShownText(format) + ")";
    }
    Statement version(db, "PRAGMA user_version");
    layout = version && sqlite3_step(version.get()) == SQLITE_ROW &&
                     sqlite3_column_int(version.get(), 0) >= kHashedVersion
                 ? Layout::Hashed
                 : Layout::Unique;
    return {};
}

// The table that keeps a kind's frames.
std::string RowsTable(std::string_view kind, Layout layout) {
    return layout == Layout::Compact ? std::string(kind) + "_rows" : std::string(kind);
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

// The SQL that makes a kind's table (and in the compact layout its view) and its indexes.
std::string KindSchema(const ExportTable& table, const std::vector<FieldForm>& forms,
                       Layout layout) {
    const std::string rows = Quoted(RowsTable(table.kind, layout));
    const std::string prefix = RowsTable(table.kind, layout);
    std::string schema;
    if (layout == Layout::Compact) {
        schema = "CREATE TABLE " + rows +
                 " (id INTEGER PRIMARY KEY, rx_unix_ns INTEGER, rx_digits INTEGER,"
                 " rx_tail TEXT NOT NULL, sat_time, frame BLOB NOT NULL,"
                 " import_id INTEGER NOT NULL REFERENCES imports (id), ident INTEGER";
    } else {
        schema = "CREATE TABLE " + rows + " (id INTEGER PRIMARY KEY, " +
                 (layout == Layout::Hashed ? "ident INTEGER NOT NULL, " : "") +
                 "rx_time TEXT, rx_unix_ns INTEGER,"
                 " rx_line TEXT NOT NULL, sat_time TEXT, frame BLOB NOT NULL,"
                 " import_id INTEGER NOT NULL REFERENCES imports (id)";
    }
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        // A scaled field's column has no type: its whole numbers and REALs stay as they are.
        static constexpr std::string_view kTypes[] = {" INTEGER", " REAL", ""};
        schema += ", " + Quoted(table.fields[i].key) +
                  std::string(kTypes[static_cast<int>(forms[i].kind)]);
    }
    schema += layout == Layout::Unique ? ", UNIQUE (rx_line, frame));" : ");";
    schema += "CREATE INDEX " + Quoted(prefix + "_rx_unix_ns") + " ON " + rows + " (rx_unix_ns);";
    if (layout == Layout::Hashed) {
        schema += "CREATE INDEX " + Quoted(prefix + "_ident") + " ON " + rows + " (ident);";
    }
    if (layout != Layout::Compact) {
        return schema;
    }
    schema += "CREATE INDEX " + Quoted(prefix + "_ident") + " ON " + rows +
              " (ident) WHERE ident IS NOT NULL;";
    schema += "CREATE VIEW " + Quoted(table.kind) +
              " AS SELECT id,"
              " replace(rx_head, ' ', 'T') || 'Z' AS rx_time, rx_unix_ns, coalesce(rx_head, '') || "
              "rx_tail AS rx_line,"
              " CASE WHEN typeof(sat_time) = 'integer' THEN datetime(sat_time, 'unixepoch')"
              " ELSE sat_time END AS sat_time, frame, import_id";
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        schema += ", " + FieldViewSql(table.fields[i].key, forms[i]);
    }
    schema += " FROM (SELECT *, CASE WHEN rx_digits IS NOT NULL THEN " + std::string(kTimeHeadSql) +
              " END AS rx_head FROM " + rows + ");";
    return schema;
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
    // What an import keeps per frame kind.
    struct Kind {
        Statement insert;
        Statement findByTime;  // compact layout
        Statement findByHash;  // hashed and compact layouts
        Statement findNewest;
        // The latest receive time the table holds, read when a transaction begins: a frame
        // received later cannot be there yet, and is not looked for.
        std::optional<std::int64_t> newest;
        std::vector<FieldForm> forms;
    };

    Database db;
    Layout layout = Layout::Compact;
    bool inTransaction = false;
    // Open made the file; until the first commit it is removed again when the import fails
    // (or a signal ends the program), so that a failed import leaves no empty archive.
    bool created = false;
    bool committed = false;
    std::array<int, 4> signalSlots{-1, -1, -1, -1};
    std::vector<ExportTable> tables;
    std::vector<Kind> kinds;
    Statement addImport;
    TableSet scratch;
    std::vector<double> values;
    std::string importedAt;
    std::string lastSource;
    std::int64_t importId = 0;
    bool haveImport = false;

    // The names of the file and of SQLite's files beside it.
    static std::array<std::string, 4> Files(const std::string& path) {
        return {path, path + "-journal", path + "-wal", path + "-shm"};
    }
    // Begins a transaction: the write lock, then what other importers may have added.
    bool Begin(std::string& error) {
        if (!db.Exec("BEGIN IMMEDIATE", error)) {
            return false;
        }
        inTransaction = true;
        return ReadNewest(error);
    }
    bool ReadNewest(std::string& error) {
        for (Kind& kind : kinds) {
            sqlite3_stmt* find = kind.findNewest.get();
            if (find == nullptr) {
                continue;
            }
            sqlite3_reset(find);
            if (sqlite3_step(find) != SQLITE_ROW) {
                error = sqlite3_errmsg(db.get());
                return false;
            }
            kind.newest.reset();
            if (sqlite3_column_type(find, 0) != SQLITE_NULL) {
                kind.newest = sqlite3_column_int64(find, 0);
            }
            sqlite3_reset(find);
        }
        return true;
    }
    void ForgetFiles() {
        const HoldEndSignals hold;
        for (int& slot : signalSlots) {
            if (slot >= 0) {
                UnregisterTemporaryFile(slot);
                slot = -1;
            }
        }
    }
};

ArchiveImport::ArchiveImport(const TelemetryProfile& profile, const std::string& source)
    : impl_(std::make_unique<Impl>()), profile_(profile), source_(source) {}

ArchiveImport::~ArchiveImport() {
    Impl& s = *impl_;
    if (s.inTransaction) {
        std::string ignored;
        s.db.Exec("ROLLBACK", ignored);
    }
    if (s.created && !s.committed) {
        // The connection closes once its statements are finalized: before its files go.
        s.kinds.clear();
        s.addImport = Statement();
        s.db.Close();
        for (const std::string& file : Impl::Files(path_)) {
            std::error_code ec;
            std::filesystem::remove(file, ec);
        }
    }
    s.ForgetFiles();
}

bool ArchiveImport::Open(const std::string& path, std::string& error) {
    path_ = path;
    Impl& s = *impl_;
    std::error_code ec;
    // A first import cut off by SIGKILL may leave pages without the header, and the journal
    // that SQLite rolls them back with.
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0 &&
        !LooksLikeSqlite(path) && !std::filesystem::exists(path + "-journal", ec)) {
        error = path + ": not a station archive (not a SQLite database); it is left as it is";
        return false;
    }
    {
        // A new archive is this import's own file until its first commit: a signal that ends
        // the program before then removes it (SIGKILL leaves an archive without tables).
        const HoldEndSignals hold;
        std::FILE* made = std::fopen(path.c_str(), "wbx");
        if (made != nullptr) {
            std::fclose(made);
            s.created = true;
            const std::array<std::string, 4> files = Impl::Files(path);
            for (std::size_t i = 0; i < files.size(); ++i) {
                s.signalSlots[i] = RegisterTemporaryFile(files[i].c_str());
            }
        }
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
    // A new archive takes WAL after its first commit: until then its pages, all new, go to
    // the file once (a rollback journal has nothing to keep of them) instead of to the log
    // and again to the file; cut off, it is rolled back to an empty database.
    if (!s.db.Exec(std::string("PRAGMA page_size = 16384; PRAGMA journal_mode = ") +
                       (s.created ? "DELETE" : "WAL") +
                       "; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16384",
                   why) ||
        !s.db.Exec("BEGIN IMMEDIATE", why)) {
        error = path + ": " + why;
        return false;
    }
    s.inTransaction = true;
    bool empty = false;
    why = ArchiveMark(db, empty, s.layout);
    if (!why.empty()) {
        error = path + ": " + why + "; it is left as it is";
        return false;
    }
    std::string schema;
    if (empty) {
        schema += "PRAGMA user_version = " + std::to_string(kCompactVersion) + ";";
        schema +=
            "CREATE TABLE archive_info (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO archive_info VALUES (" +
            SqlText(kFormatKey) + ", " + SqlText(kViewsFormat) +
            ");"
            "CREATE TABLE imports (id INTEGER PRIMARY KEY, source_log TEXT NOT NULL,"
            " imported_at TEXT NOT NULL, program TEXT NOT NULL);"
            "CREATE TABLE fields (kind TEXT NOT NULL, key TEXT NOT NULL, slot INTEGER NOT NULL,"
            " caption TEXT NOT NULL, unit TEXT NOT NULL, description TEXT NOT NULL,"
            " PRIMARY KEY (kind, key));";
    }
    s.tables = ExportTablesOf(profile_);
    const std::span<const FrameKind> kinds = profile_.Kinds();
    s.kinds.resize(s.tables.size());
    for (std::size_t t = 0; t < s.tables.size(); ++t) {
        const ExportTable& table = s.tables[t];
        const FrameKind& kind = kinds[table.table];
        for (const ExportField& field : table.fields) {
            const FieldRow* row = FindRow(kind, field.slot);
            s.kinds[t].forms.push_back(row != nullptr ? FormOf(*row, field.whole, s.layout)
                                                      : FieldForm{});
        }
        if (TableExists(db, RowsTable(table.kind, s.layout))) {
            continue;
        }
        schema += KindSchema(table, s.kinds[t].forms, s.layout);
        for (const FieldRow& row : kind.rows) {
            if (row.key.empty() || !kind.HoldsSlot(row.slot) || row.read == ReadAs::None) {
                continue;
            }
            std::string_view unit = row.unit;
            if (unit.find_first_not_of(' ') == std::string_view::npos) {
                unit = {};
            }
            schema += "INSERT OR REPLACE INTO fields VALUES (" + SqlText(table.kind) + ", " +
                      SqlText(row.key) + ", " + std::to_string(row.slot) + ", " +
                      SqlText(row.caption) + ", " + SqlText(unit) + ", " +
                      SqlText(row.description) + ");";
        }
    }
    if (!schema.empty() && !s.db.Exec(schema, why)) {
        error = path + ": " + why;
        return false;
    }
    for (std::size_t t = 0; t < s.tables.size(); ++t) {
        const ExportTable& table = s.tables[t];
        Impl::Kind& kind = s.kinds[t];
        const std::string rows = Quoted(RowsTable(table.kind, s.layout));
        // The same parameters in every layout: ?7 the hash, the fields from ?8.
        std::string sql =
            "INSERT INTO " + rows +
            (s.layout == Layout::Compact
                 ? " (rx_unix_ns, rx_digits, rx_tail, sat_time, frame, import_id, ident"
                 : " (rx_time, rx_unix_ns, rx_line, sat_time, frame, import_id");
        std::string marks = "?1, ?2, ?3, ?4, ?5, ?6";
        if (s.layout != Layout::Unique) {
            sql += s.layout == Layout::Hashed ? ", ident" : "";
            marks += ", ?7";
        }
        int index = 8;
        for (const ExportField& field : table.fields) {
            sql += ", " + Quoted(field.key);
            marks += ", ?" + std::to_string(index++);
        }
        sql += ") VALUES (" + marks + ")" +
               (s.layout == Layout::Unique ? " ON CONFLICT DO NOTHING" : "");
        kind.insert = Statement(db, sql);
        bool prepared = static_cast<bool>(kind.insert);
        if (s.layout == Layout::Hashed) {
            kind.findByHash =
                Statement(db, "SELECT rx_line, frame FROM " + rows + " WHERE ident = ?1");
            prepared = prepared && kind.findByHash;
        } else if (s.layout == Layout::Compact) {
            kind.findByHash =
                Statement(db, "SELECT rx_tail, frame FROM " + rows + " WHERE ident = ?1");
            kind.findByTime = Statement(
                db, "SELECT rx_digits, rx_tail, frame FROM " + rows + " WHERE rx_unix_ns = ?1");
            prepared = prepared && kind.findByHash && kind.findByTime;
        }
        if (s.layout != Layout::Unique) {
            kind.findNewest = Statement(db, "SELECT max(rx_unix_ns) FROM " + rows);
            prepared = prepared && kind.findNewest;
        }
        if (!prepared) {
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
    if (!s.ReadNewest(why)) {
        error = path + ": " + why;
        return false;
    }
    s.scratch = profile_.MakeTables();
    s.values.assign(static_cast<std::size_t>(profile_.LastSlot()) + 1, 0.0);
    s.importedAt = UtcNow();
    return true;
}

void ArchiveImport::OnDecodedFrame(const FrameContext& context, std::size_t table, std::int32_t) {
    Impl& s = *impl_;
    if (!error_.empty() || table >= s.kinds.size() || table >= s.scratch.size()) {
        return;
    }
    sqlite3* db = s.db.get();
    const auto fail = [&] { error_ = path_ + ": " + sqlite3_errmsg(db); };
    if (!s.inTransaction) {
        // After a commit of a follow: the next transaction begins with its first frame, so
        // that no write lock is held while nothing arrives.
        std::string why;
        if (!s.Begin(why)) {
            error_ = path_ + ": " + why;
            return;
        }
    }
    if (!s.haveImport || s.lastSource != source_) {
        sqlite3_stmt* add = s.addImport.get();
        sqlite3_reset(add);
        BindText(add, 1, source_);
        BindText(add, 2, s.importedAt);
        BindText(add, 3, profile_.ProgramName());
        if (sqlite3_step(add) != SQLITE_DONE) {
            fail();
            return;
        }
        s.importId = sqlite3_last_insert_rowid(db);
        s.lastSource = source_;
        s.haveImport = true;
    }
    Impl::Kind& kind = s.kinds[table];
    const std::string_view rxLine = WithoutLineEnd(context.RxTimeLine);
    const int length = std::clamp<int>(context.PduLength, 0, kFrameBufferSize);
    const std::span<const std::uint8_t> frame(context.FrameBuffer.data(),
                                              static_cast<std::size_t>(length));
    const std::optional<ReceiveTime> time = ParseReceiveTime(rxLine);
    const std::optional<std::int64_t> nanoseconds = NanosecondsOf(time);
    // The compact layout keeps the line after its time text.
    const int digits = nanoseconds ? time->fractionDigits : 0;
    const std::string_view tail =
        nanoseconds ? rxLine.substr(kTimeTextLength + (digits > 0 ? 1 + digits : 0)) : rxLine;
    std::optional<std::int64_t> ident;

    // Is the frame there already? Every row that may be it is compared in full. A frame
    // received after every frame of its table is new: there is nothing to look for.
    if (s.layout == Layout::Hashed || (s.layout == Layout::Compact && !nanoseconds)) {
        ident = IdentOf(rxLine, frame);
    }
    sqlite3_stmt* find = nullptr;
    if (!nanoseconds || (kind.newest && *nanoseconds <= *kind.newest)) {
        if (s.layout == Layout::Compact && nanoseconds) {
            find = kind.findByTime.get();
            sqlite3_reset(find);
            sqlite3_bind_int64(find, 1, *nanoseconds);
        } else if (ident) {
            find = kind.findByHash.get();
            sqlite3_reset(find);
            sqlite3_bind_int64(find, 1, *ident);
        }
    }
    if (find != nullptr) {
        const bool byTime = find == kind.findByTime.get();
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(find)) == SQLITE_ROW) {
            const int line = byTime ? 1 : 0;
            if ((!byTime || sqlite3_column_int(find, 0) == digits) &&
                ColumnBytes(find, line) == (byTime ? tail : rxLine) &&
                SameFrame(find, line + 1, frame)) {
                sqlite3_reset(find);
                ++counts_.present;
                return;
            }
        }
        sqlite3_reset(find);
        if (step != SQLITE_DONE) {
            fail();
            return;
        }
    }

    // A new frame: its values, decoded from the frame as its record decodes them.
    RecordTable& scratch = s.scratch[table];
    if (scratch.Count() >= kScratchRecords) {
        scratch.ResetCount();
    }
    const std::int32_t n = scratch.AppendRecord();
    scratch.KeepFrame(n, context.FrameBuffer);
    std::fill(s.values.begin(), s.values.end(), 0.0);
    scratch.ReadValues(n, s.values);

    const FrameKind& frameKind = profile_.Kinds()[table];
    sqlite3_stmt* insert = kind.insert.get();
    sqlite3_reset(insert);
    char satTime[kSatTimeTextRoom];
    const std::string_view satText =
        frameKind.satTime != nullptr
            ? std::string_view(satTime, frameKind.satTime(context.FrameBuffer, satTime))
            : std::string_view();
    std::string isoTime;
    if (s.layout == Layout::Compact) {
        if (nanoseconds) {
            sqlite3_bind_int64(insert, 1, *nanoseconds);
            sqlite3_bind_int(insert, 2, digits);
        } else {
            sqlite3_bind_null(insert, 1);
            sqlite3_bind_null(insert, 2);
        }
        BindText(insert, 3, tail);
        if (frameKind.satTime == nullptr) {
            sqlite3_bind_null(insert, 4);
        } else if (const std::optional<std::int64_t> seconds = SatTimeSeconds(satText)) {
            sqlite3_bind_int64(insert, 4, *seconds);
        } else {
            BindText(insert, 4, satText);
        }
    } else {
        if (time) {
            isoTime = Iso8601(*time);
            BindText(insert, 1, isoTime);
        } else {
            sqlite3_bind_null(insert, 1);
        }
        if (nanoseconds) {
            sqlite3_bind_int64(insert, 2, *nanoseconds);
        } else {
            sqlite3_bind_null(insert, 2);
        }
        BindText(insert, 3, rxLine);
        if (frameKind.satTime != nullptr) {
            BindText(insert, 4, satText);
        } else {
            sqlite3_bind_null(insert, 4);
        }
    }
    sqlite3_bind_blob(insert, 5, frame.data(), length, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 6, s.importId);
    if (ident) {
        sqlite3_bind_int64(insert, 7, *ident);
    } else if (s.layout == Layout::Compact) {
        sqlite3_bind_null(insert, 7);
    }
    const std::vector<ExportField>& fields = s.tables[table].fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int index = 8 + static_cast<int>(i);
        const double value = s.values[static_cast<std::size_t>(fields[i].slot)];
        const FieldForm& form = kind.forms[i];
        if (std::isnan(value)) {
            sqlite3_bind_null(insert, index);
        } else if (form.kind == FieldForm::Kind::Whole && std::isfinite(value) &&
                   std::abs(value) < 9.0e18 && value == std::trunc(value)) {
            sqlite3_bind_int64(insert, index, static_cast<sqlite3_int64>(value));
        } else if (const std::optional<std::int64_t> number = form.kind == FieldForm::Kind::Scaled
                                                                  ? ScaledNumber(value, form.steps)
                                                                  : std::nullopt) {
            sqlite3_bind_int64(insert, index, *number);
        } else {
            sqlite3_bind_double(insert, index, value);
        }
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
        fail();
        return;
    }
    if (sqlite3_changes(db) > 0) {
        ++counts_.added;
        if (nanoseconds && (!kind.newest || *nanoseconds > *kind.newest)) {
            kind.newest = nanoseconds;
        }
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
    if (!s.committed) {
        s.committed = true;
        s.ForgetFiles();
        // Should another connection hold the new archive open, the next import takes WAL.
        if (s.created) {
            s.db.Exec("PRAGMA journal_mode = WAL", why);
        }
    }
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
    bool empty = false;
    Layout layout = Layout::Compact;
    ArchiveMark(db.get(), empty, layout);
    // Every layout gives: kind, id, rx_unix_ns, rx_digits (NULL: the line is whole), the
    // line or its tail, the frame.
    const std::string lineColumns =
        layout == Layout::Compact ? "rx_digits, rx_tail" : "NULL AS rx_digits, rx_line";
    std::string sql;
    const std::span<const FrameKind> kinds = profile.Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const std::string rows = RowsTable(kinds[k].key, layout);
        if (!TableExists(db.get(), rows)) {
            continue;
        }
        if (!sql.empty()) {
            sql += " UNION ALL ";
        }
        sql += "SELECT " + std::to_string(k) + " AS kind, id, rx_unix_ns, " + lineColumns +
               ", frame FROM " + Quoted(rows);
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
        sqlite3_stmt* rows = select.get();
        if (range.since || range.until) {
            sqlite3_bind_int64(rows, 1,
                               range.since.value_or(std::numeric_limits<std::int64_t>::min()));
            sqlite3_bind_int64(rows, 2,
                               range.until.value_or(std::numeric_limits<std::int64_t>::max()));
        }
        FrameBytes buffer{};
        std::string line;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
            const std::string_view bytes = ColumnBytes(rows, 5);
            const auto length =
                static_cast<int>(std::min<std::size_t>(bytes.size(), kFrameBufferSize));
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
            std::copy_n(bytes.begin(), length, buffer.begin());
            const std::string_view text = ColumnBytes(rows, 4);
            std::string_view rxLine = text;
            if (sqlite3_column_type(rows, 3) != SQLITE_NULL) {
                line = TimeHead(sqlite3_column_int64(rows, 2), sqlite3_column_int(rows, 3));
                line.append(text);
                rxLine = line;
            }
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
