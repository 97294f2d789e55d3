// The archive's layouts and the SQL that makes them and checks them.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/archive/archive_values.h"
#include "outputs/record_exports.h"

namespace orvanta::archive_detail {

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

inline constexpr std::string_view kFormatKey = "format";
inline constexpr std::string_view kTablesFormat = "orvanta1 station archive 1";
inline constexpr std::string_view kViewsFormat = "orvanta1 station archive 2";
inline constexpr int kHashedVersion = 2;
inline constexpr int kCompactVersion = 3;

// The tables every archive has, as sqlite_master keeps their SQL.
inline constexpr std::string_view kInfoTableSql =
    "CREATE TABLE archive_info (key TEXT PRIMARY KEY, value TEXT NOT NULL)";
inline constexpr std::string_view kImportsTableSql =
    "CREATE TABLE imports (id INTEGER PRIMARY KEY, source_log TEXT NOT NULL,"
    " imported_at TEXT NOT NULL, program TEXT NOT NULL)";
// The imports table once a frame of another station was imported: the station that received
// the frames of an import (NULL for this station's). The column is added (ALTER TABLE) when
// the first such frame comes, so an archive that never holds one keeps its schema as it was.
inline constexpr std::string_view kImportsStationColumn = "station TEXT";
inline constexpr std::string_view kImportsWithStationSql =
    "CREATE TABLE imports (id INTEGER PRIMARY KEY, source_log TEXT NOT NULL,"
    " imported_at TEXT NOT NULL, program TEXT NOT NULL, station TEXT)";
inline constexpr std::string_view kFieldsTableSql =
    "CREATE TABLE fields (kind TEXT NOT NULL, key TEXT NOT NULL, slot INTEGER NOT NULL,"
    " caption TEXT NOT NULL, unit TEXT NOT NULL, description TEXT NOT NULL,"
    " PRIMARY KEY (kind, key))";

// A name as a quoted SQL identifier, and a text as a SQL string.
std::string Quoted(std::string_view name);
std::string SqlText(std::string_view value);

// The table that keeps a kind's frames.
std::string RowsTable(std::string_view kind, Layout layout);
// The start of the CREATE TABLE of a kind's table `name`, up to its fields' columns, and its
// end.
std::string TableHead(const std::string& name, Layout layout);
std::string_view TableEnd(Layout layout);
// The indexes of a kind's table `name`.
std::vector<std::string> IndexesOf(const std::string& name, Layout layout);
// The start and end of the view of the compact layout named `kind`.
std::string ViewHead(std::string_view kind);
std::string ViewEnd(std::string_view kind);
// The SQL that makes a kind's table (and in the compact layout its view) and its indexes.
std::string KindSchema(const ExportTable& table, const std::vector<FieldForm>& forms,
                       Layout layout);
// The SQL that makes a new archive's own tables and its mark.
std::string ArchiveTablesSql();
// The SQL that describes the fields of `kind` in the table `fields`.
std::string FieldsRowsSql(const FrameKind& kind, std::string_view kindKey);
// The INSERT of a frame into a kind's table: the same parameters in every layout, ?7 the
// hash, the fields from ?8.
std::string InsertSql(const ExportTable& table, Layout layout);

// Whether `sql` is what this program writes for the table `name` that keeps a kind's frames in
// `layout`: its fixed columns, then only columns of fields ("key" with INTEGER, REAL or no
// type), nothing else.
bool IsRowsTableSql(std::string_view sql, const std::string& name, Layout layout);

// What sqlite_master says of the object named `name` (any case): its type and SQL.
struct SchemaEntry {
    std::string type;
    std::string sql;
};
std::optional<SchemaEntry> FindEntry(sqlite3* db, std::string_view name);

// Whether the archive holds a table that keeps a kind's frames under `name`: false when there
// is none; `problem` is set when something of that name is there that this program did not
// make (a view, a table of other columns).
bool HasRowsTable(sqlite3* db, const std::string& name, Layout layout, std::string& problem);

// Why the archive's schema is not one this program made (empty when it is): every table,
// index and view must be one it makes in `layout`, and there must be nothing else (no
// trigger, no other index or view on its tables). Only such an archive is written into.
std::string SchemaProblem(sqlite3* db, Layout layout);

// Whether the database holds the archive's mark: "" when it does (`layout` then says which),
// else why not. A database without any table (a new file) is made an archive by the caller.
std::string ArchiveMark(sqlite3* db, bool& empty, Layout& layout);

}  // namespace orvanta::archive_detail
