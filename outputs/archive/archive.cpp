#include "outputs/archive/archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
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

// The time text a receive line starts with (ReceiveTimeLine of its nanoseconds and the
// digits of its fraction) in SQL, for the views of the compact layout (rx_digits set).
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

// How long an import waits for another program that writes the archive before it gives up,
// and after how long it says that it waits.
constexpr auto kBusyLimit = std::chrono::minutes(5);
constexpr auto kBusyNotice = std::chrono::seconds(3);
// A follow's attempt to write waits this long at most; its frames wait for the next attempt.
constexpr auto kLiveAttempt = std::chrono::milliseconds(250);
// What one file may cost: the largest text or blob SQLite makes or reads (a frame is 513
// bytes, a receive line a line of a log), and the memory SQLite may take in all.
constexpr int kValueLimit = 16 << 20;
constexpr sqlite3_int64 kHeapLimit = sqlite3_int64{1} << 30;

// The path as a SQLite URI that names exactly that file: a path is never read as a URI of
// its own (file:..., ?mode=memory), whatever it holds.
std::string FileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || c == '/' || c == '.' || c == '-' || c == '_' ||
            c == '~') {
            uri.push_back(c);
        } else {
            uri += {'%', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return uri;
}

class Database {
  public:
    using Clock = std::chrono::steady_clock;

    ~Database() { Close(); }
    // `immutable`: the file is read as it stands, without locks or SQLite's files beside it.
    bool Open(const std::string& path, int flags, std::string& error, bool immutable = false) {
        const std::string uri = FileUri(path) + (immutable ? "?immutable=1" : "");
        // One connection per thread: SQLite's own mutexes are not needed.
        if (sqlite3_open_v2(uri.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                            nullptr) != SQLITE_OK) {
            error = path + ": " + sqlite3_errmsg(db_);
            return false;
        }
        // Any file may come in by its content: its schema runs no function with side effects,
        // its triggers never fire, it cannot be made corrupt through SQL, and no value it holds
        // grows past the limit.
        static const bool heapLimited = (sqlite3_hard_heap_limit64(kHeapLimit), true);
        (void)heapLimited;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kValueLimit);
        sqlite3_busy_handler(db_, &Database::Busy, this);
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
    // Exec that also waits where SQLite does not call the busy handler (a change of the
    // journal mode).
    bool ExecWaiting(const std::string& sql, std::string& error) {
        const Clock::time_point start = Clock::now();
        bool told = false;
        while (!Exec(sql, error)) {
            if ((sqlite3_errcode(db_) & 0xff) != SQLITE_BUSY || Clock::now() - start > busyLimit) {
                return false;
            }
            if (!told && Clock::now() - start >= kBusyNotice) {
                told = true;
                Notice();
            }
            sqlite3_sleep(20);
        }
        return true;
    }
    bool IsBusy() const { return (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY; }

    // How long a statement waits for another connection's lock.
    Clock::duration busyLimit = kBusyLimit;
    // Said once a statement has waited kBusyNotice.
    std::function<void()> onWait;

  private:
    static int Busy(void* self, int count) {
        auto& db = *static_cast<Database*>(self);
        const Clock::time_point now = Clock::now();
        if (count == 0) {
            db.waitStart_ = now;
            db.told_ = false;
        }
        if (now - db.waitStart_ > db.busyLimit) {
            return 0;
        }
        if (!db.told_ && now - db.waitStart_ >= kBusyNotice) {
            db.told_ = true;
            db.Notice();
        }
        sqlite3_sleep(std::min(count + 1, 50));
        return 1;
    }
    void Notice() const {
        if (onWait) {
            onWait();
        }
    }

    sqlite3* db_ = nullptr;
    Clock::time_point waitStart_{};
    bool told_ = false;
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

// The table that keeps a kind's frames.
std::string RowsTable(std::string_view kind, Layout layout) {
    return layout == Layout::Compact ? std::string(kind) + "_rows" : std::string(kind);
}

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    ReceiveTime time;
    time.seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return Iso8601(time);
}

// The start of the CREATE TABLE of a kind's table `name`, up to its fields' columns.
std::string TableHead(const std::string& name, Layout layout) {
    if (layout == Layout::Compact) {
        return "CREATE TABLE " + Quoted(name) +
               " (id INTEGER PRIMARY KEY, rx_unix_ns INTEGER, rx_digits INTEGER,"
               " rx_tail TEXT NOT NULL, sat_time, frame BLOB NOT NULL,"
               " import_id INTEGER NOT NULL REFERENCES imports (id), ident INTEGER";
    }
    return "CREATE TABLE " + Quoted(name) + " (id INTEGER PRIMARY KEY, " +
           (layout == Layout::Hashed ? "ident INTEGER NOT NULL, " : "") +
           "rx_time TEXT, rx_unix_ns INTEGER,"
           " rx_line TEXT NOT NULL, sat_time TEXT, frame BLOB NOT NULL,"
           " import_id INTEGER NOT NULL REFERENCES imports (id)";
}

std::string_view TableEnd(Layout layout) {
    return layout == Layout::Unique ? ", UNIQUE (rx_line, frame))" : ")";
}

// The indexes of a kind's table `name`.
std::vector<std::string> IndexesOf(const std::string& name, Layout layout) {
    const std::string rows = Quoted(name);
    std::vector<std::string> indexes{"CREATE INDEX " + Quoted(name + "_rx_unix_ns") + " ON " +
                                     rows + " (rx_unix_ns)"};
    if (layout == Layout::Hashed) {
        indexes.push_back("CREATE INDEX " + Quoted(name + "_ident") + " ON " + rows + " (ident)");
    } else if (layout == Layout::Compact) {
        indexes.push_back("CREATE INDEX " + Quoted(name + "_ident") + " ON " + rows +
                          " (ident) WHERE ident IS NOT NULL");
    }
    return indexes;
}

// The start and end of the view of the compact layout named `kind`.
std::string ViewHead(std::string_view kind) {
    return "CREATE VIEW " + Quoted(kind) +
           " AS SELECT id,"
           " replace(rx_head, ' ', 'T') || 'Z' AS rx_time, rx_unix_ns, coalesce(rx_head, '') || "
           "rx_tail AS rx_line,"
           " CASE WHEN typeof(sat_time) = 'integer' THEN datetime(sat_time, 'unixepoch')"
           " ELSE sat_time END AS sat_time, frame, import_id";
}

std::string ViewEnd(std::string_view kind) {
    return " FROM (SELECT *, CASE WHEN rx_digits IS NOT NULL THEN " + std::string(kTimeHeadSql) +
           " END AS rx_head FROM " + Quoted(RowsTable(kind, Layout::Compact)) + ")";
}

// The SQL that makes a kind's table (and in the compact layout its view) and its indexes.
std::string KindSchema(const ExportTable& table, const std::vector<FieldForm>& forms,
                       Layout layout) {
    const std::string rows = Quoted(RowsTable(table.kind, layout));
    std::string schema = TableHead(RowsTable(table.kind, layout), layout);
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        // A scaled field's column has no type: its whole numbers and REALs stay as they are.
        static constexpr std::string_view kTypes[] = {" INTEGER", " REAL", ""};
        schema += ", " + Quoted(table.fields[i].key) +
                  std::string(kTypes[static_cast<int>(forms[i].kind)]);
    }
    schema += std::string(TableEnd(layout)) + ";";
    for (const std::string& index : IndexesOf(RowsTable(table.kind, layout), layout)) {
        schema += index + ";";
    }
    if (layout != Layout::Compact) {
        return schema;
    }
    schema += ViewHead(table.kind);
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        schema += ", " + FieldViewSql(table.fields[i].key, forms[i]);
    }
    schema += ViewEnd(table.kind) + ";";
    return schema;
}

