// The profile of orvanta1_beacon: beacon frames into the BeaconTable and the frame log, shown
// in the field grid, the four status lamps and the time labels.
#pragma once

#include <cstddef>

#include "core/telemetry_profile.h"

namespace orvanta {

class BeaconProfile final : public TelemetryProfile {
  public:
    static constexpr std::size_t kBeaconTable = 0;  // index in the TableSet

    BeaconProfile();
};

namespace beacon {
// The window furniture of orvanta1_beacon.
WindowLayout MakeBeaconLayout();
}  // namespace beacon

}  // namespace orvanta
