// Files of one hex frame per line as a frame source (see hex_line.h). Known by their first
// lines: every one of them a frame line, a blank line or a comment, which no capture log's
// are (its receive lines go on after the time, its length and dump lines hold ":" and "=").
#pragma once

#include <string>
#include <string_view>

#include "core/frame_source.h"

namespace orvanta {

class HexLinesSource final : public FrameSource {
  public:
    std::string_view Name() const override { return "Hex Frame Lines"; }
    std::string_view DialogFilter() const override { return "Hex Frame Lines (*.hex *.txt)"; }
    std::string_view HelpLine() const override {
        return "one frame per line in hex, after a receive time and | , or a tab when it has "
               "one; known by their first lines";
    }
    std::string Key() const override { return "hex"; }
    std::string_view FileNoun() const override { return "file of hex frame lines"; }
    FrameOrigin Origin() const override { return FrameOrigin::ThisStation; }
    bool Recognises(const std::string& path) const override;
    bool RecognisesHead(std::string_view head) const override;
    ReadResult Read(const std::string& path, FrameHandler& handler,
                    const SourceRead& read) override;
};

}  // namespace orvanta