// The tables every archive has, as sqlite_master keeps their SQL.
constexpr std::string_view kInfoTableSql =
    "CREATE TABLE archive_info (key TEXT PRIMARY KEY, value TEXT NOT NULL)";
constexpr std::string_view kImportsTableSql =
    "CREATE TABLE imports (id INTEGER PRIMARY KEY, source_log TEXT NOT NULL,"
    " imported_at TEXT NOT NULL, program TEXT NOT NULL)";
constexpr std::string_view kFieldsTableSql =
    "CREATE TABLE fields (kind TEXT NOT NULL, key TEXT NOT NULL, slot INTEGER NOT NULL,"
    " caption TEXT NOT NULL, unit TEXT NOT NULL, description TEXT NOT NULL,"
    " PRIMARY KEY (kind, key))";

// Whether `sql` is what this program writes for the table `name` that keeps a kind's frames in
// `layout`: its fixed columns, then only columns of fields ("key" with INTEGER, REAL or no
// type), nothing else.
bool IsRowsTableSql(std::string_view sql, const std::string& name, Layout layout) {
    const std::string head = TableHead(name, layout);
    if (!sql.starts_with(head)) {
        return false;
    }
    std::string_view rest = sql.substr(head.size());
    const std::string_view end = TableEnd(layout);
    while (rest != end) {
        if (!rest.starts_with(", \"")) {
            return false;
        }
        rest.remove_prefix(3);
        for (;;) {
            const std::size_t quote = rest.find('"');
            if (quote == std::string_view::npos) {
                return false;
            }
            const bool doubled = rest.substr(quote, 2) == "\"\"";
            rest.remove_prefix(quote + (doubled ? 2 : 1));
            if (!doubled) {
                break;
            }
        }
        for (const std::string_view type : {" INTEGER", " REAL"}) {
            if (rest.starts_with(type)) {
                rest.remove_prefix(type.size());
                break;
            }
        }
    }
    return true;
}

