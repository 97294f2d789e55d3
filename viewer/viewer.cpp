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

unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool PathLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

std::string CounterText(int position, std::int32_t total) {
    std::string text = "#";
    text.append(std::to_string(position));
    text.append(" / ");
    text.append(std::to_string(total));
    return text;
}

}  // namespace

Viewer::Viewer(const TelemetryProfile& profile, char decimalSeparator, std::string programDir)
    : profile_(profile), tables_(profile.MakeTables()), decoder_(profile) {
    state_.DecimalSeparator = decimalSeparator;
    state_.Lamps.assign(profile.Layout().lamps.size(), LampState{});
    InitCells(profile_, state_);
    WriteCaptions(profile_, state_);
    programDir_ = programDir;
    ModuleDir = programDir;
    ConfigDir = programDir;
    ImagePath = std::move(programDir);
    if (ImagePath.empty() || ImagePath.back() != std::filesystem::path::preferred_separator) {
        ImagePath.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
    }
}

void Viewer::SortPaths(std::vector<std::string>& paths) {
    std::stable_sort(paths.begin(), paths.end(), PathLess);
}

void Viewer::BeginOpen() {
    WriteCaptions(profile_, state_);
    for (int slot = 0; slot <= profile_.LastSlot(); ++slot) {
        if (state_.HasCell(slot)) {
            state_.Cells[static_cast<std::size_t>(slot)].ValueText.clear();
        }
    }
    for (RecordTable& table : tables_) {
        table.ResetCount();
    }
    chartSlot_ = -1;
    chartRows_ = 0;
    parked_ = {};
    batchCounts_ = {};
    ++generation_;
}

void Viewer::SetSelection(std::vector<std::string> paths) {
    SortPaths(paths);
    List3 = std::move(paths);
}

void Viewer::BeginFile(const std::string& path) {
    CurrentPath = path;
    state_.Status = path;
}

bool Viewer::FinishFile(DecodedFile&& file) {
    if (!file.result.ok) {
        state_.Status = file.result.error;
        return false;
    }
    if (!file.result.debugText.empty()) {
        state_.DebugText = file.result.debugText;  // a piece of a followed log has none
    }
    batchCounts_ += file.counts;
    NoteFileRecords(file);
    const std::int32_t chartBefore =
        file.chart.table < tables_.size() ? tables_[file.chart.table].Count() : 0;
    for (std::size_t i = 0; i < tables_.size() && i < file.tables.size(); ++i) {
        tables_[i].AppendTable(std::move(file.tables[i]));
    }
    AdoptChartRows(std::move(file.chart), chartBefore);
    for (std::string& line : file.frameLogLines) {
        state_.AppendFrameLogLine(std::move(line));
    }
    RefreshAfterLoad();
    return true;
}

void Viewer::AdoptChartRows(ChartRows&& rows, std::int32_t before) {
    if (rows.slot < 0 || rows.table >= tables_.size() || rows.values.size() != rows.labels.size() ||
        static_cast<std::size_t>(tables_[rows.table].Count() - before) != rows.values.size()) {
        return;
    }
    ChartModel& chart = state_.Chart;
    if (before == 0) {
        chart.Values = std::move(rows.values);
        chart.Labels = std::move(rows.labels);
        chart.RowSet = ++lastRowSet_;
    } else if (chartSlot_ == rows.slot && chartTable_ == rows.table && chartRows_ == before &&
               chart.Values.size() == static_cast<std::size_t>(before)) {
        chart.Values.insert(chart.Values.end(), rows.values.begin(), rows.values.end());
        chart.Labels.insert(chart.Labels.end(), rows.labels.begin(), rows.labels.end());
    } else {
        if (parked_.slot == rows.slot && parked_.table == rows.table && parked_.rows == before &&
            parked_.values.size() == static_cast<std::size_t>(before)) {
            parked_.values.insert(parked_.values.end(), rows.values.begin(), rows.values.end());
            parked_.labels.insert(parked_.labels.end(), rows.labels.begin(), rows.labels.end());
            parked_.rows = tables_[rows.table].Count();
        }
        return;  // the chart shows another field: the next drawing adds the missing rows
    }
    chartSlot_ = rows.slot;
    chartTable_ = rows.table;
    chartRows_ = tables_[rows.table].Count();
    ++chart.Revision;
}

