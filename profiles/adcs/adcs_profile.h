// The profile of orvanta1_adcs: ADCS frames into the AdcsTable (slots 0 to 44), orbit frames
// into the OrbitTable (slots 100 to 114) and the frame log, and how both are shown.
#pragma once

#include <cstddef>

#include "core/telemetry_profile.h"

namespace orvanta {

class AdcsProfile final : public TelemetryProfile {
  public:
    static constexpr std::size_t kAdcsTable = 0;
    static constexpr std::size_t kOrbitTable = 1;

    AdcsProfile();
};

namespace adcs {
// The window furniture of orvanta1_adcs.
WindowLayout MakeAdcsLayout();
}  // namespace adcs

}  // namespace orvanta
