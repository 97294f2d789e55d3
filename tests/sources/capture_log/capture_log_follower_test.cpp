// Following a capture log while another process writes it: the frames handed on must be those
// of reading the finished log in one go, however the writes cut its lines; a truncated,
// replaced or removed log is read again from its start with the reader's state carried on.
#include "sources/capture_log/capture_log_follower.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Recorder : public FrameHandler {
  public:
    void OnFrame(const FrameContext& context) override {
        std::lock_guard lock(mutex_);
        frames_.push_back(context.FrameHexText() + "|" + std::string(context.RxTimeLine) + "|" +
                          (context.Complete ? "complete" : "incomplete"));
    }
    std::vector<std::string> Frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> frames_;
};

// A pass of `blocks` frame blocks; every third without a timestamp line, line ends LF or CR LF
// by turns, debug prints between blocks, and an unfinished dump line at the end.
std::string PassText(int blocks, int seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    std::string text;
    for (int b = 0; b < blocks; ++b) {
        const std::string end = b % 2 == 0 ? "\n" : "\r\n";
        if (b % 3 != 2) {
            char time[40];
            std::snprintf(time, sizeof time, "2026-03-01 12:%02d:%02d.%03d", b / 60, b % 60,
                          b * 7 % 1000);
            text.append(time).append(end);
        }
        const int length = 20 + static_cast<int>(random() % 13);
        text.append("pdu_length = ").append(std::to_string(length)).append(end);
        for (int offset = 0; offset < length; offset += 16) {
            char line[16];
            std::snprintf(line, sizeof line, "%04x:", offset);
            text.append(line);
            for (int i = offset; i < offset + 16; ++i) {
                char byte[8];
                std::snprintf(byte, sizeof byte, " %02x", static_cast<unsigned>(random() % 256));
                text.append(byte);
            }
            text.append(end);
        }
        text.append(std::string(40, '*')).append(end);
        if (b % 5 == 4) {
            text.append("* MESSAGE DEBUG PRINT PDU VERBOSE *").append(end);
        }
    }
    text.append("0000: 11 22");  // cut off by the end of the pass
    return text;
}

std::vector<std::string> BatchFrames(const std::vector<std::string>& files) {
    CaptureLogReader reader;
    Recorder recorder;
    for (const std::string& text : files) {
        reader.ReadText(text, recorder);
    }
    return recorder.Frames();
}

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "follow_test_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// One step of the writer process.
struct WriteStep {
    enum Kind { Append, Truncate, Replace, Remove } kind = Append;
    std::string bytes;
    int pauseUs = 0;  // after the step
};

// Runs the steps in a child process (plain system calls only), appending to `path`.
pid_t StartWriter(const std::string& path, const std::vector<WriteStep>& steps) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    for (const WriteStep& step : steps) {
        switch (step.kind) {
            case WriteStep::Append:
                break;
            case WriteStep::Truncate:
                if (::ftruncate(fd, 0) != 0) {
                    ::_exit(2);
                }
                break;
            case WriteStep::Replace: {
                // The new log is written beside the old one and renamed over it in one step.
                ::close(fd);
                const std::string fresh = path + ".new";
                fd = ::open(fresh.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC, 0644);
                if (::write(fd, step.bytes.data(), step.bytes.size()) !=
                        static_cast<ssize_t>(step.bytes.size()) ||
                    ::rename(fresh.c_str(), path.c_str()) != 0) {
                    ::_exit(4);
                }
                ::usleep(static_cast<useconds_t>(step.pauseUs));
                continue;
            }
            case WriteStep::Remove:
                ::close(fd);
                ::unlink(path.c_str());
                ::usleep(static_cast<useconds_t>(step.pauseUs));
                fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
                continue;
        }
        if (!step.bytes.empty() && ::write(fd, step.bytes.data(), step.bytes.size()) !=
                                       static_cast<ssize_t>(step.bytes.size())) {
            ::_exit(3);
        }
        if (step.pauseUs > 0) {
            ::usleep(static_cast<useconds_t>(step.pauseUs));
        }
    }
    ::_exit(0);
}

// Splits `text` into pieces of 1 to `largest` bytes with short pauses now and then.
std::vector<WriteStep> RandomPieces(const std::string& text, std::size_t largest, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<WriteStep> steps;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min<std::size_t>(1 + random() % largest, text.size() - at);
        steps.push_back({WriteStep::Append, text.substr(at, n),
                         random() % 8 == 0 ? static_cast<int>(random() % 3000) : 0});
        at += n;
    }
    return steps;
}

struct FollowRun {
    std::vector<std::string> frames;
    std::vector<std::string> messages;
    ReadResult result;
};

// Follows `path` while the writer runs; once the writer has finished, the follow is stopped.
FollowRun FollowWhileWriting(const std::string& path, const std::vector<WriteStep>& steps) {
    CaptureLogReader reader;
    CaptureLogFollower follower(reader, path);
    Recorder recorder;
    FollowStop stop;
    FollowOptions options;
    options.stop = &stop;
    std::mutex mutex;
    FollowRun run;
    options.message = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        run.messages.push_back(text);
    };
    std::thread follow([&] { run.result = follower.Run(recorder, options); });
    const pid_t writer = StartWriter(path, steps);
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::this_thread::sleep_for(100ms);
    stop.Request();
    follow.join();
    run.frames = recorder.Frames();
    return run;
}