bool Viewer::LoadList() {
    return LoadList(LoadSettings{});
}

bool Viewer::LoadList(const LoadSettings& settings) {
    StartBatch();
    while (const std::string* path = NextBatchFile()) {
        ReadOptions options;
        options.threads = settings.threads;
        DecodedFile file = decoder_.Decode(*path, options, settings.extraLog);
        if (file.result.ok && settings.fileRead) {
            settings.fileRead(*path, file);
        }
        if (!(settings.tablesOnly ? JoinTables(std::move(file)) : FinishFile(std::move(file)))) {
            StopBatch();
            return false;
        }
    }
    return true;
}

void Viewer::StartBatch() {
    batch_ = List3;
    batchNext_ = 0;
    lastFileEmpty_ = false;
}

const std::string* Viewer::NextBatchFile() {
    if (batchNext_ >= batch_.size()) {
        FinishBatch();
        StopBatch();
        return nullptr;
    }
    const std::string& path = batch_[batchNext_++];
    BeginFile(path);
    return &path;
}

void Viewer::StopBatch() {
    batch_.clear();
    batchNext_ = 0;
}

bool Viewer::JoinTables(DecodedFile&& file) {
    if (!file.result.ok) {
        state_.Status = file.result.error;
        return false;
    }
    batchCounts_ += file.counts;
    NoteFileRecords(file);
    for (std::size_t i = 0; i < tables_.size() && i < file.tables.size(); ++i) {
        tables_[i].AppendTable(std::move(file.tables[i]));
    }
    return true;
}

void Viewer::NoteFileRecords(const DecodedFile& file) {
    lastFileEmpty_ = std::all_of(file.tables.begin(), file.tables.end(),
                                 [](const RecordTable& table) { return table.Count() == 0; });
    lastFileCounts_ = file.counts;
}

void Viewer::FinishBatch() {
    if (batchCounts_.decoded == 0 && batchCounts_.foreign > 0) {
        state_.Status = CurrentPath + ": " + NoKnownFrameText(batchCounts_);
        return;
    }
    if (lastFileEmpty_) {
        // The line names the last file; when it gave no record, that is said after its path.
        state_.Status = CurrentPath + ": " + NoKnownFrameText(lastFileCounts_);
    }
    state_.Status.append(FramesNote(batchCounts_));
}

void Viewer::SetNavigatorMaximum(std::int32_t count) {
    Navigator& nav = state_.HScroll1;
    nav.Maximum = std::max<std::int32_t>(1, count);
    nav.Position = std::clamp(nav.Position, nav.Minimum, nav.Maximum);
    nav.Enabled = count > 0;
}

void Viewer::RefreshAfterLoad() {
    const std::int32_t total = profile_.CounterTotal(tables_, profile_.DefaultSlot()).value_or(0);
    state_.Counter = CounterText(state_.HScroll1.Position, total);
    SetNavigatorMaximum(total);
    SelectField(profile_.DefaultSlot());
    ShowPosition();
}

void Viewer::SelectField(int slot) {
    SelectedSlot = slot;
    if (state_.HasCell(slot)) {
        const FieldCell& cell = state_.Cells[static_cast<std::size_t>(slot)];
        state_.FrameCaption = cell.Caption;
        if (!cell.UnitText.empty()) {
            state_.FrameCaption += " (" + cell.UnitText + ")";
        }
    }
    if (auto title = profile_.GroupTitle(slot)) {
        state_.GroupTitle = *title;
    }
    for (std::size_t s = 0; s < state_.Cells.size(); ++s) {
        FieldCell& cell = state_.Cells[s];
        if (!cell.exists) {
            continue;
        }
        cell.Chosen = static_cast<int>(s) == slot;
        if (static_cast<int>(s) != slot && static_cast<int>(s) <= profile_.LastSlot()) {
            cell.ValueFill = kWhite;
        }
    }
    if (slot > profile_.LastSlot() || !state_.HasCell(slot)) {
        return;
    }
    state_.Cells[static_cast<std::size_t>(slot)].ValueFill = kHighlight;
    DrawChart(slot);
}

void Viewer::MoveTo(int position) {
    Navigator& nav = state_.HScroll1;
    nav.Position = std::clamp(position, nav.Minimum, nav.Maximum);
    ShowPosition();
}

