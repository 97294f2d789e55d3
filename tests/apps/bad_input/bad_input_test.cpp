// Bad input through the real command line of both programs: capture logs that are binary,
// empty, cut short, huge, unreadable or oddly named, and outputs that cannot be written or
// would replace a capture log. Every run must end with the documented exit code and a message
// naming the file and the reason, and lose nothing: no capture log is ever written to, and an
// older output survives a failed one.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "sources/kiss/kiss_decoder.h"
#include "tests/apps/bad_input/child_process.h"
#include "tests/common/capture_log_text.h"

namespace orvanta::test {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with its contents.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "orvanta-bad-input-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no scratch directory");
        }
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string operator/(std::string_view name) const { return (path_ / name).string(); }
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string path = *this / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
        return path;
    }
    // Every name in the directory tree, sorted, relative to it.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(path_)) {
            names.push_back(fs::relative(entry.path(), path_).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path path_;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes and modification times of files that must not change: the capture logs, and
// older outputs that a failed run must leave alone.
class Untouched {
  public:
    void Add(const std::string& path) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            throw std::runtime_error("cannot stat " + path);
        }
        files_[path] = {ReadBytes(path), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    }
    void Check(const std::string& context) const {
        for (const auto& [path, before] : files_) {
            struct stat info {};
            ASSERT_EQ(stat(path.c_str(), &info), 0) << path << " is gone after " << context;
            EXPECT_EQ(info.st_mtim.tv_sec, before.seconds) << path << " after " << context;
            EXPECT_EQ(info.st_mtim.tv_nsec, before.nanoseconds) << path << " after " << context;
            EXPECT_TRUE(ReadBytes(path) == before.bytes) << path << " changed after " << context;
        }
    }

  private:
    struct Snapshot {
        std::string bytes;
        std::int64_t seconds = 0, nanoseconds = 0;
    };
    std::map<std::string, Snapshot> files_;
};

struct FrameKind {
    int length = 0;
    std::uint8_t signature4 = 0, signature5 = 0;
};

struct Program {
    std::string name;
    std::vector<std::string> tables;  // the first one receives the frames of Blocks()
    FrameKind kind;                   // a kind of the first table
    FrameKind loggedKind;             // a kind that writes a frame log line
};

std::ostream& operator<<(std::ostream& out, const Program& program) {
    return out << program.name;
}

std::string Binary(const Program& program) {
    return std::string(ORVANTA_BINARY_DIR) + "/bin/" + program.name;
}

std::string TimeOf(int second) {
    return "2017-07-27 21:15:" + std::string(second < 10 ? "0" : "") + std::to_string(second);
}

// The bytes of a frame of that kind received at 21:15:<second>.
std::vector<std::uint8_t> FrameBytesOf(const FrameKind& kind, int second) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kind.length));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(second));
    }
    bytes[4] = kind.signature4;
    bytes[5] = kind.signature5;
    return bytes;
}

// One frame block of that kind, received at 21:15:<second>.
std::string Block(const FrameKind& kind, int second) {
    const std::vector<std::uint8_t> bytes = FrameBytesOf(kind, second);
    std::string text;
    test::AppendCaptureBlock(text, TimeOf(second) + ".250 deframer: pdu received, crc ok",
                             kind.length, bytes, true, "");
    return text;
}

std::string Blocks(const Program& program, int count) {
    std::string text = "receiver started\r\n";
    for (int i = 0; i < count; ++i) {
        text += Block(program.kind, i);
    }
    return text;
}

