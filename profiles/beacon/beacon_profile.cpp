/*
 * Builds the beacon profile from a constant program description and the beacon window layout. The
 * frame kinds start empty in the constant and are filled in at run time by Description(), because
 * beacon::FrameKinds() is an ordinary function call.
 */
#include "profiles/beacon/beacon_profile.h"

#include "profiles/beacon/beacon_frame_table.h"

namespace orvanta {

namespace {

constexpr ProgramDescription kBeaconProgram{
    .programName = "orvanta1_beacon",
    .kinds = {},
    .reportTitle = "Orvanta OBC A Realtime Telemetry Decoder   by Nortavel",
    .reportEnd = 19,
    .reportRuleWidth = 69,
    .groupTitle = GroupTitleShown::WithRecord,
    .unitsWithCaptions = true,
};

ProgramDescription Description() {
    ProgramDescription description = kBeaconProgram;
    description.kinds = beacon::FrameKinds();
    return description;
}

}  // namespace

BeaconProfile::BeaconProfile() : TelemetryProfile(Description(), beacon::MakeBeaconLayout()) {}

}  // namespace orvanta
