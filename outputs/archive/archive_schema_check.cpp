// The checks that an archive's schema is one this program made.
#include "core/shown_text.h"
#include "outputs/archive/archive_database.h"
#include "outputs/archive/archive_layout.h"

namespace orvanta::archive_detail {

// Accepts only SQL that starts exactly with this name's table head for the layout, ends exactly
// with the layout's table end, and in between has only columns written as `, "name"`, each with an
// optional ` INTEGER` or ` REAL`. Text that runs out before the end fails at the `, "` check.
// Example: `, "a""b" REAL` reads as one column named a"b of type REAL.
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
            // A quote followed by a second quote is an escaped quote inside the name, so the scan
            // skips the pair and looks on for the closing quote.
            const bool doubled = rest.substr(quote, 2) == "\"\"";
            rest.remove_prefix(quote + (doubled ? 2 : 1));
            if (!doubled) {
                break;
            }
        }
        // The type is optional: with neither type, `rest` stays where it is for the next column or
        // the end.
        for (const std::string_view type : {" INTEGER", " REAL"}) {
            if (rest.starts_with(type)) {
                rest.remove_prefix(type.size());
                break;
            }
        }
    }
    return true;
}

// The name is matched without regard to case, as SQLite matches names. Gives the first matching
// entry's type and SQL, and nothing when the statement cannot be made or no entry matches.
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

// Has three outcomes: true for the table this program makes; false with `problem` left as it was
// when no entry has the name, so the caller can skip a missing table; false with `problem` set
// when an entry of that name is a view, an index or a table with other SQL.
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

// Gives a message for the first schema entry this program would not make, SQLite's message when
// the walk fails, or empty when every entry passes. Tables must match their fixed SQL or the
// rows-table form, sqlite_stat1 passes by its name alone, indexes must be SQLite's own or one
// listed for their table, and views pass only in the compact layout.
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
            known =
                (name == "archive_info" && sql == kInfoTableSql) ||
                (name == "imports" && (sql == kImportsTableSql || sql == kImportsWithStationSql)) ||
                (name == "fields" && sql == kFieldsTableSql) || name == "sqlite_stat1" ||
                IsRowsTableSql(sql, name, layout);
        } else if (type == "index") {
            // A NULL sql marks an index SQLite made itself; it passes only under the autoindex
            // name of its own table.
            if (sqlite3_column_type(all.get(), 3) == SQLITE_NULL) {
                // The index SQLite makes for a table's PRIMARY KEY or UNIQUE.
                known = name.starts_with("sqlite_autoindex_" + table + "_");
            } else {
                // The index passes when its SQL equals any one of the indexes listed for its
                // table.
                for (const std::string& index : IndexesOf(table, layout)) {
                    known = known || sql == index;
                }
            }
        } else if (type == "view" && layout == Layout::Compact) {
            // Only the view's head and end are compared; its middle is not checked here.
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

}  // namespace orvanta::archive_detail
