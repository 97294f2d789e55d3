// The window module through the real programs: a headless run never loads Qt or the module,
// window mode loads the module beside the program and opens the window, and without a usable
// module window mode says why and ends with exit code 1.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/common/child.h"
#include "tests/common/program_run.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::ExitCode;
using testing::ScratchDir;

const std::string kSample = ORVANTA_SOURCE_DIR "/samples/beacon_pass.txt";

std::string SampleOf(std::string_view program) {
    return program == "orvanta1_adcs" ? ORVANTA_SOURCE_DIR "/samples/adcs_pass.txt" : kSample;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Waits until the program has loaded the window module and the platform plugin `platform`
// (or `wait` passed, or it ended); whether it did.
bool OpensWindow(Child& run, const char* platform, std::chrono::seconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (run.Running() && std::chrono::steady_clock::now() < deadline) {
        if (run.Maps(ORVANTA_WINDOW_MODULE) && run.Maps(platform)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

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
        for (Case c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.args[0]);
            // Each program's own sample, which holds records of it.
            std::replace(c.args.begin(), c.args.end(), kSample, SampleOf(program));
            // The dynamic loader names on standard error every library it looks for.
            Child run(dir, testing::ProgramPath(program), c.args, {"LD_DEBUG=libs", "LC_ALL=C"});
            EXPECT_EQ(ExitCode(run.Wait()), c.exitCode);
            const std::string err = run.Err();
            ASSERT_TRUE(Contains(err, "find library=libstdc++")) << "no loader trace: " << err;
            EXPECT_FALSE(Contains(err, "libQt6")) << err;
            EXPECT_FALSE(Contains(err, ORVANTA_WINDOW_MODULE)) << err;
        }
    }
}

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
            fs::copy_file(testing::ProgramPath(program), dir / program);
            if (!c.module.empty()) {
                fs::copy_file(c.module, dir / ORVANTA_WINDOW_MODULE);
            }
            Child run(dir, dir / program, {kSample}, {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C"});
            const int status = run.Wait();
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 1);
            const std::string err = run.Err();
            EXPECT_TRUE(err.starts_with(std::string(program) + ": the window cannot be opened: " +
                                        (dir / ORVANTA_WINDOW_MODULE)))
                << err;
            EXPECT_TRUE(Contains(err, c.reason)) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        }
    }
}

// An X display number from `first` on that no server listens on: no socket file and no
// abstract socket. The tests that need one take it from ranges of their own (they may run at
// the same time), above those that xvfb-run -a takes.
int FreeDisplayNumber(int first) {
    const std::string sockets = testing::ReadBytes("/proc/net/unix");
    for (int n = first; n < first + 100; ++n) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        if (!fs::exists(path) && !Contains(sockets, path)) {
            return n;
        }
    }
    throw std::runtime_error("no free X display number");
}

TEST(WindowModule, WithoutADisplayWindowModeSaysSoAndExitsWithOne) {
    const std::string unused = std::to_string(FreeDisplayNumber(300));
    ScratchDir runtime;
    const std::vector<std::vector<std::string>> cases = {
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
        {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
        {"DISPLAY=:" + unused, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
        {"DISPLAY=unix:" + unused + ".0", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
        {"DISPLAY", "WAYLAND_DISPLAY=wayland-" + unused, "XDG_RUNTIME_DIR=" + runtime.Str(),
         "QT_QPA_PLATFORM"},
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"},
        {"DISPLAY=:" + unused, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=wayland;xcb"},
    };
    for (const char* program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        for (const std::vector<std::string>& env : cases) {
            SCOPED_TRACE(std::string(program) + " " + env[0] + " " + env[1] + " " + env.back());
            ScratchDir dir;
            Child run(dir, testing::ProgramPath(program), {kSample}, env);
            const int status = run.Wait();
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(run.Err(), std::string(program) +
                                     ": no display to open the window on; use --csv, --tlm or "
                                     "--summary, or set DISPLAY\n");
        }
    }
}

TEST(WindowModule, WindowModeOpensOnARealXDisplay) {
    using namespace std::chrono_literals;
    if (!fs::exists("/usr/bin/Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const std::string number = std::to_string(FreeDisplayNumber(400));
    ScratchDir dir;
    Child server(dir, "/usr/bin/Xvfb", {":" + number, "-nolisten", "tcp"}, {});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists("/tmp/.X11-unix/X" + number) && server.Running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(fs::exists("/tmp/.X11-unix/X" + number)) << server.Err();
    std::this_thread::sleep_for(200ms);

    ScratchDir runDir;
    Child run(runDir, testing::ProgramPath("orvanta1_beacon"), {kSample},
              {"DISPLAY=:" + number, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL=C"});
    bool opened = false;
    while (!opened && run.Running() && std::chrono::steady_clock::now() < deadline + 40s) {
        opened = run.Maps(ORVANTA_WINDOW_MODULE) && run.Maps("libqxcb");
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(opened) << "still running: " << run.Running() << ", " << run.Err();
    run.Signal(SIGTERM);
    run.Wait();
    server.Signal(SIGTERM);
    server.Wait();
}

TEST(WindowModule, WindowModeOpensTheWindowThroughTheModule) {
    using namespace std::chrono_literals;
    for (const char* program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        SCOPED_TRACE(program);
        ScratchDir dir;
        // A platform that needs no display opens the window without one.
        Child run(dir, testing::ProgramPath(program), {kSample},
                  {"QT_QPA_PLATFORM=offscreen", "DISPLAY", "WAYLAND_DISPLAY", "LC_ALL=C"});
        // The offscreen platform plugin is loaded by the application object, which only the
        // module's entry point makes.
        ASSERT_TRUE(OpensWindow(run, "libqoffscreen", 60s))
            << "still running: " << run.Running() << ", " << run.Err();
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

// The toolkit's options go to the window: -platform opens it without a display, and neither
// it nor the value of -style is taken for a capture log.
TEST(WindowModule, ToolkitOptionsGoToTheWindow) {
    using namespace std::chrono_literals;
    ScratchDir dir;
    Child run(dir, testing::ProgramPath("orvanta1_beacon"),
              {"-style", "Fusion", "-platform", "offscreen", "-reverse", "-qwindowgeometry=+5+5",
               kSample},
              {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LC_ALL=C"});
    ASSERT_TRUE(OpensWindow(run, "libqoffscreen", 60s))
        << "still running: " << run.Running() << ", " << run.Err();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(run.Running()) << run.Err();
    run.Signal(SIGTERM);
    run.Wait();
    EXPECT_FALSE(Contains(run.Err(), "Fusion")) << run.Err();
    EXPECT_FALSE(Contains(run.Err(), "invalid option")) << run.Err();
}

}  // namespace
}  // namespace orvanta
