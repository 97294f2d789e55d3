// The station archive as a frame source: an archive made with --archive is read back, frame
// by frame in receive-time order, as if from a capture log. It is known by its content (a
// SQLite database) and cannot be followed. The reading itself is the archive's (outputs/archive).
#pragma once

#include <string>
#include <string_view>

#include "core/frame_source.h"

namespace orvanta {

class ArchiveSource final : public FrameSource {
  public:
    std::string_view Name() const override { return "Station Archives"; }
    std::string_view DialogFilter() const override {
        return "Station Archives (*.db *.sqlite *.sqlite3)";
    }
    std::string_view HelpLine() const override {
        return "station archives made with --archive, known by their content";
    }
    std::string Key() const override { return "archive"; }
    FrameOrigin Origin() const override { return FrameOrigin::StationArchive; }
    bool Recognises(const std::string& path) const override;
    ReadResult Read(const std::string& path, FrameHandler& handler,
                    const SourceRead& read) override;
};

}  // namespace orvanta
