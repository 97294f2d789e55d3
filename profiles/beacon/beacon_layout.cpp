/*
 * Builds the window layout of orvanta1_beacon as fixed twip rectangles: the title and time labels,
 * the field frame, the screenshot button, the status and counter boxes, the navigator, four lamps
 * with their captions, a separator line, and the table of where each field slot's cell stands. Two
 * local helpers fill a lamp or a label from a few numbers, and MakeBeaconLayout puts everything
 * into one WindowLayout that it returns by value. Field cells sit in one of three columns, kC1,
 * kC2 or kC3, at rows from 480 to 3480 twips.
 */
#include <cstdint>
#include <string>
#include <utility>

#include "core/version.h"
#include "profiles/beacon/beacon_profile.h"

namespace orvanta::beacon {

namespace {

// Option button columns of the grid.
constexpr int kC1 = 120, kC2 = 3600, kC3 = 7080;

// The unit label of slot 16 stands apart, right of the window.
constexpr TwipRect kAngleUnitRect{14400, 3360, kUnitWidth, kUnitHeight};

// Where each field's cell stands; slots 25 to 30, 57 and 61 are placeholder cells beyond the
// window's right edge.
// clang-format off
constexpr FieldPlace kPlaces[] = {
    // slot x   y
    {0,  kC1,   480},
    {1,  kC2,   480},
    {2,  kC3,   480},
    {3,  kC1,   720},
    {4,  kC2,   720},
    {5,  kC3,   720},
    {6,  kC1,   960},
    {7,  kC1,   1320},
    {8,  kC2,   1320},
    {9,  kC1,   1560},
    {10, kC2,   1560},
    {11, kC3,   1560},
    {12, kC1,   1800},
    {13, kC1,   2160},
    {14, kC2,   2160},
    {15, kC3,   2160},
    {16, kC1,   2400, kAngleUnitRect},
    {17, kC2,   2400},
    {18, kC3,   2400},
    {19, kC2,   1800},
    {20, kC1,   2640},
    {21, kC2,   2640},
    {22, kC3,   2640},
    {23, kC3,   1800},
    {24, kC3,   1320},
    {25, 11760, 7200},
    {26, 11520, 2640},
    {27, 11760, 7680},
    {28, 11760, 7440},
    {29, 11520, 2880},
    {30, 11760, 7920},
    {31, kC1,   3000},
    {32, kC2,   3000},
    {33, kC1,   3240},
    {34, kC2,   3240},
    {35, kC3,   3000},
    {36, kC1,   3480},
    {37, kC3,   3240},
    {57, 11760, 8160},
    {61, 11520, 3840},
};
// clang-format on

constexpr int kLampTop = 120;
// Every lamp has this size and every caption this height, so only the left edges differ from lamp
// to lamp.
constexpr int kLampWidth = 255, kLampHeight = 135;
constexpr int kCaptionHeight = 255;

// A lamp and the caption label left of it, which reaches up to the lamp.
LampLayout Lamp(std::string shape, int lampLeft, std::string label, std::string caption,
                int captionLeft, std::uint8_t bit) {
    LampLayout lamp;
    lamp.shapeName = std::move(shape);
    lamp.rect = {lampLeft, kLampTop, kLampWidth, kLampHeight};
    lamp.caption.objectName = std::move(label);
    lamp.caption.text = std::move(caption);
    // The caption runs from its own left edge up to the lamp's left edge; for Shape1, with the
    // caption at 360 and the lamp at 2160, the caption is 1800 twips wide.
    lamp.caption.rect = {captionLeft, kLampTop, lampLeft - captionLeft, kCaptionHeight};
    // The bit is stored as given; the four lamps below take 0x80, 0x40, 0x20 and 0x10, one
    // distinct bit each.
    lamp.bit = bit;
    return lamp;
}

// The braces fill LabelLayout in its member order. Labels default to 8.25 point, not bold, in
// black.
LabelLayout Label(std::string name, std::string text, TwipRect rect, double pointSize = 8.25,
                  bool bold = false, Rgb color = kBlack) {
    return {std::move(name), std::move(text), rect, pointSize, bold, color};
}

}  // namespace

WindowLayout MakeBeaconLayout() {
    WindowLayout layout;
    layout.caption = "Orvanta-1 Beacon Telemetry Decoder (Nortavel)";
    layout.clientWidth = 10560;
    layout.clientHeight = 9210;
    layout.groupTitle = Label("Label7", "", {3600, 3720, 2415, 255}, 9.75, true, kTitleBlue);
    layout.rxTimeCaption = Label("Label6", "RX Time:", {6480, 3720, 855, 255});
    layout.rxTime = Label("Label5", "", {7560, 3720, 2895, 255}, 9.75, true);
    // The satellite time label and its caption start at x 11280 and 12600, past clientWidth 10560,
    // like the placeholder cells in kPlaces.
    layout.satTimeCaption = Label("Label4", "RX Time", {11280, 4560, 1215, 255});
    layout.satTime = Label("Label3", "", {12600, 4560, 1575, 255}, 8.25, true);
    layout.fieldFrame = {120, 3960, 10335, 4695};
    layout.screenshotButton = {120, 8760, 495, 315};
    layout.statusBox = {720, 8760, 7335, 285};
    layout.counterBox = {8280, 8760, 735, 285};
    layout.navigator = {9240, 8760, 1215, 375};
    layout.lamps = {
        Lamp("Shape1", 2160, "Label8", "open telecommand", 360, 0x80),
        Lamp("Shape2", 4320, "Label9", "camera task", 2880, 0x40),
        Lamp("Shape3", 6600, "Label10", "valid image data", 5160, 0x20),
        Lamp("Shape4", 9120, "Label11", "camera power", 7320, 0x10),
    };
    // The width is 10440 - 120 = 10320 and the height is 0, which makes a horizontal line.
    layout.separatorLine = TwipRect{120, 360, 10440 - 120, 0};
    layout.lampSlot = 0;
    // kPlaces has static storage duration, so whatever the layout holds for it stays valid after
    // this function returns.
    layout.places = kPlaces;
    layout.aboutVersion = kVersion;
    layout.aboutDate = kReleaseDate;
    return layout;
}

}  // namespace orvanta::beacon
