#include "core/frame_source.h"

namespace orvanta {

std::string ReadDebugText(std::uint64_t bytes, std::uint64_t lines) {
    if (bytes == 0) {
        return "0 | -1";
    }
    return std::to_string(bytes) + " | " + std::to_string(lines);
}

std::unique_ptr<FrameFollower> FrameSource::MakeFollower(const std::string& path,
                                                         std::string& error) {
    error = path + ": " + std::string(Name()) + " cannot be followed";
    return nullptr;
}

}  // namespace orvanta