void Viewer::ShowPosition() {
    const auto total = profile_.CounterTotal(tables_, SelectedSlot);
    if (!total) {
        return;
    }
    state_.Counter = CounterText(state_.HScroll1.Position, *total);
    ShowRecord(profile_, state_, tables_, state_.HScroll1.Position);
}

void Viewer::DrawChart(int slot) {
    const auto source = profile_.ChartSource(slot);
    if (!source || slot < 0 || slot > profile_.LastSlot() || source->table >= tables_.size()) {
        return;
    }
    const RecordTable& table = tables_[source->table];
    if (slot >= table.SlotCount()) {
        return;
    }
    ChartModel& chart = state_.Chart;
    const std::int32_t count = table.Count();
    if (source->writesSettings) {
        if (count > 100) {
            chart.AutoScale = false;
            const int divisions = static_cast<int>(RoundHalfEven(count / 50.0));
            chart.DivisionsPerTick = divisions;
            chart.DivisionsPerLabel = divisions;
        } else {
            chart.AutoScale = true;
        }
        chart.ChartType = state_.BarsChecked ? 1 : 3;
        chart.PenWidth = state_.BarsChecked ? 1.0F : 30.0F;
    }
    // Rows already made for this field stay; only the records after them are added.
    TurnChartTo(slot, source->table);
    const bool keepRows = chartRows_ <= count &&
                          chart.Values.size() == static_cast<std::size_t>(chartRows_) &&
                          chart.Labels.size() == chart.Values.size();
    if (!keepRows) {
        chart.RowSet = ++lastRowSet_;
    }
    const std::int32_t kept = keepRows ? chartRows_ : 0;
    chart.Values.resize(static_cast<std::size_t>(kept));
    chart.Labels.resize(static_cast<std::size_t>(kept));
    AppendChartRows(table, slot, source->labelFrom, kept + 1, count, chart.Values, chart.Labels);
    chartRows_ = count;
    ++chart.Revision;
}

void Viewer::TurnChartTo(int slot, std::size_t table) {
    if (chartSlot_ == slot && chartTable_ == table) {
        return;
    }
    ChartModel& chart = state_.Chart;
    ParkedRows shown;
    if (chartSlot_ >= 0 && chart.Values.size() == static_cast<std::size_t>(chartRows_) &&
        chart.Labels.size() == chart.Values.size()) {
        shown.slot = chartSlot_;
        shown.table = chartTable_;
        shown.rows = chartRows_;
        shown.rowSet = chart.RowSet;
        shown.values = std::move(chart.Values);
        shown.labels = std::move(chart.Labels);
    }
    if (parked_.slot == slot && parked_.table == table) {
        chart.Values = std::move(parked_.values);
        chart.Labels = std::move(parked_.labels);
        chart.RowSet = parked_.rowSet;
        chartRows_ = parked_.rows;
    } else {
        chart.Values.clear();
        chart.Labels.clear();
        chart.RowSet = ++lastRowSet_;
        chartRows_ = 0;
    }
    chartSlot_ = slot;
    chartTable_ = table;
    parked_ = std::move(shown);
}

namespace {

// Nanoseconds since 1970 of a receive time typed by the user.
std::optional<std::int64_t> TypedReceiveTime(std::string_view text) {
    std::string line(text);
    if (line.size() > 10 && line[10] == 'T') {
        line[10] = ' ';
        if (line.back() != 'Z') {
            return std::nullopt;
        }
        line.pop_back();
    }
    if (line.size() == 10) {
        line += " 00:00:00";
    } else if (line.size() == 16) {
        line += ":00";
    }
    const std::optional<ReceiveTime> time = ParseReceiveTime(line);
    if (!time || line.size() < 19) {
        return std::nullopt;
    }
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
    const std::int32_t count =
        counted && counted->table < tables_.size() ? tables_[counted->table].Count() : 0;
    if (count == 0) {
        return "Go to record: no record is loaded";
    }
    const bool number = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (number) {
        std::int64_t record = 0;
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
    const RecordTable& table = tables_[counted->table];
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
    state_.BarsChecked = checked;
    DrawChart(SelectedSlot);
}

}  // namespace orvanta
