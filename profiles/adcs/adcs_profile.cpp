/*
 * Constructs AdcsProfile from a program description and the ADCS window layout. The constexpr
 * description leaves kinds empty, so Description fills them at run time from adcs::FrameKinds().
 */
#include "profiles/adcs/adcs_profile.h"

#include "profiles/adcs/adcs_frame_table.h"

namespace orvanta {

namespace {

constexpr ProgramDescription kAdcsProgram{
    .programName = "orvanta1_adcs",
    .kinds = {},
    .reportTitle = "Orvanta-1 OBC Telemetry Decoder   by Nortavel",
    .reportEnd = 114,
    .reportRuleWidth = 60,
    .groupTitle = GroupTitleShown::OnSelect,
    .unitsWithCaptions = false,
};

ProgramDescription Description() {
    ProgramDescription description = kAdcsProgram;
    description.kinds = adcs::FrameKinds();
    return description;
}

}  // namespace

AdcsProfile::AdcsProfile() : TelemetryProfile(Description(), adcs::MakeAdcsLayout()) {
    // The table indices must follow the order of FrameKinds, which is AdcsFrame first and then
    // OrbitFrame.
    static_assert(kAdcsTable == 0 && kOrbitTable == 1, "the order of adcs::FrameKinds()");
}

}  // namespace orvanta
