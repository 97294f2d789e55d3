// What the main window shows, as plain data. Profiles and the viewer logic write it, the Qt
// window draws it, tests and the command line read it. Positions are in twips (15 per pixel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value_format.h"

namespace orvanta {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWindowGrey{240, 240, 240};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kHighlight{255, 255, 192};
inline constexpr Rgb kLampGrey{192, 192, 192};
inline constexpr Rgb kLampGreen{0, 255, 0};
inline constexpr Rgb kLampRed{255, 0, 0};
inline constexpr Rgb kTitleBlue{0, 0, 192};
inline constexpr Rgb kStatusGrey{128, 128, 128};
inline constexpr Rgb kBlack{0, 0, 0};

struct TwipRect {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const TwipRect&, const TwipRect&) = default;
};

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kOptionWidth = 1935, kOptionHeight = 255;
inline constexpr int kValueOffset = 2040, kValueWidth = 735, kValueHeight = 285;
inline constexpr int kUnitOffset = 2880, kUnitWidth = 375, kUnitHeight = 255;

// One field cell of the catalogue: where it stands and how its value is written.
struct FieldSpec {
    int slot = 0;
    std::string caption;  // empty for cells that keep the placeholder "Option1"
    std::string unit;     // the unit label's text (written at start or by WriteCaptions)
    DisplayFormat format = DisplayFormat::Plain;
    int x = 0, y = 0;                  // option button, twips
    std::optional<TwipRect> unitRect;  // when the unit label stands elsewhere
    bool holdsField = true;            // false for placeholder cells that no frame fills
    // Values at both ends of the field's range (the extremes of its raw number and their
    // neighbours, converted); empty when no frame fills the cell.
    std::vector<double> edgeValues;
    TwipRect OptionRect() const { return {x, y, kOptionWidth, kOptionHeight}; }
    TwipRect ValueRect() const { return {x + kValueOffset, y, kValueWidth, kValueHeight}; }
    TwipRect UnitRect() const {
        return unitRect ? *unitRect : TwipRect{x + kUnitOffset, y, kUnitWidth, kUnitHeight};
    }
    // The longest text the field's value box can show: the longest of its edge values' texts.
    std::string WidestValueText(char decimalSeparator = '.') const;
};

inline constexpr std::string_view kOptionPlaceholder = "Option1";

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
