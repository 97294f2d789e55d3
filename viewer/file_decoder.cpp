#include "viewer/file_decoder.h"

#include <deque>
#include <utility>

#include "core/window_state.h"

namespace orvanta {

namespace {

// Keeps the newest lines for the window and passes every line on to another sink.
class WindowLogSink final : public FrameLogSink {
  public:
    WindowLogSink(bool keep, FrameLogSink* next) : keep_(keep), next_(next) {}
    void AppendLine(std::string_view line) override {
        if (keep_) {
            lines_.emplace_back(line);
            if (lines_.size() > WindowState::kFrameLogLimit) {
                lines_.pop_front();
            }
        }
        if (next_ != nullptr) {
            next_->AppendLine(line);
        }
    }
    std::vector<std::string> Take() {
        return {std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end())};
    }

  private:
    bool keep_;
    FrameLogSink* next_;
    std::deque<std::string> lines_;
};

}  // namespace

DecodedFile FileDecoder::Decode(const std::string& path, const ReadOptions& options,
                                FrameLogSink* extraLog) {
    DecodedFile file;
    file.path = path;
    file.tables = profile_.MakeTables();
    WindowLogSink sink(KeepFrameLog, extraLog);
    const bool anyLog = KeepFrameLog || extraLog != nullptr;
    ProfileFrameHandler handler(profile_, file.tables, anyLog ? &sink : nullptr);
    file.result = reader_.ReadCaptureLog(path, handler, options);
    file.frameLogLines = sink.Take();
    return file;
}

}  // namespace orvanta
