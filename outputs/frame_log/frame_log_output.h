#pragma once

#include <span>
#include <string>

#include "outputs/atomic_file.h"
#include "outputs/output_descriptor.h"

namespace orvanta {

// The --frame-log file: every frame log line goes into it as the frames are decoded; it
// replaces a file of its name once committed.
class FrameLogFile final : public FrameLogSink {
  public:
    // `inputs`: the capture logs, which the frame log must not replace.
    bool Open(const std::string& path, std::span<const std::string> inputs, std::string& error) {
        return file_.Open(path, inputs, error);
    }
    void AppendLine(std::string_view line) override { file_.Write(line); }
    bool Commit(std::string& error) { return file_.Commit(error); }
    const std::string& Target() const { return file_.Target(); }

  private:
    AtomicFile file_;
};

}  // namespace orvanta
