// The frame kinds of orvanta1_adcs: ADCS frames (slots 0 to 44) and orbit frames (slots 100
// to 114), each a table of its fields.
#pragma once

#include "core/frame_table.h"

namespace orvanta::adcs {

inline constexpr int kLongitudeSlot = 42;

// AdcsFrame, then OrbitFrame.
KindSet FrameKinds();
const FrameKind& AdcsFrame();
const FrameKind& OrbitFrame();

// Longitudes above 180 degrees come back as 360 minus the value; 180 itself and negative
// values stay.
double FoldLongitude(double longitude);

}  // namespace orvanta::adcs
