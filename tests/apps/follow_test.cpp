// --csv --follow through the real program: a capture log written in pieces while it is followed,
// standard input through a real pipe, rotation, and the end by a signal or the end of input.
// Once ended, the output must be the batch export of everything that was written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/common/program_run.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// A program of the build running in `dir`, its standard input and output on pipes.
class Running {
  public:
    Running(const ScratchDir& dir, std::vector<std::string> args) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        const std::string program = testing::ProgramPath("orvanta1_beacon");
        args.insert(args.begin(), program);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            const int err =
                ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            if (::chdir(dir.Path().c_str()) != 0) {
                ::_exit(127);
            }
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::setenv("LC_ALL", "C", 1);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Running() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        ::close(out_);
    }

    void Write(std::string_view bytes) const {
        ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseInput() {
        if (in_ >= 0) {
            ::close(in_);
            in_ = -1;
        }
    }
    // Reads standard output until it holds `lines` line feeds (or 20 s passed).
    const std::string& ReadLines(std::size_t lines) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) < lines &&
               std::chrono::steady_clock::now() < until) {
            if (!ReadSome(100)) {
                break;
            }
        }
        return out;
    }
    // Signals the program, reads its output to the end and gives its exit status.
    int End(int signal) {
        if (signal != 0) {
            ::kill(pid_, signal);
        }
        while (ReadSome(20'000)) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Signals the program and gives its exit status once it has ended, reading its output to
    // the end; -1 (the program killed) when it has not ended after 30 s, a bound far above the
    // second or two it takes.
    int EndSoon(int signal) {
        ::kill(pid_, signal);
        const auto until = std::chrono::steady_clock::now() + 30s;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                return -1;  // the destructor kills it
            }
            ReadSome(100);
        }
        pid_ = -1;
        while (ReadSome(0) && Pending()) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Waits until the program holds `path` open (or 20 s passed).
    bool WaitUntilOpen(const std::string& path) const {
        const auto until = std::chrono::steady_clock::now() + 20s;
        const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(fds, ec)) {
                std::error_code linkError;
                if (fs::read_symlink(entry.path(), linkError) == fs::path(path)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Stops the program and returns once every thread of it has stopped (a stop signal
    // takes effect some time after kill() returns).
    void Stop() const {
        ::kill(pid_, SIGSTOP);
        int status = 0;
        ::waitpid(pid_, &status, WUNTRACED);
    }

    std::string out;

  private:
    bool Pending() const {
        pollfd fd{out_, POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }
    // False at the end of the output or after waitMs without bytes.
    bool ReadSome(int waitMs) {
        pollfd fd{out_, POLLIN, 0};
        if (::poll(&fd, 1, waitMs) <= 0) {
            return true;
        }
        char bytes[65536];
        const ssize_t got = ::read(out_, bytes, sizeof bytes);
        if (got <= 0) {
            return false;
        }
        out.append(bytes, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

std::string Pass(const ScratchDir& dir, int frames, int seed) {
    const std::string name = "gen" + std::to_string(seed) + ".txt";
    const std::string command = "cd '" + dir.Path().string() + "' && '" +
                                testing::ProgramPath("orvanta1_samplegen") + "' --frames " +
                                std::to_string(frames) + " --seed " + std::to_string(seed) +
                                " --output " + name + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string text = ReadBytes(dir / name);
    fs::remove(dir / name);
    return text;
}

// The batch export of the capture logs, written to standard output.
std::string BatchExport(const ScratchDir& dir, const std::vector<std::string>& logs,
                        const std::string& mode = "--csv") {
    std::string command = "cd '" + dir.Path().string() + "' && LC_ALL=C '" +
                          testing::ProgramPath("orvanta1_beacon") + "' " + mode + " --output -";
    for (const std::string& log : logs) {
        command += " " + log;
    }
    command += " >batch.out 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadBytes(dir / "batch.out");
}

void Append(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::size_t Lines(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Follow, LogWrittenInRandomPiecesGivesTheBatchExportWhenASignalEndsIt) {
    struct Case {
        bool toFile;
        int signal;
    };
    for (const Case c : {Case{false, SIGTERM}, Case{true, SIGINT}, Case{false, SIGHUP}}) {
        SCOPED_TRACE(c.signal);
        const ScratchDir dir;
        const std::string text = Pass(dir, 60, c.signal);
        const std::size_t start = text.size() / 3;
        WriteBytes(dir / "live.txt", text.substr(0, start));
        std::vector<std::string> args{"--csv", "--follow", "live.txt"};
        if (!c.toFile) {
            args.insert(args.end(), {"--output", "-"});
        }
        Running follow(dir, args);
        const std::size_t before = Lines(BatchExport(dir, {"live.txt"}));
        if (!c.toFile) {
            // What stands in the log comes out at once, before any end.
            EXPECT_EQ(Lines(follow.ReadLines(before)), before);
        }
        std::mt19937 random(static_cast<unsigned>(c.signal));
        for (std::size_t at = start; at < text.size();) {
            const std::size_t n = std::min<std::size_t>(1 + random() % 300, text.size() - at);
            Append(dir / "live.txt", text.substr(at, n));
            at += n;
            if (random() % 4 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
            }
        }
        // The signal comes as soon as the last piece is written.
        EXPECT_EQ(follow.End(c.signal), 0);
        const std::string expected = BatchExport(dir, {"live.txt"});
        EXPECT_EQ(Lines(expected), 61U);
        EXPECT_EQ(c.toFile ? ReadBytes(dir / "live.csv") : follow.out, expected);
        const std::string err = ReadBytes(dir / "stderr.txt");
        EXPECT_EQ(err,
                  c.toFile ? "orvanta1_beacon: " + (dir / "live.csv") + " has been written\n" : "");
    }
}

TEST(Follow, ReplacedLogIsReadAgainFromItsStartAsTheNextFileOfABatch) {
    const ScratchDir dir;
    const std::string text = Pass(dir, 30, 3);
    // The first log ends in the middle of a block; the replacement starts a new one.
    const std::string first = text.substr(0, text.size() / 2);
    const std::string second = Pass(dir, 20, 4);
    WriteBytes(dir / "live.txt", first);
    Running follow(dir, {"--csv", "--follow", "--output=-", "live.txt"});
    WriteBytes(dir / "p1.txt", first);
    follow.ReadLines(Lines(BatchExport(dir, {"p1.txt"})));
    std::this_thread::sleep_for(300ms);
    // Rotation as one step: the new log renamed over the old one.
    WriteBytes(dir / "live.new", second);
    fs::rename(dir / "live.new", dir / "live.txt");
    WriteBytes(dir / "p2.txt", second);
    follow.ReadLines(Lines(BatchExport(dir, {"p1.txt", "p2.txt"})));
    EXPECT_EQ(follow.End(SIGTERM), 0);
    EXPECT_EQ(follow.out, BatchExport(dir, {"p1.txt", "p2.txt"}));
    EXPECT_NE(ReadBytes(dir / "stderr.txt").find("live.txt: the capture log was replaced"),
              std::string::npos);
}

// The writer opens the log with O_TRUNC and writes more than there was in one go: the follow
// must not take the new log's bytes past the old length for the rest of the old one. The
// follower is stopped meanwhile, so that it sees the log only once it is longer again.
TEST(Follow, LogRewrittenLongerFromItsStartIsReadAgainFromItsStart) {
    const ScratchDir dir;
    const std::string first = Pass(dir, 20, 3);
    const std::string second = Pass(dir, 40, 4);
    WriteBytes(dir / "live.txt", first);
    WriteBytes(dir / "p1.txt", first);
    WriteBytes(dir / "p2.txt", second);
    Running follow(dir, {"--csv", "--follow", "--output=-", "live.txt"});
    follow.ReadLines(Lines(BatchExport(dir, {"p1.txt"})));
    follow.Stop();
    const int fd = ::open((dir / "live.txt").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
    ::close(fd);
    follow.Signal(SIGCONT);
    const std::string expected = BatchExport(dir, {"p1.txt", "p2.txt"});
    follow.ReadLines(Lines(expected));
    EXPECT_EQ(follow.End(SIGTERM), 0);
    EXPECT_EQ(follow.out, expected);
    EXPECT_NE(ReadBytes(dir / "stderr.txt")
                  .find("live.txt: the capture log was rewritten; reading it again from its start"),
              std::string::npos);
}

// A FIFO with an idle writer or none, and devices that never end: each signal ends the follow
// at once, with the output complete.
TEST(Follow, SignalsEndAFollowOfAFifoOrADevice) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool writerStays : {true, false}) {
            SCOPED_TRACE(std::to_string(signal) + (writerStays ? " idle writer" : " no writer"));
            const ScratchDir dir;
            const std::string text = Pass(dir, 10, 6);
            WriteBytes(dir / "all.txt", text);
            const std::string expected = BatchExport(dir, {"all.txt"});
            ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
            Running follow(dir, {"--csv", "--follow", "--output", "-", "fifo"});
            int writer = -1;
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (writer < 0 && std::chrono::steady_clock::now() < until) {
                // Opens only once the follow has the FIFO open for reading.
                writer = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                std::this_thread::sleep_for(10ms);
            }
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            follow.ReadLines(Lines(expected));
            if (!writerStays) {
                ::close(writer);
                writer = -1;
            }
            EXPECT_EQ(follow.EndSoon(signal), 0);
            EXPECT_EQ(follow.out, expected);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    }
    // Endless input without a record: the follow ends as one without a record does.
    for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        const ScratchDir dir;
        Running follow(dir, {"--csv", "--follow", "--output", "-", device});
        ASSERT_TRUE(follow.WaitUntilOpen(device));
        EXPECT_EQ(follow.EndSoon(SIGTERM), 1);
        EXPECT_EQ(follow.out, "");
        EXPECT_EQ(ReadBytes(dir / "stderr.txt"),
                  "orvanta1_beacon: no record of orvanta1_beacon in the capture logs; nothing has "
                  "been written\n");
    }
}

// The export is created with the first record: a follow that ends without one leaves no file
// and replaces none, and a name derived from the log is never taken from the other program's
// export.
TEST(Follow, ExportComesWithTheFirstRecordAndLeavesTheOtherProgramsExport) {
    const ScratchDir dir;
    fs::copy_file(ORVANTA_SOURCE_DIR "/tests/fixtures/cli/gr310_adcs_only.txt", dir / "live.txt");
    const std::string adcs = "cd '" + dir.Path().string() + "' && '" +
                             testing::ProgramPath("orvanta1_adcs") + "' --csv live.txt 2>/dev/null";
    ASSERT_EQ(std::system(adcs.c_str()), 0);
    const std::string theirs = ReadBytes(dir / "live.csv");
    {
        Running follow(dir, {"--csv", "--follow", "live.txt"});
        EXPECT_EQ(follow.End(0), 1);
        EXPECT_EQ(ReadBytes(dir / "stderr.txt"),
                  "orvanta1_beacon: " + (dir / "live.csv") +
                      " holds an output of orvanta1_adcs and is not replaced; choose another name "
                      "with --output\n");
        EXPECT_EQ(ReadBytes(dir / "live.csv"), theirs);
    }
    fs::remove(dir / "live.csv");
    {
        Running follow(dir, {"--csv", "--follow", "live.txt"});
        ASSERT_TRUE(follow.WaitUntilOpen(dir / "live.txt"));
        EXPECT_EQ(follow.End(SIGTERM), 1);
        EXPECT_FALSE(fs::exists(dir / "live.csv"));
        EXPECT_EQ(ReadBytes(dir / "stderr.txt"),
                  "orvanta1_beacon: no record of orvanta1_beacon in the capture logs; nothing has "
                  "been written\n");
    }
    WriteBytes(dir / "live.csv", "an older export\r\n");
    {
        Running follow(dir, {"--csv", "--follow", "live.txt"});
        ASSERT_TRUE(follow.WaitUntilOpen(dir / "live.txt"));
        EXPECT_EQ(follow.End(SIGINT), 1);
        EXPECT_EQ(ReadBytes(dir / "live.csv"), "an older export\r\n");
    }
    {
        // The first record replaces it.
        Running follow(dir, {"--csv", "--follow", "live.txt"});
        ASSERT_TRUE(follow.WaitUntilOpen(dir / "live.txt"));
        Append(dir / "live.txt", Pass(dir, 5, 7));
        const std::string expected = BatchExport(dir, {"live.txt"});
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (ReadBytes(dir / "live.csv") != expected &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(follow.End(SIGTERM), 0);
        EXPECT_EQ(ReadBytes(dir / "live.csv"), expected);
    }
}

TEST(Follow, StandardInputEndsAtTheEndOfThePipeOrOnASignal) {
    for (const int signal : {0, SIGINT}) {
        SCOPED_TRACE(signal);
        const ScratchDir dir;
        const std::string text = Pass(dir, 40, 5);
        WriteBytes(dir / "all.txt", text);
        const std::string expected = BatchExport(dir, {"all.txt"});
        // Without --output, the export of "-" goes to standard output.
        Running follow(dir, {"--csv", "--follow", "--stamp-arrival", "-"});
        // Cut after a line feed: a cut inside a closing line would close a frame for the batch
        // export of the first half that the follow rightly waits for.
        const std::size_t half = text.find('\n', text.size() / 2) + 1;
        follow.Write(text.substr(0, half));
        WriteBytes(dir / "half.txt", text.substr(0, half));
        follow.ReadLines(Lines(BatchExport(dir, {"half.txt"})));
        follow.Write(text.substr(half));
        if (signal == 0) {
            follow.CloseInput();
        } else {
            follow.ReadLines(Lines(expected));
        }
        EXPECT_EQ(follow.End(signal), 0);
        EXPECT_EQ(follow.out, expected);
    }
}

TEST(Follow, JsonLinesAndPointsOfEveryRecordAsItArrives) {
    for (const std::string mode : {"--json", "--influx"}) {
        SCOPED_TRACE(mode);
        const ScratchDir dir;
        const std::string text = Pass(dir, 40, 9);
        const std::size_t half = text.find('\n', text.size() / 2) + 1;
        WriteBytes(dir / "half.txt", text.substr(0, half));
        WriteBytes(dir / "all.txt", text);
        Running follow(dir, {mode, "--follow", "-"});
        follow.Write(text.substr(0, half));
        // The first half's lines come out before the rest is written.
        const std::string first = BatchExport(dir, {"half.txt"}, mode);
        EXPECT_EQ(follow.ReadLines(Lines(first)), first);
        follow.Write(text.substr(half));
        follow.CloseInput();
        EXPECT_EQ(follow.End(0), 0);
        // Records numbered on over the pieces: the batch export, byte for byte.
        EXPECT_EQ(follow.out, BatchExport(dir, {"all.txt"}, mode));
    }
}

TEST(Follow, UsageErrors) {
    const ScratchDir dir;
    WriteBytes(dir / "a.txt", "");
    WriteBytes(dir / "b.txt", "");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"--csv", "--follow", "a.txt", "b.txt"}, "--follow takes exactly one capture log or -"},
        {{"--follow", "a.txt"}, "--follow needs --csv"},
        {{"--tlm", "--follow", "a.txt"}, "--follow needs --csv"},
        {{"--csv", "--stamp-arrival", "a.txt"}, "--stamp-arrival needs --follow"},
        {{"--csv", "--follow", "--frame-log", "f.txt", "a.txt"},
         "--follow does not combine with --frame-log"},
        {{"--csv", "--follow", "--output", "a.txt", "a.txt"}, "would take both the output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Running run(dir, c.args);
        run.CloseInput();
        EXPECT_EQ(run.End(0), 2);
        EXPECT_NE(ReadBytes(dir / "stderr.txt").find(c.message), std::string::npos);
        EXPECT_EQ(ReadBytes(dir / "a.txt"), "");
    }
}

}  // namespace
}  // namespace orvanta
