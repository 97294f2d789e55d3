/*
 * Writes the programs' text. Say puts one line on standard error after the program's name. Usage
 * adds the --help hint and returns the usage exit status. WriteStandardOutput writes and flushes
 * standard output and reports a failure.
 */
#include "apps/common/messages.h"

#include <cerrno>
#include <system_error>

namespace orvanta {

void Print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

void Messages::Say(std::string_view message) const {
    std::string line(program_);
    line.append(": ").append(message).push_back('\n');
    Print(stderr, line);
}

int Messages::Usage(std::string_view message) const {
    Say(message);
    Print(stderr, "Try '" + program_ + " --help' for more information.\n");
    return kExitUsage;
}

bool WriteStandardOutput(std::string_view text, std::string& error) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        // errno gives the reason when it is set; otherwise EIO's message is used.
        error = "standard output has not been written: " +
                std::generic_category().message(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace orvanta
