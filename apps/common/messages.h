// What a run without the window tells the user: messages on standard error, each after the
// program's name, usage errors with the hint to --help, and text on standard output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "apps/common/run_program.h"

namespace orvanta {

void Print(std::FILE* stream, std::string_view text);

class Messages {
  public:
    explicit Messages(std::string_view program) : program_(program) {}
    void Say(std::string_view message) const;
    // Says the usage error and where to find help; the exit status of a usage error.
    int Usage(std::string_view message) const;

  private:
    std::string program_;
};

// Writes and flushes `text` to standard output; false with `error` when it cannot be.
bool WriteStandardOutput(std::string_view text, std::string& error);

}  // namespace orvanta
