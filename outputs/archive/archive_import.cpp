// Importing decoded frames into an archive: each frame stored once, with its values.
#include <sqlite3.h>

#include <algorithm>

#include "core/frame_table.h"
#include "core/receive_time.h"
#include "outputs/archive/archive.h"
#include "outputs/archive/archive_import_state.h"

namespace orvanta {

using namespace archive_detail;

namespace {

// Records decoded for their values before the scratch tables are emptied again.
constexpr std::int32_t kScratchRecords = 4096;

}  // namespace

// The total is the sum of both counts: 7 new and 3 held give "log: 10 frames archived: 7 new, 3
// already there".
std::string ArchiveCountsText(const std::string& path, const ArchiveCounts& counts) {
    return path + ": " + std::to_string(counts.added + counts.present) +
           " frames archived: " + std::to_string(counts.added) + " new, " +
           std::to_string(counts.present) + " already there";
}

bool ArchiveImport::Impl::AddImport(const std::string& source, std::string_view program,
                                    std::string_view station, std::string& error) {
    // A new imports row is added only when the source or station differs from the last row added,
    // so a run of frames from one log and station shares one importId.
    if (haveImport && lastSource == source && lastStation == station) {
        return true;
    }
    // The station insert is prepared at the first frame that names a station, and the column check
    // runs once and is cached in hasStation, so ALTER TABLE runs only on archives that lack the
    // column.
    if (!station.empty() && !addStationImport) {
        // The first frame of another station: the imports table gets its station column.
        if (!hasStation) {
            Statement columns(db.get(),
                              "SELECT 1 FROM pragma_table_info('imports')"
                              " WHERE name = 'station'");
            if (!columns) {
                error = sqlite3_errmsg(db.get());
                return false;
            }
            // A returned row means the column exists; `columns` is finalized when it leaves this
            // block.
            hasStation = sqlite3_step(columns.get()) == SQLITE_ROW;
        }
        if (!*hasStation &&
            !db.Exec("ALTER TABLE imports ADD COLUMN " + std::string(kImportsStationColumn),
                     error)) {
            return false;
        }
        hasStation = true;
        addStationImport = Statement(db.get(),
                                     "INSERT INTO imports (source_log, imported_at, program,"
                                     " station) VALUES (?, ?, ?, ?)");
        if (!addStationImport) {
            error = sqlite3_errmsg(db.get());
            return false;
        }
    }
    // Frames without a station use the three-parameter insert, and those with one use the
    // four-parameter insert.
    sqlite3_stmt* add = station.empty() ? addImport.get() : addStationImport.get();
    sqlite3_reset(add);
    BindText(add, 1, source);
    BindText(add, 2, importedAt);
    BindText(add, 3, program);
    if (!station.empty()) {
        BindText(add, 4, station);
    }
    if (sqlite3_step(add) != SQLITE_DONE) {
        error = sqlite3_errmsg(db.get());
        return false;
    }
    sqlite3_reset(add);
    // The last source and station are kept only after a successful insert, so a failed insert is
    // tried again at the next frame.
    importId = sqlite3_last_insert_rowid(db.get());
    lastSource = source;
    lastStation = station;
    haveImport = true;
    return true;
}

bool ArchiveImport::Impl::Holds(Kind& kind, std::string_view line, const KeptLine& kept,
                                std::optional<std::int64_t> ident,
                                std::span<const std::uint8_t> frame, bool& held,
                                std::string& error) {
    held = false;
    // A frame received after every frame of its table is new: there is nothing to look for.
    sqlite3_stmt* find = nullptr;
    // A frame received later than kind.newest, or with a time while kind.newest is unset, is taken
    // as new without a query: with newest 100, a frame at 100 is looked up and one at 101 is not.
    if (!kept.nanoseconds || (kind.newest && *kept.nanoseconds <= *kind.newest)) {
        // In the compact layout a timed frame is looked up by its time; otherwise it is looked up
        // by its ident, if it has one.
        if (layout == Layout::Compact && kept.nanoseconds) {
            find = kind.findByTime.get();
            sqlite3_reset(find);
            sqlite3_bind_int64(find, 1, *kept.nanoseconds);
        } else if (ident) {
            find = kind.findByHash.get();
            sqlite3_reset(find);
            sqlite3_bind_int64(find, 1, *ident);
        }
    }
    if (find == nullptr) {
        return true;
    }
    // Every row that may be it is compared in full.
    const bool byTime = find == kind.findByTime.get();
    // Rows found by time are (digits, tail, bytes) and rows found by ident are (line, bytes), so
    // the text column is 1 or 0 and the bytes follow it.
    const int column = byTime ? 1 : 0;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(find)) == SQLITE_ROW) {
        // A matching time or ident only narrows the candidates; the text and the bytes must also
        // be equal, so neither frames received at the same time nor an ident shared by two frames
        // are taken for one another.
        if ((!byTime || sqlite3_column_int(find, 0) == kept.digits) &&
            ColumnBytes(find, column) == (byTime ? kept.tail : line) &&
            SameFrame(find, column + 1, frame)) {
            held = true;
            break;
        }
    }
    sqlite3_reset(find);
    // A match breaks the loop while step is still SQLITE_ROW, so only a loop that ended without a
    // match and without SQLITE_DONE is an error.
    if (!held && step != SQLITE_DONE) {
        error = sqlite3_errmsg(db.get());
        return false;
    }
    return true;
}

