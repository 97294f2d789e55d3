// Files of one hex frame per line as a frame source (see hex_line.h). Known by their first
// lines: every one of them a frame line, a blank line or a comment, which no capture log's
// are (its receive lines go on after the time, its length and dump lines hold ":" and "=").
#pragma once

#include "core/file_format_source.h"

namespace orvanta {

extern const FileFormat kHexLinesFormat;

class HexLinesSource final : public FileFormatSource {
  public:
    HexLinesSource() : FileFormatSource(kHexLinesFormat) {}
};

}  // namespace orvanta
