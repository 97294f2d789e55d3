// Capture logs of any bytes read into the beacon profile.
#include "fuzz/reader_fuzz.h"
#include "profiles/beacon/beacon_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvanta::BeaconProfile profile;
    return orvanta::fuzz::FuzzCaptureLog(profile, data, size);
}
