// The capture log of this station's receiving chain as a frame source: the default source,
// which reads every file no other source recognises (a log is known by its lines, whatever its
// name), standard input ("-") included. Its reader's state carries over from file to file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/frame_source.h"
#include "sources/capture_log/capture_log_reader.h"

namespace orvanta {

class CaptureLogSource final : public FrameSource {
  public:
    std::string_view Name() const override { return "Capture Logs"; }
    std::string_view DialogFilter() const override { return "Text Files (*.txt)"; }
    std::string_view HelpLine() const override {
        return "capture logs of the receiving chain, whatever their names; - reads standard "
               "input";
    }
    std::string Key() const override { return "capture-log"; }
    FrameOrigin Origin() const override { return FrameOrigin::ThisStation; }
    // A capture log has no mark of its own: it is what no other source recognises.
    bool Recognises(const std::string&) const override { return false; }
    ReadResult Read(const std::string& path, FrameHandler& handler,
                    const SourceRead& read) override;
    bool CanFollow() const override;
    std::unique_ptr<FrameFollower> MakeFollower(const std::string& path,
                                                std::string& error) override;

    CaptureLogReader& Reader() { return reader_; }

  private:
    CaptureLogReader reader_;
};

}  // namespace orvanta
