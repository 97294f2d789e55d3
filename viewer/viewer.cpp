/*
 * Drives the viewer's WindowState from decoded files. Each open resets captions, value texts and
 * the chart's bookkeeping. Each decoded file is appended to the record tables, and then the
 * navigator, counter, selected field and chart are refreshed. The chart keeps the rows it has
 * built for one field and table and adds only new records; the field shown before is parked, so
 * switching back reuses its rows. chartSlot_, chartTable_, chartRows_ and parked_ record which
 * rows are valid. GoTo moves the navigator to a typed record number or to the first record
 * received at or after a typed time.
 */
#include "viewer/viewer.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/receive_time.h"
#include "viewer/record_display.h"

namespace orvanta {

namespace {

// For position 3 of 120 this gives "#3 / 120".
std::string CounterText(int position, std::int32_t total) {
    std::string text = "#";
    text.append(std::to_string(position));
    text.append(" / ");
    text.append(std::to_string(total));
    return text;
}

}  // namespace

Viewer::Viewer(const TelemetryProfile& profile, char decimalSeparator, std::string programDir)
    : InputBatch(profile), profile_(profile) {
    state_.decimalSeparator = decimalSeparator;
    state_.lamps.assign(profile.Layout().lamps.size(), LampState{});
    InitCells(profile_, state_);
    WriteCaptions(profile_, state_);
    programDir_ = programDir;
    moduleDir = programDir;
    configDir = programDir;
    imagePath = std::move(programDir);
    // A trailing separator is added so that imagePath ends as a directory; an empty program
    // directory becomes just the separator.
    if (imagePath.empty() || imagePath.back() != std::filesystem::path::preferred_separator) {
        imagePath.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
    }
}

void Viewer::BeginOpen() {
    InputBatch::BeginOpen();
    WriteCaptions(profile_, state_);
    for (int slot = 0; slot <= profile_.LastSlot(); ++slot) {
        if (state_.HasCell(slot)) {
            state_.cells[static_cast<std::size_t>(slot)].valueText.clear();
        }
    }
    // Forgetting the chart's field, row count and parked rows makes the next DrawChart build its
    // rows afresh under a new rowSet.
    chartSlot_ = -1;
    chartRows_ = 0;
    parked_ = {};
    ++generation_;
}

bool Viewer::FinishFile(DecodedFile&& file) {
    // A failed decode only sets the status line; no table, chart or log line is touched.
    if (!file.result.ok) {
        state_.statusLine = file.result.error;
        return false;
    }
    if (!file.result.debugText.empty()) {
        state_.debugText = file.result.debugText;  // a piece of a followed log has none
    }
    CountFile(file);
    TableSet& tables = MutableTables();
    // The chart table's count before appending tells AdoptChartRows where the file's chart rows
    // begin.
    const std::int32_t chartBefore =
        file.chart.table < tables.size() ? tables[file.chart.table].Count() : 0;
    // Only tables present on both sides are appended.
    for (std::size_t i = 0; i < tables.size() && i < file.tables.size(); ++i) {
        tables[i].AppendTable(std::move(file.tables[i]));
    }
    AdoptChartRows(std::move(file.chart), chartBefore);
    for (std::string& line : file.frameLogLines) {
        state_.AppendFrameLogLine(std::move(line));
    }
    RefreshAfterLoad();
    return true;
}

void Viewer::AdoptChartRows(ChartRows&& rows, std::int32_t before) {
    // Rows are adopted only when they match the records just appended exactly: a table going from
    // 40 to 55 records must bring 15 values and 15 labels. Anything else is dropped, and the next
    // DrawChart adds the records after chartRows_.
    if (rows.slot < 0 || rows.table >= Tables().size() ||
        rows.values.size() != rows.labels.size() ||
        static_cast<std::size_t>(Tables()[rows.table].Count() - before) != rows.values.size()) {
        return;
    }
    ChartModel& chart = state_.chart;
    // A first piece replaces the chart outright under a new rowSet number, so a reader can tell a
    // fresh row list from a grown one.
    if (before == 0) {
        chart.values = std::move(rows.values);
        chart.labels = std::move(rows.labels);
        chart.rowSet = ++lastRowSet_;
    } else if (chartSlot_ == rows.slot && chartTable_ == rows.table && chartRows_ == before &&
               chart.values.size() == static_cast<std::size_t>(before)) {
        chart.values.insert(chart.values.end(), rows.values.begin(), rows.values.end());
        chart.labels.insert(chart.labels.end(), rows.labels.begin(), rows.labels.end());
    } else {
        // Parked rows that are current are extended too, so switching back to their field needs no
        // rebuild.
        if (parked_.slot == rows.slot && parked_.table == rows.table && parked_.rows == before &&
            parked_.values.size() == static_cast<std::size_t>(before)) {
            parked_.values.insert(parked_.values.end(), rows.values.begin(), rows.values.end());
            parked_.labels.insert(parked_.labels.end(), rows.labels.begin(), rows.labels.end());
            parked_.rows = Tables()[rows.table].Count();
        }
        return;  // the chart shows another field: the next drawing adds the missing rows
    }
    chartSlot_ = rows.slot;
    chartTable_ = rows.table;
    chartRows_ = Tables()[rows.table].Count();
    // The revision rises on every change to the rows, whether they were replaced or extended.
    ++chart.revision;
}

bool Viewer::Take(DecodedFile&& file, bool tablesOnly) {
    return tablesOnly ? JoinTables(std::move(file)) : FinishFile(std::move(file));
}

void Viewer::SetNavigatorMaximum(std::int32_t count) {
    Navigator& nav = state_.navigator;
    // A count of 0 gives a maximum of 1 and a disabled navigator.
    nav.maximum = std::max<std::int32_t>(1, count);
    nav.position = std::clamp(nav.position, nav.minimum, nav.maximum);
    nav.enabled = count > 0;
}

void Viewer::RefreshAfterLoad() {
    const std::int32_t total = profile_.CounterTotal(Tables(), profile_.DefaultSlot()).value_or(0);
    // ShowPosition below rewrites this line with the selected field's total; it stays as written
    // here only when that total is absent.
    state_.counter = CounterText(state_.navigator.position, total);
    SetNavigatorMaximum(total);
    // Selecting the default field after every load resets the selection and redraws the chart with
    // the new records.
    SelectField(profile_.DefaultSlot());
    ShowPosition();
}

void Viewer::SelectField(int slot) {
    selectedSlot = slot;
    if (state_.HasCell(slot)) {
        const FieldCell& cell = state_.cells[static_cast<std::size_t>(slot)];
        state_.frameCaption = cell.caption;
        if (!cell.unitText.empty()) {
            state_.frameCaption += " (" + cell.unitText + ")";
        }
    }
    if (auto title = profile_.GroupTitle(slot)) {
        state_.groupTitle = *title;
    }
    for (std::size_t s = 0; s < state_.cells.size(); ++s) {
        FieldCell& cell = state_.cells[s];
        if (!cell.exists) {
            continue;
        }
        cell.chosen = static_cast<int>(s) == slot;
        // Other existing cells up to LastSlot are reset to white; cells beyond it keep the fill
        // they have.
        if (static_cast<int>(s) != slot && static_cast<int>(s) <= profile_.LastSlot()) {
            cell.valueFill = kWhite;
        }
    }
    // A slot past LastSlot or without a cell is still stored as selected but gets no highlight and
    // no chart.
    if (slot > profile_.LastSlot() || !state_.HasCell(slot)) {
        return;
    }
    state_.cells[static_cast<std::size_t>(slot)].valueFill = kHighlight;
    DrawChart(slot);
}

void Viewer::MoveTo(int position) {
    Navigator& nav = state_.navigator;
    nav.position = std::clamp(position, nav.minimum, nav.maximum);
    ShowPosition();
}

void Viewer::ShowPosition() {
    const auto total = profile_.CounterTotal(Tables(), selectedSlot);
    // With no total for the selected field, the counter and the cells keep their texts.
    if (!total) {
        return;
    }
    state_.counter = CounterText(state_.navigator.position, *total);
    ShowRecord(profile_, state_, Tables(), state_.navigator.position);
}

void Viewer::DrawChart(int slot) {
    const auto source = profile_.ChartSource(slot);
    if (!source || slot < 0 || slot > profile_.LastSlot() || source->table >= Tables().size()) {
        return;
    }
    const RecordTable& table = Tables()[source->table];
    if (slot >= table.SlotCount()) {
        return;
    }
    ChartModel& chart = state_.chart;
    const std::int32_t count = table.Count();
    if (source->writesSettings) {
        // Above 100 records the scale is fixed, with ticks spaced by the count over 50: 1000
        // records give 20 divisions per tick and per label.
        if (count > 100) {
            chart.autoScale = false;
            const int divisions = static_cast<int>(RoundHalfEven(count / 50.0));
            chart.divisionsPerTick = divisions;
            chart.divisionsPerLabel = divisions;
        } else {
            chart.autoScale = true;
        }
        chart.style = state_.barsChecked ? ChartStyle::Bars : ChartStyle::Line;
        chart.penWidth = state_.barsChecked ? 1.0F : 30.0F;
    }
    // Rows already made for this field stay; only the records after them are added.
    TurnChartTo(slot, source->table);
    // The kept rows must be a prefix of the table that is no longer than its records and matches
    // the labels; otherwise every row is rebuilt under a new rowSet.
    const bool keepRows = chartRows_ <= count &&
                          chart.values.size() == static_cast<std::size_t>(chartRows_) &&
                          chart.labels.size() == chart.values.size();
    if (!keepRows) {
        chart.rowSet = ++lastRowSet_;
    }
    const std::int32_t kept = keepRows ? chartRows_ : 0;
    chart.values.resize(static_cast<std::size_t>(kept));
    chart.labels.resize(static_cast<std::size_t>(kept));
    // Records are 1-based, so with 40 rows kept on a table of 55 the range passed runs from 41 to
    // 55.
    AppendChartRows(table, slot, source->labelFrom, kept + 1, count, chart.values, chart.labels);
    chartRows_ = count;
    ++chart.revision;
}

void Viewer::TurnChartTo(int slot, std::size_t table) {
    // The same field and table keep their rows and nothing is parked.
    if (chartSlot_ == slot && chartTable_ == table) {
        return;
    }
    ChartModel& chart = state_.chart;
    ParkedRows shown;
    // Only a consistent row list is parked; otherwise shown stays a default ParkedRows.
    if (chartSlot_ >= 0 && chart.values.size() == static_cast<std::size_t>(chartRows_) &&
        chart.labels.size() == chart.values.size()) {
        shown.slot = chartSlot_;
        shown.table = chartTable_;
        shown.rows = chartRows_;
        shown.rowSet = chart.rowSet;
        shown.values = std::move(chart.values);
        shown.labels = std::move(chart.labels);
    }
    // The parked field comes back with its rows, its rowSet and its row count, so DrawChart adds
    // only the newer records.
    if (parked_.slot == slot && parked_.table == table) {
        chart.values = std::move(parked_.values);
        chart.labels = std::move(parked_.labels);
        chart.rowSet = parked_.rowSet;
        chartRows_ = parked_.rows;
    } else {
        chart.values.clear();
        chart.labels.clear();
        chart.rowSet = ++lastRowSet_;
        chartRows_ = 0;
    }
    chartSlot_ = slot;
    chartTable_ = table;
    // The field just left replaces whatever was parked, so at most one field is parked at a time.
    parked_ = std::move(shown);
}

namespace {

// Nanoseconds since 1970 of a receive time typed by the user.
std::optional<std::int64_t> TypedReceiveTime(std::string_view text) {
    std::string line(text);
    // A T at index 10 is taken as ISO form: it becomes a space, and the text must end in Z, which
    // is dropped.
    if (line.size() > 10 && line[10] == 'T') {
        line[10] = ' ';
        if (line.back() != 'Z') {
            return std::nullopt;
        }
        line.pop_back();
    }
    // A date alone, 10 characters, gains midnight; a date with hours and minutes, 16 characters,
    // gains ":00" seconds.
    if (line.size() == 10) {
        line += " 00:00:00";
    } else if (line.size() == 16) {
        line += ":00";
    }
    const std::optional<ReceiveTime> time = ParseReceiveTime(line);
    if (!time || line.size() < 19) {
        return std::nullopt;
    }
    // After the 19 characters of date and time, only a dot followed by 1 to 9 digits may remain.
    const std::string_view rest = std::string_view(line).substr(19);
    const bool fraction =
        rest.size() >= 2 && rest.size() <= 10 && rest[0] == '.' &&
        std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!rest.empty() && !fraction) {
        return std::nullopt;
    }
    return time->Nanoseconds();
}

}  // namespace