const std::vector<double>& ArchiveImport::Impl::ValuesOf(std::size_t table,
                                                         const FrameBytes& frame) {
    RecordTable& records = scratch[table];
    // After 4096 records the scratch table's count starts again, so it does not grow during a long
    // import.
    if (records.Count() >= kScratchRecords) {
        records.ResetCount();
    }
    const std::int32_t n = records.AppendRecord();
    records.KeepFrame(n, frame);
    // The values are zeroed first, so a slot the record does not read holds 0. The returned vector
    // is reused and overwritten by the next call.
    std::fill(values.begin(), values.end(), 0.0);
    records.ReadValues(n, values);
    return values;
}

// isoTime belongs to the caller because BindText binds without copying, so the text has to outlive
// the caller's sqlite3_step.
void ArchiveImport::Impl::BindTimes(sqlite3_stmt* insert, std::string_view line,
                                    const KeptLine& kept, std::string_view satText, bool hasSatTime,
                                    std::string& isoTime) {
    if (layout == Layout::Compact) {
        if (kept.nanoseconds) {
            sqlite3_bind_int64(insert, 1, *kept.nanoseconds);
            sqlite3_bind_int(insert, 2, kept.digits);
        } else {
            sqlite3_bind_null(insert, 1);
            sqlite3_bind_null(insert, 2);
        }
        BindText(insert, 3, kept.tail);
        if (!hasSatTime) {
            sqlite3_bind_null(insert, 4);
        } else if (const std::optional<std::int64_t> seconds = SatTimeSeconds(satText)) {
            sqlite3_bind_int64(insert, 4, *seconds);
        } else {
            BindText(insert, 4, satText);
        }
        return;
    }
    if (kept.time) {
        isoTime = Iso8601(*kept.time);
        BindText(insert, 1, isoTime);
    } else {
        sqlite3_bind_null(insert, 1);
    }
    if (kept.nanoseconds) {
        sqlite3_bind_int64(insert, 2, *kept.nanoseconds);
    } else {
        sqlite3_bind_null(insert, 2);
    }
    BindText(insert, 3, line);
    if (hasSatTime) {
        BindText(insert, 4, satText);
    } else {
        sqlite3_bind_null(insert, 4);
    }
}

