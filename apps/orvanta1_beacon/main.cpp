// orvanta1_beacon: the command line, then a headless run or the window.
#include "apps/common/run_program.h"
#include "profiles/beacon/beacon_profile.h"
#ifdef ORVANTA_WITH_WINDOW
#include "apps/window/window_module.h"
#endif

int main(int argc, char** argv) {
    const orvanta::BeaconProfile profile;
#ifdef ORVANTA_WITH_WINDOW
    return orvanta::RunProgram(profile, argc, argv, &orvanta::RunWindowModule);
#else
    return orvanta::RunProgram(profile, argc, argv, nullptr);
#endif
}
