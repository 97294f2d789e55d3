// Outputs through the real programs never harm the user's files: a device, a FIFO or
// standard output is written into and stays what it is, a symbolic link leads to the file
// written and stays a link, and a signal during an export removes the unfinished file and
// leaves an older export of that name as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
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
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

const std::string kLog = ORVANTA_SOURCE_DIR "/tests/fixtures/cli/beacon_three.txt";
const std::string kExpectedCsv = ORVANTA_SOURCE_DIR "/tests/fixtures/cli/beacon_three.csv";

// `--csv --output target` of the three-frame beacon log; the wait status.
int ExportTo(const ScratchDir& dir, const std::string& target, std::string* err = nullptr) {
    Child run(dir, testing::ProgramPath("orvanta1_beacon"), {"--csv", "--output", target, kLog},
              {"LC_ALL=C"});
    const int status = run.Wait();
    if (err != nullptr) {
        *err = run.Err();
    }
    return status;
}

TEST(OutputSafety, DeviceNodeIsWrittenIntoAndStaysADevice) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    struct Case {
        std::string name;
        unsigned minor;  // of memory devices (major 1): 3 discards, 7 is always full
        int exitCode;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"null", 3, 0, ""},
        {"full", 7, 1, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string node = dir / c.name;
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0);
        std::string err;
        const int status = ExportTo(dir, node, &err);
        EXPECT_EQ(ExitCode(status), c.exitCode) << err;
        if (!c.reason.empty()) {
            EXPECT_EQ(err,
                      "orvanta1_beacon: " + node + " has not been written: " + c.reason + "\n");
        }
        struct stat info {};
        ASSERT_EQ(lstat(node.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_EQ(info.st_rdev, makedev(1, c.minor));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{c.name});
    }
}

TEST(OutputSafety, FifoIsWrittenIntoForItsReader) {
    ScratchDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader opens the FIFO as the program writes into it and reads to the end.
    std::future<std::string> read = std::async(std::launch::async, [&fifo] {
        std::ifstream in(fifo, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    // A second name of the FIFO, outside the directory, to release the reader should the
    // program not write into the FIFO.
    ScratchDir spare;
    fs::create_hard_link(fifo, spare / "pipe");
    std::string err;
    const int status = ExportTo(dir, fifo, &err);
    if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        close(open((spare / "pipe").c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "the reader still waits";
    }
    EXPECT_EQ(ExitCode(status), 0) << err;
    EXPECT_EQ(err, "orvanta1_beacon: " + fifo + " has been written\n");
    EXPECT_EQ(read.get(), ReadBytes(kExpectedCsv));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pipe"});
}

TEST(OutputSafety, SymbolicLinkLeadsToTheFileWrittenAndStays) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
        std::string older;                                       // older content of the file
        std::string file;                                        // the file written at last
    };
    const std::vector<Case> cases = {
        {"relative link to a file", {{"out.csv", "data/real.csv"}}, "older\r\n", "data/real.csv"},
        {"link to a file not there yet", {{"out.csv", "data/new.csv"}}, "", "data/new.csv"},
        {"chain of links",
         {{"out.csv", "hop.csv"}, {"hop.csv", "data/real.csv"}},
         "older\r\n",
         "data/real.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        fs::create_directory(dir / "data");
        if (!c.older.empty()) {
            WriteBytes(dir / c.file, c.older);
        }
        for (const auto& [name, to] : c.links) {
            fs::create_symlink(to, dir / name);
        }
        std::string err;
        const int status = ExportTo(dir, dir / "out.csv", &err);
        EXPECT_EQ(ExitCode(status), 0) << err;
        EXPECT_EQ(ReadBytes(dir / c.file), ReadBytes(kExpectedCsv));
        for (const auto& [name, to] : c.links) {
            ASSERT_TRUE(fs::is_symlink(dir / name)) << name;
            EXPECT_EQ(fs::read_symlink(dir / name), to);
        }
        EXPECT_EQ(ScratchDir::NamesIn(dir / "data"),
                  std::vector<std::string>{fs::path(c.file).filename().string()});
    }
}

TEST(OutputSafety, DevStdoutIsStandardOutputEvenWhenThatIsAFile) {
    // The child's standard output is a regular file here: it receives the export, and is
    // not replaced by another file of its name.
    ScratchDir dir;
    Child run(dir, testing::ProgramPath("orvanta1_beacon"),
              {"--csv", "--output", "/dev/stdout", kLog}, {"LC_ALL=C"});
    struct stat before {};
    ASSERT_EQ(stat(run.OutPath().c_str(), &before), 0);
    EXPECT_EQ(ExitCode(run.Wait()), 0) << run.Err();
    struct stat after {};
    ASSERT_EQ(stat(run.OutPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "standard output's file was replaced";
    EXPECT_EQ(run.Out(), ReadBytes(kExpectedCsv));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

// A beacon log large enough that writing its export takes a while.
const std::string& LargeLog() {
    static ScratchDir dir("orvanta large log ");
    static const std::string log = [] {
        const std::string path = dir / "big.txt";
        Child gen(dir, testing::ProgramPath("orvanta1_samplegen"),
                  {"--mode", "beacon", "--frames", "150000", "--output", path}, {});
        if (ExitCode(gen.Wait()) != 0) {
            throw std::runtime_error("samplegen failed: " + gen.Err());
        }
        return path;
    }();
    return log;
}

TEST(OutputSafety, SignalDuringAnExportRemovesTheUnfinishedFilesAndKeepsTheOlderOnes) {
    using namespace std::chrono_literals;
    struct Case {
        int signal;
        std::string seen;  // the signal is sent once a temporary file of this prefix exists
    };
    const std::vector<Case> cases = {
        {SIGTERM, ".big.csv.tmp"},
        {SIGINT, ".big.csv.tmp"},
        {SIGHUP, ".frames.log.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        ScratchDir dir;
        fs::copy_file(LargeLog(), dir / "big.txt");
        WriteBytes(dir / "big.csv", "older export\r\n");
        WriteBytes(dir / "frames.log", "older frame log\r\n");
        Child run(dir, testing::ProgramPath("orvanta1_beacon"),
                  {"--csv", "--frame-log", dir / "frames.log", dir / "big.txt"}, {"LC_ALL=C"});
        bool sent = false;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!sent && run.Running() && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : dir.Names()) {
                if (name.starts_with(c.seen)) {
                    run.Signal(c.signal);
                    sent = true;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        const int status = run.Wait();
        ASSERT_TRUE(sent) << "the run ended before " << c.seen << " was seen: " << run.Err();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.csv", "big.txt", "frames.log"}));
        EXPECT_EQ(ReadBytes(dir / "big.csv"), "older export\r\n");
        EXPECT_EQ(ReadBytes(dir / "frames.log"), "older frame log\r\n");
    }
}

}  // namespace
}  // namespace orvanta
