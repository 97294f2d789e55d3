// What the main window shows, as plain data. The viewer logic writes it, the Qt window draws
// it, tests read it. Headless runs never build it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_layout.h"

namespace orvanta {

// One cell of the field grid: its option button, value box and unit label.
struct FieldCell {
    bool exists = false;
    std::string caption{kOptionPlaceholder};  // the option button's text (Option1)
    std::string valueText;                    // the value box (Text1)
    std::string unitText;                     // the unit label (Label2)
    Rgb valueFill = kWindowGrey;
    bool chosen = false;  // the option button of the selected field
};

struct LampState {
    Rgb color = kLampGrey;
};

struct ChartLabel {
    char text[8] = {};
    std::uint8_t length = 0;
    std::string_view View() const { return {text, length}; }
};

// How the chart draws its rows; the numbers are the chart type the settings knew them by.
enum class ChartStyle { Bars = 1, Line = 3 };

// The chart as the program sets it: bars or a line, pen width, X axis scale, and one row per
// record (value and time-of-day label).
struct ChartModel {
    ChartStyle style = ChartStyle::Bars;  // the chart type (1 bars, 3 line)
    float penWidth = 1.0F;
    bool autoScale = true;
    int divisionsPerLabel = 1;
    int divisionsPerTick = 1;
    std::vector<double> values;      // Values: row i+1 is values[i]
    std::vector<ChartLabel> labels;  // same length as values
    std::uint64_t revision = 0;      // grows with every drawing
    // Names the rows: it changes whenever they are made anew; while it stays, rows are only
    // ever added after the last, so a drawing may reuse what it worked out for the rows before.
    std::uint64_t rowSet = 0;

    std::size_t RowCount() const { return values.size(); }
    std::string DataText(std::size_t row, char decimalSeparator = '.') const;  // row from 0
};

// The record navigator: a scroll bar over the record numbers.
struct Navigator {
    int minimum = 1;
    int maximum = 1;
    int position = 1;
    bool enabled = false;
};

struct WindowState {
    char decimalSeparator = '.';
    std::vector<FieldCell> cells;         // indexed by slot; cells[s].exists tells which exist
    std::vector<LampState> lamps;         // beacon only: Shape1 .. Shape4
    std::string groupTitle;               // GroupTitle: the grid's title (Label7)
    std::string rxTimeText;               // ADCS Label3, beacon Label5
    std::string satTimeText;              // SatTimeText: beacon Label3 (off-window)
    std::string debugText{"Label1"};      // Label1 (off-window)
    std::string statusLine;               // the status line (Text4)
    std::string counter;                  // the record counter (Text2)
    std::string frameCaption;             // the caption of the frame around the grid (Frame1)
    bool barsChecked = true;              // the bars box (Check1)
    bool screenshotButtonVisible = true;  // Command1
    bool barsBoxVisible = true;           // Check1
    Navigator navigator;                  // HScroll1
    ChartModel chart;
    std::deque<std::string> frameLog;  // FrameLog (Text5), newest lines only
    static constexpr std::size_t kFrameLogLimit = 10000;

    bool HasCell(int slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < cells.size() && cells[slot].exists;
    }
    void AppendFrameLogLine(std::string line);
};

}  // namespace orvanta
