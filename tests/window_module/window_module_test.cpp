// The window module through the real programs: a headless run never loads Qt or the module,
// window mode loads the module beside the program and opens the window, and without a usable
// module window mode says why and ends with exit code 1.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/common/scratch_dir.h"

// The process environment, which Child copies into each child's environment; it is declared here
// because <unistd.h> need not declare it.
extern char** environ;

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScratchDir;

// The sample input given to both programs. The path is joined at compile time from the
// source-directory macro and a string literal.
const std::string kSample = ORVANTA_SOURCE_DIR "/samples/beacon_pass.txt";

std::string Binary(std::string_view program) {
    return std::string(ORVANTA_BINARY_DIR "/bin/") + std::string(program);
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A program started without a shell in `dir`, standard output and standard error into files
// there, with this process's environment plus `env` ("NAME=value", replacing that name).
class Child {
  public:
    // argv[0] is the program path itself. The caller's `env` entries come first in the child's
    // environment, and any inherited entry whose name they set is dropped.
    Child(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env)
        : errFile_(dir / "child.err") {
        std::vector<std::string> argTexts{program};
        argTexts.insert(argTexts.end(), args.begin(), args.end());
        std::vector<std::string> envTexts(env);
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            // The name keeps its '='. An inherited "LC_ALL=en" yields "LC_ALL=", which "LC_ALL=C"
            // starts with, so it is replaced, while "LC_ALLX=1" is kept. An entry without '='
            // gives npos + 1 = 0, an empty name that every own entry starts with, so it is dropped
            // whenever `env` is non-empty.
            const std::string_view name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const std::string& own : env) {
                replaced = replaced || own.starts_with(name);
            }
            if (!replaced) {
                envTexts.emplace_back(text);
            }
        }
        // The pointers point into argTexts and envTexts, which outlive the posix_spawn call.
        // Pointers takes them non-const because posix_spawn wants char* arrays.
        const std::vector<char*> argv = Pointers(argTexts);
        const std::vector<char*> envp = Pointers(envTexts);
        const std::string outFile = dir / "child.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child opens these before the program runs. O_TRUNC empties the output of an earlier
        // Child in the same directory, which the headless test relies on because it reuses one
        // directory for every run.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn reports failure in its return value, not in errno, hence strerror(error).
        // The path is used as given, with no PATH search.
        const int error =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
        }
    }
    // A child not yet reaped, for example after a failed ASSERT, is killed and then waited for, so
    // neither the program nor a zombie outlives the test.
    ~Child() {
        if (!status_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True while the program runs.
    bool Running() {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs. The status is kept, so a reaped
        // pid is never waited for again.
        if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
        return !status_;
    }
    // Whether a file whose name holds `name` is mapped into the running program.
    bool Maps(std::string_view name) const {
        try {
            // /proc/<pid>/maps lists each file mapped into the process. A read that throws, as
            // when the process is gone, counts as not mapped.
            return Contains(ReadBytes("/proc/" + std::to_string(pid_) + "/maps"), name);
        } catch (const std::runtime_error&) {
            return false;
        }
    }
    void Signal(int signal) const { kill(pid_, signal); }
    // Waits for the end; the wait status.
    int Wait() {
        while (!status_) {
            int status = 0;
            // An interrupted wait is retried; any other waitpid failure throws.
            if (waitpid(pid_, &status, 0) == pid_) {
                status_ = status;
            } else if (errno != EINTR) {
                throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
            }
        }
        return *status_;
    }
    std::string Err() const { return ReadBytes(errFile_); }

  private:
    // The trailing nullptr ends the array, as argv and envp must be terminated.
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    std::string errFile_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Returns -1 for a child ended by a signal, so that case never matches an expected exit code.
int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs every case for both programs and reads the loader's library-search trace. The libstdc++
// line proves the trace was written, so the checks that Qt and the window module are absent are
// not vacuous.
TEST(WindowModule, HeadlessRunsLoadNeitherQtNorTheWindow) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{"--summary", kSample}, 0},
        {{"--csv", "--output", "-", kSample}, 0},
        {{"--tlm", "--output", "-", kSample}, 0},
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"--bogus", kSample}, 2},
    };
    ScratchDir dir;
    for (const char* program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.args[0]);
            // The dynamic loader names on standard error every library it looks for.
            Child run(dir, Binary(program), c.args, {"LD_DEBUG=libs", "LC_ALL=C"});
            EXPECT_EQ(ExitCode(run.Wait()), c.exitCode);
            const std::string err = run.Err();
            ASSERT_TRUE(Contains(err, "find library=libstdc++")) << "no loader trace: " << err;
            EXPECT_FALSE(Contains(err, "libQt6")) << err;
            EXPECT_FALSE(Contains(err, ORVANTA_WINDOW_MODULE)) << err;
        }
    }
}

// Each case runs a copy of the program in its own directory. The module looked for beside it is
// then only what the case copies there: nothing, or a module without the entry point, whose name
// the reason must contain.
TEST(WindowModule, WithoutAUsableModuleWindowModeSaysWhyAndExitsWithOne) {
    struct Case {
        std::string module;  // copied beside the program under the module's name, if any
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "No such file or directory"},
        {ORVANTA_MODULE_WITHOUT_ENTRY, "orvanta1_run_window"},
    };
    for (const char* program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.reason);
            ScratchDir dir;
            fs::copy_file(Binary(program), dir / program);
            if (!c.module.empty()) {
                fs::copy_file(c.module, dir / ORVANTA_WINDOW_MODULE);
            }
            Child run(dir, dir / program, {kSample}, {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C"});
            const int status = run.Wait();
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 1);
            const std::string err = run.Err();
            // The message starts with the program name, the fixed phrase and the full path of the
            // module beside the copy.
            EXPECT_TRUE(err.starts_with(std::string(program) + ": the window cannot be opened: " +
                                        (dir / ORVANTA_WINDOW_MODULE)))
                << err;
            EXPECT_TRUE(Contains(err, c.reason)) << err;
            // The first newline must be the last character, so the whole reason sits on one line.
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        }
    }
}

// Polls every 20 ms, for up to 60 s, until both the window module and the offscreen platform
// plugin are mapped. It then checks that the program still runs and that SIGTERM, not an exit,
// ends it.
TEST(WindowModule, WindowModeOpensTheWindowThroughTheModule) {
    using namespace std::chrono_literals;
    for (const char* program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        SCOPED_TRACE(program);
        ScratchDir dir;
        Child run(dir, Binary(program), {kSample}, {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C"});
        // The offscreen platform plugin is loaded by the application object, which only the
        // module's entry point makes.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        bool opened = false;
        // The loop stops as soon as both are mapped, the program ends or the deadline passes. The
        // Running value in the assertion message tells these cases apart.
        while (!opened && run.Running() && std::chrono::steady_clock::now() < deadline) {
            opened = run.Maps(ORVANTA_WINDOW_MODULE) && run.Maps("libqoffscreen");
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(opened) << "still running: " << run.Running() << ", " << run.Err();
        // The window stays open until it is closed; a window that failed would have ended.
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(run.Running()) << run.Err();
        run.Signal(SIGTERM);
        const int status = run.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << "exit code " << ExitCode(status) << ", " << run.Err();
        EXPECT_FALSE(Contains(run.Err(), "cannot be opened")) << run.Err();
    }
}

}  // namespace
}  // namespace orvanta
