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

struct FieldCell {
    bool exists = false;
    std::string Caption{kOptionPlaceholder};  // Option1(s)
    std::string ValueText;                    // Text1(s)
    std::string UnitText;                     // Label2(s)
    Rgb ValueFill = kWindowGrey;
    bool Chosen = false;
};

struct LampState {
    Rgb color = kLampGrey;
};

struct ChartLabel {
    char text[8] = {};
    std::uint8_t length = 0;
    std::string_view View() const { return {text, length}; }
};

// The chart as the program sets it: type 1 bars / 3 line, pen width, X axis scale, and one
// row per record (value and time-of-day label).
struct ChartModel {
    int ChartType = 1;
    float PenWidth = 1.0F;
    bool AutoScale = true;
    int DivisionsPerLabel = 1;
    int DivisionsPerTick = 1;
    std::vector<double> Values;      // row i+1 is Values[i]
    std::vector<ChartLabel> Labels;  // same length as Values
    std::uint64_t Revision = 0;      // grows with every drawing
    // Names the rows: it changes whenever they are made anew; while it stays, rows are only
    // ever added after the last, so a drawing may reuse what it worked out for the rows before.
    std::uint64_t RowSet = 0;

    std::size_t RowCount() const { return Values.size(); }
    std::string DataText(std::size_t row, char decimalSeparator = '.') const;  // row from 0
};

struct Navigator {
    int Minimum = 1;
    int Maximum = 1;
    int Position = 1;
    bool Enabled = false;
};

struct WindowState {
    char DecimalSeparator = '.';
    std::vector<FieldCell> Cells;     // indexed by slot; cells[s].exists tells which exist
    std::vector<LampState> Lamps;     // beacon only: Shape1 .. Shape4
    std::string GroupTitle;           // Label7
    std::string RxTimeText;           // ADCS Label3, beacon Label5
    std::string SatTimeText;          // beacon Label3 (off-window)
    std::string DebugText{"Label1"};  // Label1 (off-window)
    std::string Status;               // Text4
    std::string Counter;              // Text2
    std::string FrameCaption;         // Frame1
    bool BarsChecked = true;          // Check1
    bool Command1Visible = true;
    bool Check1Visible = true;
    Navigator HScroll1;
    ChartModel Chart;
    std::deque<std::string> FrameLog;  // Text5, newest lines only
    static constexpr std::size_t kFrameLogLimit = 10000;

    bool HasCell(int slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < Cells.size() && Cells[slot].exists;
    }
    void AppendFrameLogLine(std::string line);
};

}  // namespace orvanta
