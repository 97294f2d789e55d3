// Where the window's pieces stand and what they look like: colours, rectangles in twips (15
// per pixel), and each field cell of the grid as a profile's catalogue describes it.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Where a field's cell stands in the grid: its option button (twips), and its unit label when
// that stands apart from the cell. A profile's layout part lists one per slot.
struct FieldPlace {
    int slot = 0;
    int x = 0, y = 0;
    std::optional<TwipRect> unitRect{};
};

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

}  // namespace orvanta
