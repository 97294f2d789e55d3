// Opening an archive to import into: made when missing, checked to be of this program's
// making, its tables completed and its statements prepared; and the transactions.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/frame_table.h"
#include "core/receive_time.h"
#include "outputs/archive/archive.h"
#include "outputs/archive/archive_import_state.h"
#include "outputs/end_signals.h"

namespace orvanta {

using namespace archive_detail;

namespace {

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    ReceiveTime time;
    time.seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return Iso8601(time);
}

// Why the file at `path` is not one to import into (it is left as it is), or empty.
std::string FileProblem(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return "not a station archive (not a regular file)";
    }
    // A first import cut off by SIGKILL may leave pages without the header, and the journal
    // that SQLite rolls them back with.
    if (std::filesystem::exists(status) && std::filesystem::file_size(path, ec) > 0 &&
        !LooksLikeSqlite(path) && !std::filesystem::exists(path + "-journal", ec)) {
        return "not a station archive (not a SQLite database)";
    }
    return {};
}

}  // namespace

std::array<std::string, 4> ArchiveImport::Impl::Files(const std::string& path) {
    return {path, path + "-journal", path + "-wal", path + "-shm"};
}

bool ArchiveImport::Impl::Begin(std::string& error) {
    if (!db.Exec("BEGIN IMMEDIATE", error)) {
        return false;
    }
    inTransaction = true;
    return ReadNewest(error);
}

bool ArchiveImport::Impl::ReadNewest(std::string& error) {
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

void ArchiveImport::Impl::ForgetFiles() {
    const HoldEndSignals hold;
    for (int& slot : signalSlots) {
        if (slot >= 0) {
            UnregisterTemporaryFile(slot);
            slot = -1;
        }
    }
}

void ArchiveImport::Impl::MakeFile(const std::string& path) {
    // A new archive is this import's own file until its first commit: a signal that ends
    // the program before then removes it (SIGKILL leaves an archive without tables).
    const HoldEndSignals hold;
    std::FILE* made = std::fopen(path.c_str(), "wbx");
    if (made != nullptr) {
        std::fclose(made);
        created = true;
        const std::array<std::string, 4> files = Files(path);
        for (std::size_t i = 0; i < files.size(); ++i) {
            signalSlots[i] = RegisterTemporaryFile(files[i].c_str());
        }
    }
}

bool ArchiveImport::Impl::Connect(const std::string& path, std::string& why, bool& empty) {
    // Pages of 16 KiB (taken by a new archive only): rows of a few hundred bytes fill them
    // with less overhead, and an import writes fewer pages.
    // WAL: a reader never sees a half import, and an import cut off (a signal, SIGKILL, a
    // full disk) leaves only uncommitted pages in the log, which the next opening drops.
    // A new archive takes WAL after its first commit: until then its pages, all new, go to
    // the file once (a rollback journal has nothing to keep of them) instead of to the log
    // and again to the file; cut off, it is rolled back to an empty database.
    // The change of the journal mode waits for another import as every statement does.
    if (!db.Exec("PRAGMA page_size = 16384", why) ||
        !db.ExecWaiting(std::string("PRAGMA journal_mode = ") + (created ? "DELETE" : "WAL"),
                        why) ||
        !db.Exec("PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16384", why) ||
        !db.Exec("BEGIN IMMEDIATE", why)) {
        why = path + ": " + why;
        return false;
    }
    inTransaction = true;
    why = ArchiveMark(db.get(), empty, layout);
    // Only into an archive of this program's own making: another program's triggers,
    // indexes or views on its tables would run, or take, what the import writes.
    if (why.empty() && !empty) {
        why = SchemaProblem(db.get(), layout);
    }
    if (!why.empty()) {
        why = path + ": " + why + "; it is left as it is";
        return false;
    }
    return true;
}

bool ArchiveImport::Impl::MakeTables(const TelemetryProfile& profile, bool empty,
                                     const std::string& path, std::string& error) {
    std::string schema = empty ? ArchiveTablesSql() : std::string();
    tables = ExportTablesOf(profile);
    const std::span<const FrameKind> frameKinds = profile.Kinds();
    kinds.resize(tables.size());
    std::string why;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const ExportTable& table = tables[t];
        const FrameKind& kind = frameKinds[table.table];
        for (const ExportField& field : table.fields) {
            const FieldRow* row = FindRow(kind, field.slot);
            kinds[t].forms.push_back(row != nullptr
                                         ? FormOf(*row, field.whole, layout == Layout::Compact)
                                         : FieldForm{});
        }
        if (HasRowsTable(db.get(), RowsTable(table.kind, layout), layout, why)) {
            continue;
        }
        if (!why.empty()) {
            error = path + ": " + why + "; it is left as it is";
            return false;
        }
        schema += KindSchema(table, kinds[t].forms, layout) + FieldsRowsSql(kind, table.kind);
    }
    if (!schema.empty() && !db.Exec(schema, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

bool ArchiveImport::Impl::Prepare(const std::string& path, std::string& error) {
    sqlite3* connection = db.get();
    for (std::size_t t = 0; t < tables.size(); ++t) {
        Kind& kind = kinds[t];
        const std::string rows = Quoted(RowsTable(tables[t].kind, layout));
        // Each statement is checked as it is made: SQLite's message is the one of the first
        // that cannot be (a table without a field's column).
        const auto prepare = [&](Statement& statement, const std::string& text) {
            statement = Statement(connection, text);
            if (!statement) {
                error = path + ": its table " + rows +
                        " does not have the columns this program writes (" +
                        sqlite3_errmsg(connection) + "); it is left as it is";
            }
            return static_cast<bool>(statement);
        };
        if (!prepare(kind.insert, InsertSql(tables[t], layout))) {
            return false;
        }
        if (layout == Layout::Hashed &&
            !prepare(kind.findByHash, "SELECT rx_line, frame FROM " + rows + " WHERE ident = ?1")) {
            return false;
        }
        if (layout == Layout::Compact &&
            (!prepare(kind.findByHash,
                      "SELECT rx_tail, frame FROM " + rows + " WHERE ident = ?1") ||
             !prepare(kind.findByTime, "SELECT rx_digits, rx_tail, frame FROM " + rows +
                                           " WHERE rx_unix_ns = ?1"))) {
            return false;
        }
        if (layout != Layout::Unique &&
            !prepare(kind.findNewest, "SELECT max(rx_unix_ns) FROM " + rows)) {
            return false;
        }
    }
    addImport = Statement(
        connection, "INSERT INTO imports (source_log, imported_at, program) VALUES (?, ?, ?)");
    if (!addImport) {
        error = path + ": " + sqlite3_errmsg(connection);
        return false;
    }
    return true;
}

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
        s.addStationImport = Statement();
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
    if (const std::string problem = FileProblem(path); !problem.empty()) {
        error = path + ": " + problem + "; it is left as it is";
        return false;
    }
    s.MakeFile(path);
    if (!s.db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) {
        return false;
    }
    s.db.onWait = [this] {
        if (Say) {
            Say(path_ + ": another program is writing the archive; waiting for it");
        }
    };
    bool empty = false;
    if (!s.Connect(path, error, empty) || !s.MakeTables(profile_, empty, path, error) ||
        !s.Prepare(path, error)) {
        return false;
    }
    std::string why;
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

}  // namespace orvanta