TEST(CaptureLogFollower, FramesEqualTheFinishedLogWhereverTheWritesCutTheLines) {
    // Small pieces cut lines at every place (between CR and LF too); larger ones bring
    // several lines at once.
    for (const std::size_t largest : {std::size_t{3}, std::size_t{200}}) {
        SCOPED_TRACE(largest);
        const ScratchDir dir;
        const std::string path = dir.File("pass.txt");
        const std::string head = PassText(3, 7);
        const std::string text = head + PassText(40, static_cast<int>(largest));
        // The log holds a beginning already when the follow starts.
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(head.data(), 1, head.size() - 4, f);
            std::fclose(f);
        }
        const FollowRun run =
            FollowWhileWriting(path, RandomPieces(text.substr(head.size() - 4), largest, 99));
        EXPECT_TRUE(run.result.ok) << run.result.error;
        EXPECT_EQ(run.result.bytes, text.size());
        EXPECT_EQ(run.frames, BatchFrames({text}));
        EXPECT_EQ(run.frames.size(), 43U);
        EXPECT_TRUE(run.messages.empty());
    }
}

TEST(CaptureLogFollower, TruncatedReplacedAndRemovedLogsAreReadAgainFromTheirStart) {
    const ScratchDir dir;
    const std::string path = dir.File("pass.txt");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fclose(f);
    }
    // Each log ends in the middle of a block: its frame buffer and length carry over.
    // The log after the truncation is shorter than before it, so that the truncation shows
    // however late the follow looks.
    const std::string first = PassText(5, 1).substr(0, PassText(5, 1).size() - 30);
    const std::string second = PassText(3, 2).substr(0, PassText(3, 2).size() - 50);
    const std::string third = PassText(3, 3);
    const std::string fourth = PassText(2, 4);
    // Pauses let the follow read each log to its end before it changes.
    std::vector<WriteStep> steps{
        {WriteStep::Append, first, 300'000},  {WriteStep::Truncate, "", 300'000},
        {WriteStep::Append, second, 300'000}, {WriteStep::Replace, third, 300'000},
        {WriteStep::Remove, "", 600'000},     {WriteStep::Append, fourth, 300'000}};
    const FollowRun run = FollowWhileWriting(path, steps);
    EXPECT_TRUE(run.result.ok) << run.result.error;
    EXPECT_EQ(run.frames, BatchFrames({first, second, third, fourth}));
    ASSERT_EQ(run.messages.size(), 4U) << ::testing::PrintToString(run.messages);
    EXPECT_NE(run.messages[0].find("truncated; reading it again from its start"),
              std::string::npos);
    EXPECT_NE(run.messages[1].find("replaced; reading it from its start"), std::string::npos);
    EXPECT_NE(run.messages[2].find("gone; waiting for it to come back"), std::string::npos);
    EXPECT_NE(run.messages[3].find("back; reading it from its start"), std::string::npos);
    EXPECT_EQ(run.messages[0].rfind(path, 0), 0U);
}

TEST(CaptureLogFollower, AnIdleFollowEndsOnRequestAndAMissingLogIsAnError) {
    const ScratchDir dir;
    const std::string path = dir.File("idle.txt");
    CaptureLogReader reader;
    Recorder recorder;
    {
        CaptureLogFollower follower(reader, path);
        const ReadResult missing = follower.Run(recorder, {});
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.error, path + ": No such file or directory");
    }
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fclose(f);
    }
    CaptureLogFollower follower(reader, path);
    FollowStop stop;
    FollowOptions options;
    options.stop = &stop;
    options.pollInterval = 10s;  // the stop must not wait for the poll
    ReadResult result;
    std::thread follow([&] { result = follower.Run(recorder, options); });
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    stop.Request();
    follow.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.debugText, "0 | -1");
}

TEST(CaptureLogFollower, ArrivalStampsOnlyLiveFramesWithoutTheirOwnTimestampLine) {
    const ScratchDir dir;
    const std::string path = dir.File("stamp.txt");
    const std::string before = PassText(3, 5);  // already there: never stamped
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(before.data(), 1, before.size(), f);
        std::fclose(f);
    }
    CaptureLogReader reader;
    CaptureLogFollower follower(reader, path);
    Recorder recorder;
    ArrivalStampHandler stamp(follower, recorder);
    FollowStop stop;
    FollowOptions options;
    options.stop = &stop;
    std::thread follow([&] { follower.Run(stamp, options); });
    std::this_thread::sleep_for(100ms);
    // A line feed ends the unfinished dump line of `before`; then three blocks, the third
    // without a timestamp line.
    const std::string live = "\n" + PassText(3, 6).substr(0, PassText(3, 6).size() - 11);
    const auto from = std::chrono::system_clock::now();
    {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        std::fwrite(live.data(), 1, live.size(), f);
        std::fclose(f);
    }
    const auto to = std::chrono::system_clock::now();
    std::this_thread::sleep_for(200ms);
    stop.Request();
    follow.join();
    const std::vector<std::string> frames = recorder.Frames();
    ASSERT_EQ(frames.size(), 6U);
    const auto rxOf = [](const std::string& frame) {
        const std::size_t bar = frame.find('|');
        return frame.substr(bar + 1, frame.rfind('|') - bar - 1);
    };
    EXPECT_EQ(rxOf(frames[2]), rxOf(frames[1]));  // read at the start: keeps the old line
    EXPECT_EQ(rxOf(frames[3]).find("arrival"), std::string::npos);
    const std::string stamped = rxOf(frames[5]);
    ASSERT_EQ(stamped.size(), 31U) << stamped;
    EXPECT_EQ(stamped.substr(23), " arrival");
    const auto asText = [](std::chrono::system_clock::time_point t) {
        return ArrivalLine(t).substr(0, 23);
    };
    EXPECT_LE(asText(from), stamped.substr(0, 23));
    EXPECT_GE(asText(to + 300ms), stamped.substr(0, 23));
}

}  // namespace
}  // namespace orvanta
