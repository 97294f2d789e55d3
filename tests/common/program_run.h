// Runs a program of the build, or a shell command, in a scratch directory and gives its exit
// code, standard output and standard error (kept in files beside the directory while it runs).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/scratch_dir.h"

namespace orvanta::testing {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The path of a program of the build.
inline std::string ProgramPath(std::string_view program) {
    return std::string(ORVANTA_BINARY_DIR "/bin/") + std::string(program);
}

// The C locale as the `env` of a Child (tests/common/child.h), as RunProgram sets it.
inline const std::vector<std::string> kCLocaleEnv{"LC_ALL=C", "LANG", "LC_NUMERIC"};

// `text` as one word of sh.
inline std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Runs `command` with sh in `dir`.
inline Outcome RunShell(const ScratchDir& dir, const std::string& command) {
    const std::string out = (dir.Path().parent_path() / (dir.Path().filename().string() + ".o"));
    const std::string err = (dir.Path().parent_path() / (dir.Path().filename().string() + ".e"));
    const std::string whole = "cd " + ShellQuote(dir.Path().string()) + " && " + command + " >" +
                              ShellQuote(out) + " 2>" + ShellQuote(err);
    const int status = std::system(("sh -c " + ShellQuote(whole)).c_str());
    Outcome run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// Runs a program of the build in `dir` under the C locale; `input`, when given, is a file
// piped into its standard input.
inline Outcome RunProgram(const ScratchDir& dir, std::string_view program,
                          const std::vector<std::string>& args, const std::string& input = "") {
    std::string command;
    if (!input.empty()) {
        command += "cat " + ShellQuote(input) + " | ";
    }
    command += "env -u LC_NUMERIC -u LANG LC_ALL=C " + ShellQuote(ProgramPath(program));
    for (const std::string& arg : args) {
        command += " " + ShellQuote(arg);
    }
    return RunShell(dir, command);
}

}  // namespace orvanta::testing
