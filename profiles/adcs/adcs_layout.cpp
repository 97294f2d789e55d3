/*
 * Builds the window layout of the ADCS program as fixed twip positions: caption, group title, RX
 * time labels, field frame, screenshot button, status and counter boxes, navigator, and one cell
 * position per field slot. kPlaces sets slots 0 to 44 in three columns inside the window. It sets
 * slots 100 to 114 in three more columns starting at x 11400, which is past the client width of
 * 10530. MakeAdcsLayout puts these together with the release version and date for the about box.
 */
#include "core/version.h"
#include "profiles/adcs/adcs_profile.h"

namespace orvanta::adcs {

namespace {

// Option button columns of the field grid.
constexpr int kA1 = 120, kA2 = 3600, kA3 = 7080;      // ADCS group
// With the client width set to 10530 below, a cell at kO1 starts 870 twips beyond the right edge
// of the client area.
constexpr int kO1 = 11400, kO2 = 14880, kO3 = 18360;  // orbit group, right of the window

// Where each field's cell stands: the ADCS group in the window, the orbit group right of it.
// clang-format off
constexpr FieldPlace kPlaces[] = {
    // slot x  y
    {0,   kA1, 120},
    {1,   kA2, 120},
    {2,   kA3, 120},
    {3,   kA1, 360},
    {4,   kA2, 360},
    {5,   kA3, 360},
    {6,   kA1, 600},
    {7,   kA2, 600},
    {8,   kA3, 600},
    {9,   kA1, 1320},
    {10,  kA1, 840},
    {11,  kA2, 840},
    {12,  kA3, 840},
    {13,  kA2, 1320},
    {14,  kA1, 1080},
    {15,  kA2, 1080},
    {16,  kA3, 1080},
    {17,  kA1, 1800},
    {18,  kA2, 1800},
    {19,  kA3, 1800},
    {20,  kA1, 2040},
    {21,  kA2, 2280},
    {22,  kA2, 2040},
    {23,  kA3, 2280},
    {24,  kA3, 2040},
    {25,  kA1, 1560},
    {26,  kA2, 1560},
    {27,  kA3, 1560},
    {28,  kA3, 1320},
    {29,  kA1, 2280},
    {30,  kA1, 3000},
    {31,  kA2, 3000},
    {32,  kA3, 3000},
    {33,  kA1, 3240},
    {34,  kA2, 3240},
    {35,  kA3, 3240},
    {36,  kA1, 2520},
    {37,  kA2, 2760},
    {38,  kA2, 2520},
    {39,  kA3, 2760},
    {40,  kA3, 2520},
    {41,  kA1, 3480},
    {42,  kA2, 3480},
    {43,  kA3, 3480},
    {44,  kA1, 2760},
    {100, kO1, 4440},
    {101, kO2, 4440},
    {102, kO3, 4440},
    {103, kO1, 4680},
    {104, kO2, 4680},
    {105, kO3, 4680},
    {106, kO1, 4920},
    {107, kO2, 4920},
    {108, kO3, 4920},
    {109, kO1, 5160},
    {110, kO2, 5160},
    {111, kO3, 5160},
    {112, kO1, 5400},
    {113, kO2, 5400},
    {114, kO3, 5400},
};
// clang-format on

}  // namespace

// Returns a new WindowLayout on each call. kPlaces is a namespace-scope constexpr array, so it
// stays alive for the whole run of the program.
WindowLayout MakeAdcsLayout() {
    WindowLayout layout;
    layout.caption = "Orvanta-1 ADCS Telemetry Decoder (Nortavel)";
    layout.clientWidth = 10530;
    layout.clientHeight = 9345;
    // The group title caption starts empty. The text a frame kind supplies can be written into it
    // later.
    layout.groupTitle = {"Label7", "", {3840, 3840, 2415, 255}, 9.75, true, kTitleBlue};
    layout.rxTimeCaption = {"Label4", "RX Time:", {7320, 3840, 735, 255}, 8.25, false, kBlack};
    layout.rxTime = {"Label3", "", {8400, 3840, 2055, 255}, 8.25, true, kBlack};
    // Taking the rect as left, top, width and height, the field frame runs from y 4080 to 8775.
    // The button and box row at y 8880 therefore sits just below it.
    layout.fieldFrame = {120, 4080, 10335, 4695};
    layout.screenshotButton = {120, 8880, 495, 315};
    layout.statusBox = {720, 8880, 7095, 285};
    layout.counterBox = {8040, 8880, 1095, 285};
    layout.navigator = {9240, 8880, 1215, 375};
    layout.places = kPlaces;
    layout.aboutVersion = kVersion;
    layout.aboutDate = kReleaseDate;
    return layout;
}

}  // namespace orvanta::adcs