// What --summary prints after `count` frames of Blocks(), `incomplete` of them with stale bytes.
std::string Summary(const Program& program, int count, int incomplete = 0) {
    std::string text = program.tables[0] + " " + std::to_string(count);
    if (count > 0) {
        text += " " + TimeOf(0) + " " + TimeOf(count - 1);
    }
    text += "\n";
    for (std::size_t i = 1; i < program.tables.size(); ++i) {
        text += program.tables[i] + " 0\n";
    }
    const std::string n = std::to_string(count);
    text += "Frames: " + n + " read, " + n + " decoded, 0 of other kinds, " +
            std::to_string(incomplete) + " incomplete\n";
    return text;
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A run that a sanitizer complained about, or that a signal ended, fails every case.
void ExpectCleanRun(const ChildResult& run) {
    EXPECT_EQ(run.signal, 0) << run.Describe();
    EXPECT_FALSE(Contains(run.err, "Sanitizer") || Contains(run.err, "runtime error")) << run.err;
}

class BadInput : public ::testing::TestWithParam<Program> {
  protected:
    ChildResult Run(const std::vector<std::string>& args, const ChildOptions& options = {}) {
        ChildResult run = RunChild(Binary(GetParam()), args, options);
        ExpectCleanRun(run);
        return run;
    }
    // The message the program writes for `path` (named as the user gave it) and a reason.
    void ExpectMessage(const ChildResult& run, const std::string& path, std::string_view reason) {
        EXPECT_TRUE(run.err.starts_with(GetParam().name + ": ")) << run.err;
        EXPECT_TRUE(Contains(run.err, path)) << path << " not named in: " << run.err;
        EXPECT_TRUE(Contains(run.err, reason)) << reason << " not given in: " << run.err;
    }
    Scratch dir;
    Untouched untouched;
};

TEST_P(BadInput, LogsWithoutAFrameGiveEmptyTablesAndNoExport) {
    std::mt19937 random(9);
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        binary.push_back(static_cast<char>(i < 256 ? i : static_cast<int>(random() & 255U)));
    }
    // A real block with CR alone as the line end is a single line: no length, no dump line.
    std::string crOnly = Blocks(GetParam(), 3);
    crOnly.erase(std::remove(crOnly.begin(), crOnly.end(), '\n'), crOnly.end());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"binary.txt", binary},
        {"empty.txt", ""},
        {"nul_bytes.txt", std::string(1 << 20, '\0')},
        {"cr_only.txt", crOnly},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string log = dir.Write(name, bytes);
        untouched.Add(log);
        ChildResult run = Run({"--summary", log});
        EXPECT_EQ(run.exitCode, 0) << run.Describe();
        EXPECT_EQ(run.out, Summary(GetParam(), 0));

        // Without a record there is no export to write.
        run = Run({"--csv", log});
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        EXPECT_FALSE(fs::exists(dir / (name.substr(0, name.find('.')) + ".csv")));
        untouched.Check(name);
    }
}

TEST_P(BadInput, LogCutInTheMiddleOfADumpLineKeepsItsWholeFrames) {
    const std::string whole = Blocks(GetParam(), 4);
    // The fourth block ends within its second dump line, without a line feed.
    const std::size_t fourth = whole.find(TimeOf(3));
    const std::size_t cut = whole.find("0010: ", fourth) + 14;
    const std::string log = dir.Write("cut.txt", whole.substr(0, cut));
    untouched.Add(log);
    const ChildResult run = Run({"--summary", log});
    EXPECT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_EQ(run.out, Summary(GetParam(), 3));
    untouched.Check("the summary");
}

