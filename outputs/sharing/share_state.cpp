/*
 * Keeps the sharing queue in an SQLite file that several runs and threads use, each with its own
 * connection. frames stores each (receive time, frame) pair once, and deliveries has one row per
 * server and frame, which is waiting, accepted or refused. Add and Take run in immediate
 * transactions. Take marks a frame as held by this run until a time, and first frees the holds of
 * runs that have surely ended. Every other call needs a ShareState from Open, which makes the
 * folder, switches to write-ahead logging, creates the tables and adds the holder column.
 * SharingStatePath picks the file's place from XDG_STATE_HOME or HOME.
 */
#include "outputs/sharing/share_state.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// The time a connection waits for another connection's write lock before a call fails.
constexpr int kBusyMilliseconds = 10'000;

// Unix time in seconds, the unit of held_until and changed.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A prepared statement, finalised when it goes.
class Statement {
  public:
    // A failed prepare leaves a null statement, which Ok reports and finalize accepts.
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
            statement_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return statement_ != nullptr; }
    void Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go before Step.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return sqlite3_step(statement_); }
    // Clearing the bindings makes a reused statement start with NULL in every parameter.
    void Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    std::int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
    // A NULL column gives an empty string. The length comes from column_bytes, so zero bytes
    // inside are kept.
    std::string Text(int column) {
        const auto* text = sqlite3_column_text(statement_, column);
        return text == nullptr
                   ? std::string()
                   : std::string(
                         reinterpret_cast<const char*>(text),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// The UNIQUE pair lets Add find a frame that is already stored. The (server, frame_id) key makes a
// second delivery row for the same pair an ignored insert. The index serves lookups by server and
// state in frame order, and held_until 0 means not held.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS frames (
    id INTEGER PRIMARY KEY,
    rx_time TEXT NOT NULL,
    frame TEXT NOT NULL,
    UNIQUE (rx_time, frame)
);
CREATE TABLE IF NOT EXISTS deliveries (
    frame_id INTEGER NOT NULL REFERENCES frames (id),
    server TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('waiting', 'accepted', 'refused')),
    held_until INTEGER NOT NULL DEFAULT 0,
    answer TEXT,
    changed INTEGER NOT NULL,
    PRIMARY KEY (server, frame_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS deliveries_by_state ON deliveries (server, state, frame_id);
)sql";

// A run as a hold records it: "PID START BOOT", where START is when the process began
// (clock ticks after boot) and BOOT names the boot, so that a later process of the same
// number is not taken for it. Only the number where those cannot be read.
std::string ProcessStart(const std::string& pid) {
    // The result is empty when the file is missing or has fewer than 20 fields after the name.
    // rfind finds the last ')', so a name that holds ')' is still skipped whole.
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command name (which is in parentheses and may hold blanks); the
    // start time is the 20th of them.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 0; i < 20 && (fields >> field); ++i) {
    }
    return fields ? field : std::string();
}

