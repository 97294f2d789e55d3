#include "core/version.h"
#include "profiles/adcs/adcs_profile.h"

namespace orvanta::adcs {

WindowLayout MakeAdcsLayout() {
    WindowLayout layout;
    layout.caption = "Orvanta-1 ADCS Telemetry Decoder (Nortavel)";
    layout.clientWidth = 10530;
    layout.clientHeight = 9345;
    layout.groupTitle = {"Label7", "", {3840, 3840, 2415, 255}, 9.75, true, kTitleBlue};
    layout.rxTimeCaption = {"Label4", "RX Time:", {7320, 3840, 735, 255}, 8.25, false, kBlack};
    layout.rxTime = {"Label3", "", {8400, 3840, 2055, 255}, 8.25, true, kBlack};
    layout.fieldFrame = {120, 4080, 10335, 4695};
    layout.screenshotButton = {120, 8880, 495, 315};
    layout.statusBox = {720, 8880, 7095, 285};
    layout.counterBox = {8040, 8880, 1095, 285};
    layout.navigator = {9240, 8880, 1215, 375};
    layout.aboutVersion = kVersion;
    layout.aboutDate = kReleaseDate;
    return layout;
}

}  // namespace orvanta::adcs
