// KISS files as a frame source: the frames a receiving chain's KISS file sink writes, each data
// frame after the timestamp frame that gives its receive time. Known by their first byte, a
// FEND, which no capture log (a text) starts with.
#pragma once

#include <string>
#include <string_view>

#include "core/frame_source.h"

namespace orvanta {

class KissSource final : public FrameSource {
  public:
    std::string_view Name() const override { return "KISS Files"; }
    std::string_view DialogFilter() const override { return "KISS Files (*.kiss *.kss *.bin)"; }
    std::string_view HelpLine() const override {
        return "KISS files (timestamp frames give the receive times), known by their first "
               "byte";
    }
    std::string Key() const override { return "kiss"; }
    std::string_view FileNoun() const override { return "KISS file"; }
    FrameOrigin Origin() const override { return FrameOrigin::ThisStation; }
    bool Recognises(const std::string& path) const override;
    bool RecognisesHead(std::string_view head) const override;
    ReadResult Read(const std::string& path, FrameHandler& handler,
                    const SourceRead& read) override;
};

}  // namespace orvanta