void ArchiveImport::OnDecodedFrame(const FrameContext& context, std::size_t table, std::int32_t) {
    Impl& s = *impl_;
    // A table index beyond the kinds or the scratch tables is ignored.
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
    // The first error stops the import: later frames are dropped, and Commit reports that error.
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
    if (!s.AddImport(source, profile_.ProgramName(), context.station, error)) {
        return false;
    }
    Impl::Kind& kind = s.kinds[table];
    const std::string_view rxLine = WithoutLineEnd(context.RxTimeLine);
    // The length is clamped to 0..kFrameBufferSize, so the span stays within FrameBuffer; -1 gives
    // an empty frame.
    const int length = std::clamp<int>(context.PduLength, 0, kFrameBufferSize);
    const std::span<const std::uint8_t> frame(context.FrameBuffer.data(),
                                              static_cast<std::size_t>(length));
    // The compact layout keeps the line after its time text.
    const KeptLine kept = KeepLine(rxLine);
    std::optional<std::int64_t> ident;
    // An ident is needed where there is no time to look a frame up by: always in the hashed
    // layout, and in the compact one only for a line without a time.
    if (s.layout == Layout::Hashed || (s.layout == Layout::Compact && !kept.nanoseconds)) {
        ident = IdentOf(rxLine, frame);
    }
    bool held = false;
    if (!s.Holds(kind, rxLine, kept, ident, frame, held, error)) {
        return false;
    }
    if (held) {
        ++counts_.present;
        return true;
    }

    // A new frame: its values, decoded from the frame as its record decodes them.
    const std::vector<double>& values = s.ValuesOf(table, context.FrameBuffer);
    // Parameters 1 to 4 are times, 5 the bytes, 6 the import, 7 the ident, and 8 onward the fields
    // in the order of tables[table].fields.
    sqlite3_stmt* insert = kind.insert.get();
    sqlite3_reset(insert);
    const FrameKind& frameKind = profile_.Kinds()[table];
    // satTime and isoTime are bound without copying, so they live in this scope until the step
    // below.
    char satTime[kSatTimeTextRoom];
    const std::string_view satText =
        frameKind.satTime != nullptr
            ? std::string_view(satTime, frameKind.satTime(context.FrameBuffer, satTime))
            : std::string_view();
    std::string isoTime;
    s.BindTimes(insert, rxLine, kept, satText, frameKind.satTime != nullptr, isoTime);
    sqlite3_bind_blob(insert, 5, frame.data(), length, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 6, s.importId);
    if (ident) {
        sqlite3_bind_int64(insert, 7, *ident);
    } else if (s.layout == Layout::Compact) {
        sqlite3_bind_null(insert, 7);
    }
    const std::vector<ExportField>& fields = s.tables[table].fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        BindField(insert, 8 + static_cast<int>(i), values[static_cast<std::size_t>(fields[i].slot)],
                  kind.forms[i]);
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
        error = sqlite3_errmsg(s.db.get());
        sqlite3_reset(insert);
        return false;
    }
    sqlite3_reset(insert);
    // A step that changes no row counts the frame as present. newest moves only on a real insert,
    // so later frames no newer than it are still looked up.
    if (sqlite3_changes(s.db.get()) > 0) {
        ++counts_.added;
        if (kept.nanoseconds && (!kind.newest || *kept.nanoseconds > *kind.newest)) {
            kind.newest = kept.nanoseconds;
        }
    } else {
        ++counts_.present;
    }
    return true;
}

bool ArchiveImport::Commit(std::string& error) {
    Impl& s = *impl_;
    // A live import only wakes its thread here and reports a failure that thread has stored.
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
    // With no frame since the last commit no transaction is open, and Commit succeeds without SQL.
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
    // Without a writer thread, Finish is just Commit.
    if (!s.writer.joinable()) {
        return Commit(error);
    }
    {
        const std::lock_guard lock(s.mutex);
        s.ending = true;
    }
    s.wake.notify_one();
    // Write returns once every frame that arrived is stored, on a failed store, or when ending has
    // been set and the archive has stayed busy past kBusyLimit; liveError is read after the join,
    // when the thread no longer writes it.
    s.writer.join();
    if (!s.liveError.empty()) {
        error = s.liveError;
        return false;
    }
    return true;
}

}  // namespace orvanta
