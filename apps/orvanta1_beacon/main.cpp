// orvanta1_beacon: the command line, then a headless run or the window.
#include "apps/common/run_program.h"
#include "profiles/beacon/beacon_profile.h"

int main(int argc, char** argv) {
    const orvanta::BeaconProfile profile;
    return orvanta::RunProgram(profile, argc, argv, nullptr);
}