// KISS files, hex frame lines and SatNOGS DB exports that break off or hold what is no frame:
// the whole frames
// are read, what was passed over is said after the file's name, and the run succeeds.
TEST_P(BadInput, KissFilesAndHexLinesKeepTheirWholeFrames) {
    const FrameKind& kind = GetParam().kind;
    std::string kiss;
    std::string kissFends;  // the same frames with FENDs in a row between them
    std::string hex;
    std::string hexCrlf;  // CR LF line ends, blank lines and comments between the frames
    std::string satnogs;  // the DB's export: CR LF line ends, blank lines between the frames
    for (int second = 0; second < 3; ++second) {
        const std::vector<std::uint8_t> bytes = FrameBytesOf(kind, second);
        const std::int64_t ms = (1501190100LL + second) * 1000 + 250;
        kiss += KissTimedFrame(ms, bytes.data(), bytes.size());
        kissFends += "\xC0\xC0" + KissTimedFrame(ms, bytes.data(), bytes.size()) + "\xC0";
        std::string line = TimeOf(second) + ".250|";
        for (const std::uint8_t b : bytes) {
            static constexpr char kDigits[] = "0123456789abcdef";
            line.push_back(kDigits[b >> 4U]);
            line.push_back(kDigits[b & 15U]);
            line.push_back(' ');
        }
        hex += line + "\n";
        hexCrlf += "\r\n# frame\r\n" + line + "\r\n";
        satnogs += TimeOf(second) + "|";
        for (const std::uint8_t b : bytes) {
            satnogs.push_back("0123456789ABCDEF"[b >> 4U]);
            satnogs.push_back("0123456789ABCDEF"[b & 15U]);
        }
        satnogs += "\r\n\r\n";
    }
    const std::vector<std::uint8_t> first = FrameBytesOf(kind, 3);
    const std::string fourth = KissTimedFrame(1501190103250LL, first.data(), first.size());
    const std::vector<std::uint8_t> huge(65536, 0x55);
    struct Case {
        std::string name;
        std::string bytes;
        std::string said;  // the message after the path, if any
    };
    const std::vector<Case> cases = {
        {"cut.kiss", kiss + fourth.substr(0, fourth.size() / 2), "skipped 1 frame cut short"},
        {"fesc_at_end.kiss", kiss + std::string("\xC0\x00\x01\xDB", 4),
         "skipped 1 frame cut short"},
        {"fends.kiss", kissFends, ""},
        {"huge.kiss", kiss + KissFrame(kKissData, huge.data(), huge.size()),
         "skipped 1 frame longer than 513 bytes"},
        {"odd.hex", hex + "2017-07-27 21:15:03|012\n", "skipped 1 bad line (the first: line 4)"},
        {"crlf.hex", hexCrlf + "\r\n", ""},
        {"export.csv", satnogs, ""},
        {"odd.csv", satnogs + "2017-07-27 21:15:03|012\r\n2017-07-27 21:15:03|01 2\r\n",
         "skipped 2 bad lines (the first: line 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.bytes);
        untouched.Add(path);
        const ChildResult run = Run({"--summary", path});
        EXPECT_EQ(run.exitCode, 0) << run.Describe();
        EXPECT_EQ(run.out, Summary(GetParam(), 3));
        if (c.said.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            ExpectMessage(run, path, c.said);
        }
        untouched.Check(c.name);
    }
}

TEST_P(BadInput, UnreadableLogEndsTheBatchAndNothingIsWritten) {
    const std::string good = dir.Write("a_good.txt", Blocks(GetParam(), 2));
    const std::string olderCsv = dir.Write("a_good.csv", "older export\r\n");
    const std::string olderTlm = dir.Write("a_good.tlm", "older report\r\n");
    untouched.Add(good);
    untouched.Add(olderCsv);
    untouched.Add(olderTlm);
    fs::create_directory(dir / "b_directory.txt");
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {dir / "b_directory.txt", "is a directory"},
        {dir / "b_deleted.txt", "No such file or directory"},
    };
    const std::vector<std::string> names = dir.Names();
    for (const Case& c : cases) {
        for (const char* mode : {"--csv", "--tlm"}) {
            SCOPED_TRACE(c.path + " " + mode);
            // Loaded after the good log: the batch ends at the bad one.
            const ChildResult run = Run({mode, c.path, good});
            EXPECT_EQ(run.exitCode, 1) << run.Describe();
            ExpectMessage(run, c.path, c.reason);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(dir.Names(), names);
        }
    }
    untouched.Check("the failed runs");
}

