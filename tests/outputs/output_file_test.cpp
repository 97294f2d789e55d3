/*
 * Checks how an export's path comes from the current capture log and how the export is written.
 * OutputPathFor replaces the file name from its first dot with the new extension. WriteOutputText
 * writes to that path and reports a status line. WriteFileAtomically and AtomicFile write through
 * a temporary file that replaces the target only once it is complete. The last test checks that a
 * target naming the same file as an input is refused, however that file is spelled. ScratchDir
 * gives each test its own directory, and its Names lists what remains there.
 */
#include "outputs/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outputs/atomic_file.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

TEST(OutputPathFor, CutsTheFileNameAtItsFirstDot) {
    struct Case {
        std::string currentPath, extension, expected;
    };
    const std::vector<Case> cases = {
        {R"(C:\logs\beacon_0727.txt)", ".csv", R"(C:\logs\beacon_0727.csv)"},
        // A "." in a directory name never moves the output to another directory.
        {R"(C:\logs\run.2\pass.txt)", ".csv", R"(C:\logs\run.2\pass.csv)"},
        {R"(D:\a.b.c.txt)", ".tlm", R"(D:\a.tlm)"},
        {"/data/run.2/pass.txt", ".csv", "/data/run.2/pass.csv"},
        {"/data/run.2/pass.raw.log", ".tlm", "/data/run.2/pass.tlm"},
        // A file name without "." gets the extension appended.
        {"/data/run.2/pass", ".csv", "/data/run.2/pass.csv"},
        {"pass", ".tlm", "pass.tlm"},
        {"pass.txt", ".csv", "pass.csv"},
        {"./logs/pass.txt", ".csv", "./logs/pass.csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputPathFor(c.currentPath, c.extension), c.expected) << c.currentPath;
    }
}

TEST(WriteOutputText, WritesNamesAndReportsTheStatus) {
    ScratchDir dir;
    // The dot inside the log's own name exercises the first-dot rule: pass.2.txt gives pass.csv.
    const std::string log = dir / "pass.2.txt";
    WriteBytes(log, "capture");
    const std::vector<std::string> inputs{log};

    // The first member of the second argument is the current path. When it is empty, no log is
    // loaded, the status says so, and nothing is written.
    OutputResult result = WriteOutputText("a;b;\r\n", {"", inputs, {}}, ".csv");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.status, "no input file");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pass.2.txt"});

    result = WriteOutputText("a;b;\r\n", {log, inputs, {}}, ".csv");
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.path, dir / "pass.csv");
    EXPECT_EQ(result.status, (dir / "pass.csv") + " has been written");
    EXPECT_EQ(ReadBytes(dir / "pass.csv"), "a;b;\r\n");

    // Writing again replaces the file; the message is the same.
    result = WriteOutputText("c;\r\n", {log, inputs, {}}, ".csv");
    EXPECT_EQ(result.status, (dir / "pass.csv") + " has been written");
    EXPECT_EQ(ReadBytes(dir / "pass.csv"), "c;\r\n");
    // Only the log and the export remain, so the replacement left no temporary file behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"pass.2.txt", "pass.csv"}));
}

TEST(AtomicFile, FailureLeavesTheTargetAsItWasAndNoTemporaryFile) {
    ScratchDir dir;
    std::string error;

    // The target is a directory: the rename fails after all bytes were written.
    fs::create_directory(dir / "taken.csv");
    WriteBytes(dir / "taken.csv/inside", "kept");
    // rfind at position 0 tests only the prefix, because the reason after it comes from the
    // system.
    EXPECT_FALSE(WriteFileAtomically(dir / "taken.csv", "new", {}, error));
    EXPECT_EQ(error.rfind((dir / "taken.csv") + " has not been written: ", 0), 0U) << error;
    EXPECT_EQ(ReadBytes(dir / "taken.csv/inside"), "kept");

    // The directory is missing: nothing can be created.
    EXPECT_FALSE(WriteFileAtomically(dir / "gone/x.csv", "new", {}, error));
    EXPECT_EQ(error, (dir / "gone/x.csv") + " has not been written: No such file or directory");

    // Abandoned before Commit: the temporary file goes, the older file stays.
    WriteBytes(dir / "old.csv", "older");
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(dir / "old.csv", {}, error)) << error;
        file.Write("half of a new export");
        // The three names are old.csv, taken.csv and the temporary file, which sits in the
        // target's directory.
        EXPECT_EQ(dir.Names().size(), 3U);  // the temporary file is there meanwhile
    }
    EXPECT_EQ(ReadBytes(dir / "old.csv"), "older");
    // Leaving scope without Commit removed the temporary file, so only the two earlier names
    // remain and old.csv keeps its bytes.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"old.csv", "taken.csv"}));
}

// Every target reaches the log itself: directly, through .., through ., by a hard link and, except
// on Windows, by a symbolic link. Each write must be refused with the same message, and the log
// must keep its bytes.
TEST(AtomicFile, RefusesEverySpellingOfAnInput) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    WriteBytes(dir / "log.txt", "capture");
    fs::create_hard_link(dir / "log.txt", dir / "hard.txt");
    std::vector<std::string> targets{dir / "log.txt", dir / "sub/../log.txt", dir / "./log.txt",
                                     dir / "hard.txt"};
#ifndef _WIN32
    // Symbolic links need privileges on Windows, where the C++ library makes none.
    fs::create_symlink(dir / "log.txt", dir / "sub/link.txt");
    targets.push_back(dir / "sub/link.txt");
#endif
    const std::vector<std::string> inputs{dir / "log.txt"};
    for (const std::string& target : targets) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(target, "export", inputs, error)) << target;
        EXPECT_EQ(error, target + " has not been written: it is a capture log being read");
    }
    EXPECT_EQ(ReadBytes(dir / "log.txt"), "capture");
    std::string error;
    // A file with the same name in another directory is a different file and is written, so the
    // check compares files, not names.
    EXPECT_TRUE(WriteFileAtomically(dir / "sub/log.txt", "export", inputs, error)) << error;
}

}  // namespace
}  // namespace orvanta
