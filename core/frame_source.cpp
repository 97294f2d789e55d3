/*
 * Shared defaults for sources: a read's debug text, a command-line key made from the name, and a
 * follower maker that always fails.
 */
#include "core/frame_source.h"

#include <cctype>

namespace orvanta {

std::string ReadDebugText(std::uint64_t bytes, std::uint64_t lines) {
    // No bytes gives "0 | -1", the lastLine default, whatever `lines` says.
    if (bytes == 0) {
        return "0 | -1";
    }
    return std::to_string(bytes) + " | " + std::to_string(lines);
}

std::string FrameSource::Key() const {
    std::string key(Name());
    for (char& c : key) {
        c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

std::unique_ptr<FrameFollower> FrameSource::MakeFollower(const std::string& path,
                                                         std::string& error) {
    error = path + ": " + std::string(Name()) + " cannot be followed";
    return nullptr;
}

}  // namespace orvanta