// Empty when the file cannot be read.
std::string BootId() {
    std::ifstream boot("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(boot, id);
    return id;
}

// Built once per process. The holds of every thread of one run carry the same text, and on Windows
// that text is empty.
const std::string& ThisRun() {
#if defined(_WIN32)
    static const std::string run;
#else
    static const std::string run = [] {
        const std::string pid = std::to_string(::getpid());
        const std::string start = ProcessStart(pid);
        return start.empty() ? pid : pid + " " + start + " " + BootId();
    }();
#endif
    return run;
}

// Whether the run of a hold may still be going: false only when it surely ended.
bool RunMayGoOn(const std::string& run) {
#if defined(_WIN32)
    (void)run;
    return true;
#else
    // A hold that cannot be parsed counts as still going. The limit of 9 digits keeps stol and
    // pid_t in range.
    std::istringstream fields(run);
    std::string pid, start, boot;
    fields >> pid >> start >> boot;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) {
        return true;
    }
    if (!start.empty()) {
        if (boot != BootId()) {
            return false;  // a run of an earlier boot
        }
        const std::string now = ProcessStart(pid);
        // When /proc works, a process of that number with a different start time, or none at all,
        // means the run ended. Without /proc, kill with signal 0 tests only that the number
        // exists, and EPERM means it exists under another user.
        if (!now.empty() || std::filesystem::exists("/proc/self/stat")) {
            return now == start;
        }
    }
    return ::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace

// XDG_STATE_HOME is used only when it is set, not empty and absolute; otherwise HOME/.local/state.
// With neither, the result is empty, which Open reports.
std::string SharingStatePath(const EnvironmentReader& env) {
    fs::path folder;
    const std::optional<std::string> state = env("XDG_STATE_HOME");
    if (state && !state->empty() && fs::path(*state).is_absolute()) {
        folder = fs::path(*state);
    } else {
        const std::optional<std::string> home = env("HOME");
        if (!home || home->empty()) {
            return {};
        }
        folder = fs::path(*home) / ".local" / "state";
    }
    return (folder / "orvanta1" / kSharingStateName).string();
}

std::string SharingStatePath() {
    // An unset variable gives nullopt, so unset and empty can be told apart above.
    return SharingStatePath([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    });
}

// Each thread needs its own ShareState, because NOMUTEX leaves the connection unguarded by SQLite.
std::unique_ptr<ShareState> ShareState::Open(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "no folder for the sharing state: neither XDG_STATE_HOME nor HOME is set";
        return nullptr;
    }
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    // A state folder the program makes is the user's alone.
    if (fs::create_directories(folder, ec) && !ec) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    if (ec) {
        error = folder.string() + ": " + ec.message();
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        // A failed open can still leave a handle that holds the message, and it is closed after it
        // is read.
        error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<ShareState> state(new ShareState(db));
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    // Write-ahead log: readers do not wait for a writer, and a change is durable once its
    // transaction ends.
    if (!state->Execute("PRAGMA journal_mode = WAL") ||
        !state->Execute("PRAGMA synchronous = FULL") ||
        !state->Execute("PRAGMA foreign_keys = ON") || !state->Execute(kSchema) ||
        !state->AddHolder()) {
        // Returning the null pointer destroys state, which closes the connection.
        error = path + ": " + state->Error();
        return nullptr;
    }
    return state;
}

// A count of -1 means the query failed, and Open fails with it. When the column exists, nothing is
// changed.
bool ShareState::AddHolder() {
    // Files of earlier versions lack the column of the run that holds a frame.
    std::int64_t has = -1;
    {
        Statement column(db_,
                         "SELECT COUNT(*) FROM pragma_table_info('deliveries') WHERE name = "
                         "'holder'");
        if (column.Ok() && column.Step() == SQLITE_ROW) {
            has = column.Int(0);
        }
    }
    if (has < 0) {
        return false;
    }
    return has > 0 || Execute("ALTER TABLE deliveries ADD COLUMN holder TEXT");
}

// Only holds still in force that belong to other runs are checked, each holder once. The freeing
// update has no server condition, so an ended run's waiting frames are freed for every server.
// Failures are ignored, and those holds just run out.
void ShareState::FreeHoldsOfEndedRuns(const std::string& server, std::int64_t now) {
    std::vector<std::string> ended;
    {
        Statement holders(db_,
                          "SELECT DISTINCT holder FROM deliveries WHERE server = ?1 AND "
                          "state = 'waiting' AND held_until > ?2 AND holder IS NOT NULL");
        holders.Bind(1, server);
        holders.Bind(2, now);
        while (holders.Ok() && holders.Step() == SQLITE_ROW) {
            const std::string run = holders.Text(0);
            if (run != ThisRun() && !RunMayGoOn(run)) {
                ended.push_back(run);
            }
        }
    }
    for (const std::string& run : ended) {
        Statement free(db_,
                       "UPDATE deliveries SET held_until = 0, holder = NULL WHERE holder = ?1 "
                       "AND state = 'waiting'");
        free.Bind(1, run);
        if (free.Ok()) {
            free.Step();
        }
    }
}

ShareState::~ShareState() {
    sqlite3_close(db_);
}

std::string ShareState::Error() const {
    return sqlite3_errmsg(db_);
}

// On failure the message is read through Error.
bool ShareState::Execute(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t ShareState::Add(const std::vector<SharedFrame>& frames,
                             const std::vector<std::string>& servers) {
    // The write lock is taken at the start, so a batch is stored whole or not at all and never
    // interleaves with another run's.
    if (!Execute("BEGIN IMMEDIATE")) {
        return -1;
    }
    // The no-op update on conflict makes RETURNING give the id of a frame that is already stored;
    // DO NOTHING would return no row.
    Statement frame(db_,
                    "INSERT INTO frames (rx_time, frame) VALUES (?1, ?2) "
                    "ON CONFLICT (rx_time, frame) DO UPDATE SET rx_time = rx_time "
                    "RETURNING id");
    Statement delivery(db_,
                       "INSERT OR IGNORE INTO deliveries (frame_id, server, state, changed) "
                       "VALUES (?1, ?2, 'waiting', ?3)");
    std::int64_t added = 0;
    bool ok = frame.Ok() && delivery.Ok();
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
        frame.Bind(1, frames[i].timestamp);
        frame.Bind(2, frames[i].frameHex);
        ok = frame.Step() == SQLITE_ROW;
        const std::int64_t id = ok ? frame.Int(0) : 0;
        // The second Step finishes the statement before Reset.
        ok = ok && frame.Step() == SQLITE_DONE;
        frame.Reset();
        for (const std::string& server : servers) {
            if (!ok) {
                break;
            }
            delivery.Bind(1, id);
            delivery.Bind(2, server);
            delivery.Bind(3, Now());
            ok = delivery.Step() == SQLITE_DONE;
            // An ignored insert changes 0 rows, so only new deliveries count. For example, 2
            // frames for 2 servers, with one delivery already present, gives 3.
            added += sqlite3_changes(db_);
            delivery.Reset();
        }
    }
    if (!ok) {
        Execute("ROLLBACK");
        return -1;
    }
    if (!Execute("COMMIT")) {
        Execute("ROLLBACK");
        return -1;
    }
    return added;
}

// The immediate transaction keeps two runs from taking the same frame. held_until <= now matches
// frames that are released (0) or whose hold has run out.
std::optional<WaitingFrame> ShareState::Take(const std::string& server, std::int64_t holdSeconds) {
    if (!Execute("BEGIN IMMEDIATE")) {
        return std::nullopt;
    }
    const std::int64_t now = Now();
    // The frames a run held when it was killed go at once, not when its hold runs out.
    FreeHoldsOfEndedRuns(server, now);
    std::optional<WaitingFrame> taken;
    {
        Statement next(db_,
                       "SELECT d.frame_id, f.rx_time, f.frame FROM deliveries d "
                       "JOIN frames f ON f.id = d.frame_id "
                       "WHERE d.server = ?1 AND d.state = 'waiting' AND d.held_until <= ?2 "
                       "ORDER BY d.frame_id LIMIT 1");
        next.Bind(1, server);
        next.Bind(2, now);
        if (next.Ok() && next.Step() == SQLITE_ROW) {
            taken = WaitingFrame{next.Int(0), SharedFrame{next.Text(1), next.Text(2)}};
        }
    }
    if (taken) {
        Statement hold(db_,
                       "UPDATE deliveries SET held_until = ?3, holder = ?4 WHERE server = ?1 "
                       "AND frame_id = ?2");
        hold.Bind(1, server);
        hold.Bind(2, taken->id);
        // With now 1000 and holdSeconds 60 the hold lasts until 1060, when another run may take
        // the frame.
        hold.Bind(3, now + holdSeconds);
        hold.Bind(4, ThisRun());
        // If the hold cannot be written, nothing is returned. The commit still ends the
        // transaction.
        if (!hold.Ok() || hold.Step() != SQLITE_DONE) {
            taken.reset();
        }
    }
    if (!Execute("COMMIT")) {
        Execute("ROLLBACK");
        return std::nullopt;
    }
    return taken;
}

// Every state change also clears the hold, so a released frame can be taken at once. Without an
// answer, parameter 4 stays unbound and the answer becomes NULL. An update that matches no row
// still counts as done.
bool ShareState::SetState(std::int64_t id, const std::string& server, const char* state,
                          const std::string* answer) {
    Statement update(db_,
                     "UPDATE deliveries SET state = ?3, held_until = 0, holder = NULL, "
                     "answer = ?4, changed = ?5 WHERE server = ?1 AND frame_id = ?2");
    update.Bind(1, server);
    update.Bind(2, id);
    update.Bind(3, std::string(state));
    if (answer != nullptr) {
        update.Bind(4, *answer);
    }
    update.Bind(5, Now());
    return update.Ok() && update.Step() == SQLITE_DONE;
}

bool ShareState::Accepted(std::int64_t id, const std::string& server) {
    return SetState(id, server, "accepted", nullptr);
}

bool ShareState::Refused(std::int64_t id, const std::string& server, const std::string& answer) {
    return SetState(id, server, "refused", &answer);
}

bool ShareState::Release(std::int64_t id, const std::string& server) {
    return SetState(id, server, "waiting", nullptr);
}

// -1 when the statement cannot be prepared or gives no row.
std::int64_t ShareState::Count(const std::string& sql, const std::vector<std::string>& values) {
    Statement count(db_, sql);
    if (!count.Ok()) {
        return -1;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        count.Bind(static_cast<int>(i + 1), values[i]);
    }
    return count.Step() == SQLITE_ROW ? count.Int(0) : -1;
}

// One placeholder per server; 3 servers give "IN (?, ?, ?)". An empty list gives 0 without a
// query.
std::int64_t ShareState::Waiting(const std::vector<std::string>& servers) {
    if (servers.empty()) {
        return 0;
    }
    std::string sql = "SELECT COUNT(*) FROM deliveries WHERE state = 'waiting' AND server IN (?";
    for (std::size_t i = 1; i < servers.size(); ++i) {
        sql.append(", ?");
    }
    sql.append(")");
    return Count(sql, servers);
}

std::int64_t ShareState::AcceptedCount(const std::string& server) {
    return Count("SELECT COUNT(*) FROM deliveries WHERE state = 'accepted' AND server = ?1",
                 {server});
}

}  // namespace orvanta
