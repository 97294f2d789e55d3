// The frame kind of orvanta1_beacon: beacon frames (slots 0 to 37) as a table of their
// fields, with the placeholder cells 57 and 61 that no frame fills.
#pragma once

#include "core/frame_table.h"

namespace orvanta::beacon {

KindSet FrameKinds();
const FrameKind& BeaconFrame();

}  // namespace orvanta::beacon