std::string Viewer::GoTo(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    const std::optional<ChartSourceInfo> counted = profile_.ChartSource(profile_.DefaultSlot());
    // Records are counted in the table that the default field's chart reads.
    const std::int32_t count =
        counted && counted->table < Tables().size() ? Tables()[counted->table].Count() : 0;
    if (count == 0) {
        return "Go to record: no record is loaded";
    }
    const bool number = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (number) {
        std::int64_t record = 0;
        // from_chars also rejects digit strings too long for int64, through ec.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), record);
        if (ec != std::errc{} || end != text.data() + text.size() || record < 1 || record > count) {
            return "Go to record: record " + std::string(text) + " is outside 1 to " +
                   std::to_string(count);
        }
        MoveTo(static_cast<int>(record));
        return {};
    }
    const std::optional<std::int64_t> target = TypedReceiveTime(text);
    if (!target) {
        return "Go to record: \"" + std::string(text) +
               "\" is neither a record number nor a receive time YYYY-MM-DD HH:MM[:SS] (UTC)";
    }
    const RecordTable& table = Tables()[counted->table];
    // The first record at or after the target wins; records whose receive line does not parse are
    // passed over.
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::optional<ReceiveTime> time = ParseReceiveTime(table.RxTimeLine(n));
        if (time && time->Nanoseconds() >= *target) {
            MoveTo(n);
            return {};
        }
    }
    return "Go to record: no record was received at or after " + std::string(text);
}

void Viewer::SetBars(bool checked) {
    state_.barsChecked = checked;
    // Redraws the chart for the selected field so that the chart style and pen width follow the
    // check mark.
    DrawChart(selectedSlot);
}

}  // namespace orvanta