TEST_P(BadInput, LogWithoutReadPermissionEndsTheRun) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads every file whatever its permissions";
    }
    const std::string log = dir.Write("locked.txt", Blocks(GetParam(), 2));
    fs::permissions(log, fs::perms::none);
    const ChildResult run = Run({"--csv", log});
    EXPECT_EQ(run.exitCode, 1) << run.Describe();
    ExpectMessage(run, log, "Permission denied");
    EXPECT_FALSE(fs::exists(dir / "locked.csv"));
}

TEST_P(BadInput, PathsWithBlanksNonAsciiAndShellCharactersArriveWhole) {
    // No shell is involved anywhere: every character is part of the name.
    const std::string folder =
        "run.2 $(touch owned); `id` 'single' \"double\" \xC3\xBC\xC3\xA9 & | *";
    fs::create_directory(dir / folder);
    const std::string stem = folder + "/pass $HOME ; \\ > < ? \xE2\x82\xAC";
    const std::string log = dir.Write(stem + ".txt", Blocks(GetParam(), 2));
    untouched.Add(log);

    ChildResult run = Run({"--summary", log});
    EXPECT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_EQ(run.out, Summary(GetParam(), 2));

    run = Run({"--csv", log});
    EXPECT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_EQ(run.err, GetParam().name + ": " + (dir / stem) + ".csv has been written\n");
    EXPECT_TRUE(fs::is_regular_file(dir / stem + ".csv"));

    // The same name, relative to the working directory, for the report and the frame log.
    ChildOptions inFolder;
    inFolder.workingDirectory = dir / folder;
    run = Run({"--tlm", "--frame-log", "frames 'log'.txt", fs::path(log).filename().string()},
              inFolder);
    EXPECT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_TRUE(fs::is_regular_file(dir / stem + ".tlm"));
    EXPECT_TRUE(fs::is_regular_file(dir / folder + "/frames 'log'.txt"));
    EXPECT_FALSE(fs::exists(dir / "owned") || fs::exists(dir / folder + "/owned"));
    untouched.Check("the runs");
}

TEST_P(BadInput, UnwritableOutputFailsAndOlderFilesSurvive) {
    // Frames of both tables, so that the frame log has lines too.
    const std::string log =
        dir.Write("pass.txt", Blocks(GetParam(), 3) + Block(GetParam().loggedKind, 3));
    dir.Write("not_a_directory", "a regular file");
    const std::string notADirectory = dir / "not_a_directory";
    for (const char* name : {"pass.csv", "pass.tlm", "frames.log"}) {
        untouched.Add(dir.Write(name, std::string("older ") + name + "\r\n"));
    }
    untouched.Add(log);
    struct Case {
        std::vector<std::string> args;
        std::string target;
        std::string reason;
        std::optional<rlim_t> fileSizeLimit;
    };
    const std::string frames = dir / "frames.log";
    // 256 bytes: less than any of the outputs, as a full disk would leave it.
    const std::vector<Case> cases = {
        {{"--tlm", "--output", notADirectory + "/out.tlm"},
         notADirectory + "/out.tlm",
         "Not a directory",
         {}},
        {{"--summary", "--frame-log", notADirectory + "/frames.log"},
         notADirectory + "/frames.log",
         "Not a directory",
         {}},
        {{"--csv"}, dir / "pass.csv", "File too large", 256},
        {{"--tlm"}, dir / "pass.tlm", "File too large", 256},
        {{"--summary", "--frame-log", frames}, frames, "File too large", 256},
        // The export fails first; the frame log is then not written either.
        {{"--csv", "--frame-log", frames}, dir / "pass.csv", "File too large", 256},
    };
    const std::vector<std::string> names = dir.Names();
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(log);
        SCOPED_TRACE(args[0] + " " + c.target);
        ChildOptions options;
        options.fileSizeLimit = c.fileSizeLimit;
        const ChildResult run = Run(args, options);
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        ExpectMessage(run, c.target, c.reason);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.Names(), names) << "a file was left behind or removed";
    }
    untouched.Check("the failed runs");
}