// What sqlite_master says of the object named `name` (any case): its type and SQL.
struct SchemaEntry {
    std::string type;
    std::string sql;
};
std::optional<SchemaEntry> FindEntry(sqlite3* db, std::string_view name) {
    Statement find(db, "SELECT type, sql FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    if (!find) {
        return std::nullopt;
    }
    BindText(find.get(), 1, name);
    if (sqlite3_step(find.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return SchemaEntry{std::string(ColumnBytes(find.get(), 0)),
                       std::string(ColumnBytes(find.get(), 1))};
}

// Whether the archive holds a table that keeps a kind's frames under `name`: false when there
// is none; `problem` is set when something of that name is there that this program did not
// make (a view, a table of other columns).
bool HasRowsTable(sqlite3* db, const std::string& name, Layout layout, std::string& problem) {
    const std::optional<SchemaEntry> entry = FindEntry(db, name);
    if (!entry) {
        return false;
    }
    if (entry->type != "table" || !IsRowsTableSql(entry->sql, name, layout)) {
        problem = "its " + entry->type + " " + Quoted(name) + " is not one this program makes";
        return false;
    }
    return true;
}

// Why the archive's schema is not one this program made (empty when it is): every table,
// index and view must be one it makes in `layout`, and there must be nothing else (no
// trigger, no other index or view on its tables). Only such an archive is written into.
std::string SchemaProblem(sqlite3* db, Layout layout) {
    Statement all(db, "SELECT type, name, tbl_name, sql FROM sqlite_master");
    if (!all) {
        return sqlite3_errmsg(db);
    }
    std::vector<SchemaEntry> views;
    std::vector<std::string> viewNames;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(all.get())) == SQLITE_ROW) {
        const std::string type(ColumnBytes(all.get(), 0));
        const std::string name(ColumnBytes(all.get(), 1));
        const std::string table(ColumnBytes(all.get(), 2));
        const std::string_view sql = ColumnBytes(all.get(), 3);
        const std::string what = type + " " + Quoted(name);
        bool known = false;
        if (type == "table") {
            known = (name == "archive_info" && sql == kInfoTableSql) ||
                    (name == "imports" && sql == kImportsTableSql) ||
                    (name == "fields" && sql == kFieldsTableSql) || name == "sqlite_stat1" ||
                    IsRowsTableSql(sql, name, layout);
        } else if (type == "index") {
            if (sqlite3_column_type(all.get(), 3) == SQLITE_NULL) {
                // The index SQLite makes for a table's PRIMARY KEY or UNIQUE.
                known = name.starts_with("sqlite_autoindex_" + table + "_");
            } else {
                for (const std::string& index : IndexesOf(table, layout)) {
                    known = known || sql == index;
                }
            }
        } else if (type == "view" && layout == Layout::Compact) {
            known = sql.starts_with(ViewHead(name)) && sql.ends_with(ViewEnd(name));
        }
        if (!known) {
            return std::string(type == "index" ? "it holds an " : "it holds a ") + what +
                   " that this program does not make";
        }
    }
    if (step != SQLITE_DONE) {
        return sqlite3_errmsg(db);
    }
    return {};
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
    // Only the table this program makes is read: never a view or another table of that name.
    const std::optional<SchemaEntry> info = FindEntry(db, "archive_info");
    if (!info) {
        return "a SQLite database of another program, not a station archive";
    }
    if (info->type != "table" || info->sql != kInfoTableSql) {
        return "a SQLite database of another program, not a station archive (its " + info->type +
               " archive_info is not one this program makes)";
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
    if (s.writer.joinable()) {
        {
            const std::lock_guard lock(s.mutex);
            s.abandoned = true;
        }
        s.wake.notify_one();
        s.writer.join();
    }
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
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = path + ": not a station archive (not a regular file); it is left as it is";
        return false;
    }
    // A first import cut off by SIGKILL may leave pages without the header, and the journal
    // that SQLite rolls them back with.
    if (std::filesystem::exists(status) && std::filesystem::file_size(path, ec) > 0 &&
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
    s.db.onWait = [this] {
        if (Say) {
            Say(path_ + ": another program is writing the archive; waiting for it");
        }
    };
    sqlite3* db = s.db.get();
    std::string why;
    // Pages of 16 KiB (taken by a new archive only): rows of a few hundred bytes fill them
    // with less overhead, and an import writes fewer pages.
    // WAL: a reader never sees a half import, and an import cut off (a signal, SIGKILL, a
    // full disk) leaves only uncommitted pages in the log, which the next opening drops.
    // A new archive takes WAL after its first commit: until then its pages, all new, go to
    // the file once (a rollback journal has nothing to keep of them) instead of to the log
    // and again to the file; cut off, it is rolled back to an empty database.
    // The change of the journal mode waits for another import as every statement does.
    if (!s.db.Exec("PRAGMA page_size = 16384", why) ||
        !s.db.ExecWaiting(std::string("PRAGMA journal_mode = ") + (s.created ? "DELETE" : "WAL"),
                          why) ||
        !s.db.Exec("PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16384", why) ||
        !s.db.Exec("BEGIN IMMEDIATE", why)) {
        error = path + ": " + why;
        return false;
    }
    s.inTransaction = true;
    bool empty = false;
    why = ArchiveMark(db, empty, s.layout);
    // Only into an archive of this program's own making: another program's triggers,
    // indexes or views on its tables would run, or take, what the import writes.
    if (why.empty() && !empty) {
        why = SchemaProblem(db, s.layout);
    }
    if (!why.empty()) {
        error = path + ": " + why + "; it is left as it is";
        return false;
    }
    std::string schema;
    if (empty) {
        schema += "PRAGMA user_version = " + std::to_string(kCompactVersion) + ";";
        schema += std::string(kInfoTableSql) + ";INSERT INTO archive_info VALUES (" +
                  SqlText(kFormatKey) + ", " + SqlText(kViewsFormat) + ");" +
                  std::string(kImportsTableSql) + ";" + std::string(kFieldsTableSql) + ";";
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
        if (HasRowsTable(db, RowsTable(table.kind, s.layout), s.layout, why)) {
            continue;
        }
        if (!why.empty()) {
            error = path + ": " + why + "; it is left as it is";
            return false;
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
        // Each statement is checked as it is made: SQLite's message is the one of the first
        // that cannot be (a table without a field's column).
        const auto prepare = [&](Statement& statement, const std::string& text) {
            statement = Statement(db, text);
            if (!statement) {
                error = path + ": its table " + rows +
                        " does not have the columns this program writes (" + sqlite3_errmsg(db) +
                        "); it is left as it is";
            }
            return static_cast<bool>(statement);
        };
        if (!prepare(kind.insert, sql)) {
            return false;
        }
        if (s.layout == Layout::Hashed &&
            !prepare(kind.findByHash, "SELECT rx_line, frame FROM " + rows + " WHERE ident = ?1")) {
            return false;
        }
        if (s.layout == Layout::Compact &&
            (!prepare(kind.findByHash,
                      "SELECT rx_tail, frame FROM " + rows + " WHERE ident = ?1") ||
             !prepare(kind.findByTime, "SELECT rx_digits, rx_tail, frame FROM " + rows +
                                           " WHERE rx_unix_ns = ?1"))) {
            return false;
        }
        if (s.layout != Layout::Unique &&
            !prepare(kind.findNewest, "SELECT max(rx_unix_ns) FROM " + rows)) {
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
    if (s.live) {
        // The archive is made (or found right) at once; then no lock is held until frames
        // arrive, and those are stored by the import's thread.
        if (!Commit(error)) {
            return false;
        }
        s.db.busyLimit = kLiveAttempt;
        s.db.onWait = nullptr;
        s.writer = std::thread([this] { Write(); });
    }
    return true;
}

void ArchiveImport::OnDecodedFrame(const FrameContext& context, std::size_t table, std::int32_t) {
    Impl& s = *impl_;
    if (table >= s.kinds.size() || table >= s.scratch.size()) {
        return;
    }
    if (s.live) {
        // Kept for the import's thread, which stores it at the next commit.
        Impl::Arrived arrived;
        arrived.table = table;
        arrived.frame = context.FrameBuffer;
        arrived.length = context.PduLength;
        arrived.line = WithoutLineEnd(context.RxTimeLine);
        arrived.source = source_;
        const std::lock_guard lock(s.mutex);
        s.arrived.push_back(std::move(arrived));
        return;
    }
    if (!error_.empty()) {
        return;
    }
    if (!s.inTransaction) {
        // After a commit: the next transaction begins with the next frame.
        std::string why;
        if (!s.Begin(why)) {
            error_ = path_ + ": " + why;
            return;
        }
    }
    std::string why;
    if (!Store(context, table, source_, why)) {
        error_ = path_ + ": " + why;
    }
}

bool ArchiveImport::Store(const FrameContext& context, std::size_t table, const std::string& source,
                          std::string& error) {
    Impl& s = *impl_;
    sqlite3* db = s.db.get();
    const auto fail = [&] {
        error = sqlite3_errmsg(db);
        return false;
    };
    if (!s.haveImport || s.lastSource != source) {
        sqlite3_stmt* add = s.addImport.get();
        sqlite3_reset(add);
        BindText(add, 1, source);
        BindText(add, 2, s.importedAt);
        BindText(add, 3, profile_.ProgramName());
        if (sqlite3_step(add) != SQLITE_DONE) {
            return fail();
        }
        sqlite3_reset(add);
        s.importId = sqlite3_last_insert_rowid(db);
        s.lastSource = source;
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
                return true;
            }
        }
        sqlite3_reset(find);
        if (step != SQLITE_DONE) {
            return fail();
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
        const bool stored = fail();
        sqlite3_reset(insert);
        return stored;
    }
    sqlite3_reset(insert);
    if (sqlite3_changes(db) > 0) {
        ++counts_.added;
        if (nanoseconds && (!kind.newest || *nanoseconds > *kind.newest)) {
            kind.newest = nanoseconds;
        }
    } else {
        ++counts_.present;
    }
    return true;
}

void ArchiveImport::Live(std::function<void(const std::string&)> say,
                         std::function<void()> failed) {
    Impl& s = *impl_;
    s.live = true;
    s.say = std::move(say);
    s.failed = std::move(failed);
}

bool ArchiveImport::Commit(std::string& error) {
    Impl& s = *impl_;
    if (s.writer.joinable()) {
        {
            const std::lock_guard lock(s.mutex);
            if (!s.liveError.empty()) {
                error = s.liveError;
                return false;
            }
        }
        s.wake.notify_one();
        return true;
    }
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

bool ArchiveImport::Finish(std::string& error) {
    Impl& s = *impl_;
    if (!s.writer.joinable()) {
        return Commit(error);
    }
    {
        const std::lock_guard lock(s.mutex);
        s.ending = true;
    }
    s.wake.notify_one();
    s.writer.join();
    if (!s.liveError.empty()) {
        error = s.liveError;
        return false;
    }
    return true;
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
    // Every layout gives: kind, id, rx_unix_ns, rx_digits (NULL: the line is whole), the
    // line or its tail, the frame.
    const std::string lineColumns =
        layout == Layout::Compact ? "rx_digits, rx_tail" : "NULL AS rx_digits, rx_line";
    std::string sql;
    const std::span<const FrameKind> kinds = profile.Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const std::string rows = RowsTable(kinds[k].key, layout);
        std::string problem;
        if (!HasRowsTable(db.get(), rows, layout, problem)) {
            if (!problem.empty()) {
                result.error = path + ": " + problem + "; it is not read";
                return result;
            }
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
    // What one row may cost, counted in SQLite's steps: its share of sorting the whole file
    // and more. A file that takes far more is not read on (and a cancel is heard here too).
    struct Budget {
        std::uint64_t limit = 0;
        std::uint64_t spent = 0;
        bool exceeded = false;
        const std::atomic<bool>* cancel = nullptr;
    } budget;
    budget.limit = 100'000'000 + result.bytes * 20;
    budget.cancel = options.cancel;
    constexpr int kStepsPerCall = 1000;
    sqlite3_progress_handler(
        db.get(), kStepsPerCall,
        [](void* data) {
            auto& b = *static_cast<Budget*>(data);
            b.spent += kStepsPerCall;
            b.exceeded = b.spent > b.limit;
            return b.exceeded || (b.cancel != nullptr && b.cancel->load()) ? 1 : 0;
        },
        &budget);
    if (!sql.empty()) {
        sql += " ORDER BY rx_unix_ns, kind, id";
        Statement select(db.get(), sql);
        if (!select) {
            result.error = path + ": the tables do not have the columns this program reads (" +
                           sqlite3_errmsg(db.get()) + ")";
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
            handler.OnFrame(context);
            ++frames;
            budget.spent = 0;
            if (options.cancel != nullptr && frames % 4096 == 0 && options.cancel->load()) {
                result.cancelled = true;
                result.error = path + ": cancelled";
                return result;
            }
        }
        if (step != SQLITE_DONE) {
            if (options.cancel != nullptr && options.cancel->load()) {
                result.cancelled = true;
                result.error = path + ": cancelled";
            } else if (budget.exceeded) {
                result.error = path +
                               ": reading it takes far more work than an archive of its "
                               "size; it is not read on";
            } else if (sqlite3_errcode(db.get()) == SQLITE_TOOBIG) {
                result.error = path + ": it holds a value larger than any an archive keeps (" +
                               sqlite3_errmsg(db.get()) + "); it is not read on";
            } else {
                result.error = path + ": " + sqlite3_errmsg(db.get());
            }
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
