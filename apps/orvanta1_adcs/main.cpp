// orvanta1_adcs: the command line, then a headless run or the window.
#include "apps/common/run_program.h"
#include "profiles/adcs/adcs_profile.h"

int main(int argc, char** argv) {
    const orvanta::AdcsProfile profile;
    return orvanta::RunProgram(profile, argc, argv, nullptr);
}
