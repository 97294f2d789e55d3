// Runs a program as a child process without a shell: arguments arrive whole, standard output
// and standard error are captured, and limits can be set in the child before it starts.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::test {

struct ChildOptions {
    // RLIMIT_FSIZE of the child, with SIGXFSZ ignored, so that a write beyond it fails with
    // EFBIG (a full disk, as far as the program can tell).
    std::optional<rlim_t> fileSizeLimit;
    std::string workingDirectory;  // empty: the test's own
};

struct ChildResult {
    int exitCode = -1;       // -1 when the child did not exit normally
    int signal = 0;          // the signal that ended it, if any
    std::string out, err;    // standard output and standard error
    long maxResidentKb = 0;  // peak resident memory of the child
    // Exit code, signal and standard error, for failure messages.
    std::string Describe() const;
};

// Runs `program` with `args` (argv[1] on) under the locale "C" and the rest of this process's
// environment.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

}  // namespace orvanta::test
