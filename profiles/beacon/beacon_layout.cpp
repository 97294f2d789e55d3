#include <cstdint>
#include <string>
#include <utility>

#include "core/version.h"
#include "profiles/beacon/beacon_profile.h"

namespace orvanta::beacon {

namespace {

constexpr int kLampTop = 120;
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
    lamp.caption.rect = {captionLeft, kLampTop, lampLeft - captionLeft, kCaptionHeight};
    lamp.bit = bit;
    return lamp;
}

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
    layout.separatorLine = TwipRect{120, 360, 10440 - 120, 0};
    layout.lampSlot = 0;
    layout.aboutVersion = kVersion;
    layout.aboutDate = kReleaseDate;
    return layout;
}

}  // namespace orvanta::beacon
