// orvanta1_beacon: the command line, then a headless run or the window.
#include "apps/common/run_program.h"
#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#ifdef ORVANTA_WITH_WINDOW
#include "apps/window/window_module.h"
#endif

int main(int argc, char** argv) {
    const orvanta::BeaconProfile profile;
    // Only asked whether it knows a frame, to name the program a capture log is for.
    const orvanta::AdcsProfile sibling;
    const orvanta::SiblingProfiles siblings{&sibling};
#ifdef ORVANTA_WITH_WINDOW
    return orvanta::RunProgram(profile, argc, argv, &orvanta::RunWindowModule, siblings);
#else
    return orvanta::RunProgram(profile, argc, argv, nullptr, siblings);
#endif
}
