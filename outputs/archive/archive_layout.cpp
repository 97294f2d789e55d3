/*
 * Builds the SQL text that makes, checks against and writes into a station archive in each layout.
 * KindSchema joins TableHead, the fields' columns, TableEnd and IndexesOf, and in the compact
 * layout adds the kind's view from ViewHead, FieldViewSql and ViewEnd. The result is one string of
 * statements separated by ';' that the caller runs at once. Kind and field names go through Quoted
 * and literal texts through SqlText, so any name or text can be pasted into that script.
 */
#include "outputs/archive/archive_layout.h"

namespace orvanta::archive_detail {

// Each double quote in the name is doubled, so a name holding one stays a single identifier: a"b
// gives "a""b".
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

// Each single quote is doubled, the way SQL escapes it inside a string literal: it's gives
// 'it''s'.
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

// Only the compact layout stores rows under "<kind>_rows", because the kind's own name goes to its
// view: beacon gives beacon_rows there and beacon in the other layouts.
std::string RowsTable(std::string_view kind, Layout layout) {
    return layout == Layout::Compact ? std::string(kind) + "_rows" : std::string(kind);
}

// The returned head leaves the column list open: KindSchema appends the field columns, then
// TableEnd closes it.
std::string TableHead(const std::string& name, Layout layout) {
    if (layout == Layout::Compact) {
        return "CREATE TABLE " + Quoted(name) +
               " (id INTEGER PRIMARY KEY, rx_unix_ns INTEGER, rx_digits INTEGER,"
               " rx_tail TEXT NOT NULL, sat_time, frame BLOB NOT NULL,"
               " import_id INTEGER NOT NULL REFERENCES imports (id), ident INTEGER";
    }
    // The hashed layout adds its NOT NULL ident column; the unique layout has none.
    return "CREATE TABLE " + Quoted(name) + " (id INTEGER PRIMARY KEY, " +
           (layout == Layout::Hashed ? "ident INTEGER NOT NULL, " : "") +
           "rx_time TEXT, rx_unix_ns INTEGER,"
           " rx_line TEXT NOT NULL, sat_time TEXT, frame BLOB NOT NULL,"
           " import_id INTEGER NOT NULL REFERENCES imports (id)";
}

std::string_view TableEnd(Layout layout) {
    // The unique layout's constraint is what makes its insert's ON CONFLICT DO NOTHING skip a
    // frame already held.
    return layout == Layout::Unique ? ", UNIQUE (rx_line, frame))" : ")";
}

// The indexes of a kind's table `name`.
std::vector<std::string> IndexesOf(const std::string& name, Layout layout) {
    const std::string rows = Quoted(name);
    std::vector<std::string> indexes{"CREATE INDEX " + Quoted(name + "_rx_unix_ns") + " ON " +
                                     rows + " (rx_unix_ns)"};
    // In the compact layout ident is set only for rows without a receive time, so its index covers
    // only those rows.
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
    // rx_head is computed only when rx_digits is set; otherwise it is NULL, the view's coalesce
    // makes it '', and rx_line is rx_tail whole.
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
    // The first family has no view: its table already carries the kind's name and readable
    // columns.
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

std::string ArchiveTablesSql() {
    // A new archive always takes the compact layout: user_version 3, and archive_info's format row
    // names the views family.
    return "PRAGMA user_version = " + std::to_string(kCompactVersion) + ";" +
           std::string(kInfoTableSql) + ";INSERT INTO archive_info VALUES (" + SqlText(kFormatKey) +
           ", " + SqlText(kViewsFormat) + ");" + std::string(kImportsTableSql) + ";" +
           std::string(kFieldsTableSql) + ";";
}

std::string FieldsRowsSql(const FrameKind& kind, std::string_view kindKey) {
    std::string sql;
    for (const FieldRow& row : kind.rows) {
        // A row without a key, whose slot the kind does not hold, or read as nothing gets no
        // column, so it is not described.
        if (row.key.empty() || !kind.HoldsSlot(row.slot) || row.read == ReadAs::None) {
            continue;
        }
        std::string_view unit = row.unit;
        // A unit of only spaces is stored as empty text.
        if (unit.find_first_not_of(' ') == std::string_view::npos) {
            unit = {};
        }
        // OR REPLACE lets the rows be written again for a kind already described, since (kind,
        // key) is the primary key.
        sql += "INSERT OR REPLACE INTO fields VALUES (" + SqlText(kindKey) + ", " +
               SqlText(row.key) + ", " + std::to_string(row.slot) + ", " + SqlText(row.caption) +
               ", " + SqlText(unit) + ", " + SqlText(row.description) + ");";
    }
    return sql;
}

std::string InsertSql(const ExportTable& table, Layout layout) {
    std::string sql = "INSERT INTO " + Quoted(RowsTable(table.kind, layout)) +
                      (layout == Layout::Compact
                           ? " (rx_unix_ns, rx_digits, rx_tail, sat_time, frame, import_id, ident"
                           : " (rx_time, rx_unix_ns, rx_line, sat_time, frame, import_id");
    std::string marks = "?1, ?2, ?3, ?4, ?5, ?6";
    // Field parameters start at ?8 in every layout, so binding code is the same. Hashed with
    // fields a and b gives ", ident, "a", "b") VALUES (?1, …, ?7, ?8, ?9)".
    if (layout != Layout::Unique) {
        sql += layout == Layout::Hashed ? ", ident" : "";
        marks += ", ?7";
    }
    int index = 8;
    for (const ExportField& field : table.fields) {
        sql += ", " + Quoted(field.key);
        marks += ", ?" + std::to_string(index++);
    }
    return sql + ") VALUES (" + marks + ")" +
           (layout == Layout::Unique ? " ON CONFLICT DO NOTHING" : "");
}

}  // namespace orvanta::archive_detail