TEST_P(BadInput, OutputDirectoryWithoutWritePermission) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which writes into every directory; the output "
                        "directory that cannot be written is a regular file in another case";
    }
    fs::create_directory(dir / "locked");
    const std::string log = dir.Write("locked/pass.txt", Blocks(GetParam(), 1));
    const std::string older = dir.Write("locked/pass.csv", "older export\r\n");
    untouched.Add(log);
    untouched.Add(older);
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const ChildResult run = Run({"--csv", log});
    EXPECT_EQ(run.exitCode, 1) << run.Describe();
    ExpectMessage(run, older, "Permission denied");
    untouched.Check("the failed run");
}

TEST_P(BadInput, OutputNamedLikeACaptureLogIsRefused) {
    const std::string log = dir.Write("pass.txt", Blocks(GetParam(), 2));
    // A capture log whose own name ends in ".tlm" would be its own report.
    const std::string tlmLog = dir.Write("older.tlm", Blocks(GetParam(), 1));
    fs::create_hard_link(log, dir / "hard link.txt");
    fs::create_directory(dir / "sub");
    untouched.Add(log);
    untouched.Add(tlmLog);
    struct Case {
        std::vector<std::string> args;
        std::string refused;
    };
    const std::vector<Case> cases = {
        {{"--csv", "--output", log, log}, log},
        {{"--csv", "--output", dir / "hard link.txt", log}, dir / "hard link.txt"},
        {{"--tlm", "--output", dir / "sub/../pass.txt", tlmLog, log}, dir / "sub/../pass.txt"},
        {{"--tlm", tlmLog}, tlmLog},
        {{"--summary", "--frame-log", log, log}, log},
    };
    const std::vector<std::string> names = dir.Names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.refused);
        const ChildResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        ExpectMessage(run, c.refused, "capture log");
        EXPECT_EQ(dir.Names(), names);
    }
    untouched.Check("the refused runs");
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, BadInput,
    ::testing::Values(
        Program{"orvanta1_beacon", {"BeaconTable"}, {80, 0xAA, 0xA1}, {80, 0xAA, 0xA1}},
        Program{
            "orvanta1_adcs", {"AdcsTable", "OrbitTable"}, {108, 0x1A, 0xA2}, {116, 0x1A, 0xA8}}),
    [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

// The reader is the same in both programs: one of them reads the 100 MB line.
TEST(BadInputLongLine, HundredMegabyteLineWithoutALineFeedIsReadInBoundedMemory) {
    const Program beacon{"orvanta1_beacon", {"BeaconTable"}, {80, 0xAA, 0xA1}, {80, 0xAA, 0xA1}};
    Scratch dir;
    const std::string log = dir / "long_line.txt";
    constexpr std::size_t kLineBytes = 100U << 20;
    {
        // A block whose only dump line is 100 MB long and closes the frame at its very end.
        std::string head = Block(beacon.kind, 0);
        head.resize(head.find("0000:") + 5 + 16 * 3);  // the offset and 16 byte tokens
        head += ' ';
        std::ofstream out(log, std::ios::binary);
        out << head;
        const std::string filler(1 << 20, 'x');
        std::size_t written = head.size() - head.rfind('\n') - 1;
        while (written + filler.size() < kLineBytes) {
            out << filler;
            written += filler.size();
        }
        out << std::string(kLineBytes - written - 40, 'y') << std::string(40, '*');
        ASSERT_TRUE(out.good());
    }
    const ChildResult run = RunChild(Binary(beacon), {"--summary", log});
    ExpectCleanRun(run);
    EXPECT_EQ(run.exitCode, 0) << run.Describe();
    // Only the first 16 bytes of the frame came from its dump line.
    EXPECT_EQ(run.out, Summary(beacon, 1, 1));
    // Holding the line would take 100 MB; the reader keeps a bounded part of it.
    EXPECT_LT(run.maxResidentKb, 64 * 1024) << "peak resident memory in KiB";
    fs::remove(log);
}

}  // namespace
}  // namespace orvanta::test
