// A program of the build started without a shell, running while the test looks at it:
// standard output and standard error go to files in a scratch directory, the environment is
// this process's with some names replaced or removed, and SIGINT, SIGTERM and SIGHUP start
// at their defaults whatever the test runner ignores.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/scratch_dir.h"

extern char** environ;

namespace orvanta::testing {

class Child {
  public:
    // `env` holds "NAME=value" to set and "NAME" (without "=") to remove.
    Child(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env)
        : outFile_(dir.Path().parent_path() / (dir.Path().filename().string() + ".out")),
          errFile_(dir.Path().parent_path() / (dir.Path().filename().string() + ".err")) {
        std::vector<std::string> argTexts{program};
        argTexts.insert(argTexts.end(), args.begin(), args.end());
        std::vector<std::string> envTexts;
        for (const std::string& own : env) {
            if (own.find('=') != std::string::npos) {
                envTexts.push_back(own);
            }
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const std::string_view name = text.substr(0, text.find('='));
            bool replaced = false;
            for (const std::string& own : env) {
                replaced = replaced || own.substr(0, own.find('=')) == name;
            }
            if (!replaced) {
                envTexts.emplace_back(text);
            }
        }
        const std::vector<char*> argv = Pointers(argTexts);
        const std::vector<char*> envp = Pointers(envTexts);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const int error =
            posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
        }
    }
    ~Child() {
        if (!status_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        std::error_code ec;
        std::filesystem::remove(outFile_, ec);
        std::filesystem::remove(errFile_, ec);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True while the program runs.
    bool Running() {
        int status = 0;
        if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
        return !status_;
    }
    // Whether a file whose name holds `name` is mapped into the running program.
    bool Maps(std::string_view name) const {
        try {
            return ReadBytes("/proc/" + std::to_string(pid_) + "/maps").find(name) !=
                   std::string::npos;
        } catch (const std::runtime_error&) {
            return false;
        }
    }
    void Signal(int signal) const { kill(pid_, signal); }
    // Waits for the end; the wait status.
    int Wait() {
        while (!status_) {
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_) {
                status_ = status;
            } else if (errno != EINTR) {
                throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
            }
        }
        return *status_;
    }
    std::string Out() const { return ReadBytes(outFile_); }
    // The file that receives standard output.
    const std::filesystem::path& OutPath() const { return outFile_; }
    std::string Err() const { return ReadBytes(errFile_); }

  private:
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The exit code of a wait status; -1 when a signal ended the program.
inline int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvanta::testing
