/*
 * Runs a program as a child process and collects its standard output and error, its exit code or
 * ending signal, and its peak resident memory. RunChild builds the argument vector, and an
 * environment whose locale variables are replaced by LC_ALL=C, before it forks. The child points
 * its output at two pipes, may change directory and cap file sizes, then execs. The parent reads
 * both pipes until they close, then reaps the child with wait4.
 */
#include "tests/apps/bad_input/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace orvanta::test {

namespace {

// Prefixes keep their '=', so "LANGUAGE=..." is kept because it starts with "LANG" but not with
// "LANG=".
bool IsLocaleVariable(std::string_view entry) {
    for (const std::string_view name : {"LC_ALL=", "LC_NUMERIC=", "LANG="}) {
        if (entry.starts_with(name)) {
            return true;
        }
    }
    return false;
}

// The pointers point into `texts`, so that vector must outlive them and stay unchanged; the
// trailing null ends the list as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes until the child closes them.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe has its fd set to -1, which poll skips, and the loop skips it too.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

std::string ChildResult::Describe() const {
    return "exit code " + std::to_string(exitCode) +
           (signal != 0 ? ", signal " + std::to_string(signal) : std::string()) +
           ", standard error: \"" + err + "\"";
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options) {
    // Everything the child needs is made before fork: it only calls async-signal-safe
    // functions afterwards.
    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsLocaleVariable(*entry)) {
            envTexts.emplace_back(*entry);
        }
    }
    envTexts.emplace_back("LC_ALL=C");
    const std::vector<char*> argv = Pointers(argTexts);
    const std::vector<char*> envp = Pointers(envTexts);

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the pipe ends out of the exec'd program, while the dup2 copies on
    // descriptors 1 and 2 do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        if (dup2(outPipe[1], STDOUT_FILENO) < 0 || dup2(errPipe[1], STDERR_FILENO) < 0) {
            // Exit code 126 means the child's setup failed, and 127 means execve returned.
            _exit(126);
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large")
            // instead of killing the child.
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(126);
            }
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its write ends, or Drain would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    ChildResult result;
    Drain(outPipe[0], errPipe[0], result.out, result.err);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
        }
    }
    // When the child neither exited nor was signalled, exitCode and signal keep their defaults.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.maxResidentKb = usage.ru_maxrss;
    return result;
}

}  // namespace orvanta::test
