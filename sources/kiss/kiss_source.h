// KISS files as a frame source: the frames a receiving chain's KISS file sink writes, each data
// frame after the timestamp frame that gives its receive time. Known by their first byte, a
// FEND, which no capture log (a text) starts with.
#pragma once

#include "core/file_format_source.h"

namespace orvanta {

extern const FileFormat kKissFileFormat;

class KissSource final : public FileFormatSource {
  public:
    KissSource() : FileFormatSource(kKissFileFormat) {}
};

}  // namespace orvanta
