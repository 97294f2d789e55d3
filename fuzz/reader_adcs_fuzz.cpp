// Capture logs of any bytes read into the ADCS profile (ADCS and orbit frames).
#include "fuzz/reader_fuzz.h"
#include "profiles/adcs/adcs_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvanta::AdcsProfile profile;
    return orvanta::fuzz::FuzzCaptureLog(profile, data, size);
}
