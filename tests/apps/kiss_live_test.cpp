// --kiss HOST:PORT through the real program against a loopback KISS server the test runs: the
// frames give the CSV bytes the same frames give from a capture log, frames without a
// timestamp get their arrival time, connections that break are made again without a frame
// decoded twice, and a signal ends the run with the output complete.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "sources/kiss/kiss_decoder.h"
#include "tests/common/child.h"
#include "tests/common/loopback_server.h"
#include "tests/common/program_run.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

using testing::Child;
using testing::ExitCode;
using testing::kCLocaleEnv;
using testing::LoopbackServer;
using testing::ProgramPath;
using testing::ReadBytes;
using testing::RunProgram;
using testing::ScratchDir;
using testing::WaitUntil;

struct Frame {
    std::vector<std::uint8_t> bytes;
    std::int64_t ms = 0;
};

// Decoder handler that copies every frame it is given, in the order the decoder reports them, so
// MakePass can return the pass frame by frame.
class Collect final : public FrameHandler {
  public:
    void OnFrame(const FrameContext& context) override {
        Frame frame;
        // Only the first PduLength bytes of FrameBuffer belong to this frame, so the copy stops
        // there.
        frame.bytes.assign(context.FrameBuffer.begin(),
                           context.FrameBuffer.begin() + context.PduLength);
        // Integer division keeps whole milliseconds and drops the rest, so 1 700 000 000 123 456
        // 789 ns becomes 1 700 000 000 123 ms; that is the resolution the timed frames are rebuilt
        // with.
        frame.ms = context.RxTime->Nanoseconds() / 1'000'000;
        frames.push_back(frame);
    }
    std::vector<Frame> frames;
};

// One pass as a capture log (pass.log) and as its frames with their receive times.
std::vector<Frame> MakePass(const ScratchDir& dir, int frames) {
    // Both runs use the same seed and frame count, so pass.log and pass.kiss hold the same frames.
    // The log feeds the batch CSV; the KISS file supplies the frames and their receive times.
    for (const std::string format : {"log", "kiss"}) {
        EXPECT_EQ(RunProgram(dir, "orvanta1_samplegen",
                             {"--frames", std::to_string(frames), "--seed", "11", "--format",
                              format, "--output", "pass." + format})
                      .exitCode,
                  0);
    }
    // The whole KISS file is fed in a single call, so the frames come back in stream order and
    // frame i here is row i of the batch outputs.
    const std::string kiss = ReadBytes(dir / "pass.kiss");
    KissDecoder decoder;
    Collect collect;
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(kiss.data()), kiss.size(), collect);
    return collect.frames;
}

// Rebuilds a frame with its receive time as a timestamp, so the program should report that time
// rather than the moment the frame arrived.
std::string Timed(const Frame& frame) {
    return KissTimedFrame(frame.ms, frame.bytes.data(), frame.bytes.size());
}
// A plain data frame with no timestamp; the program must stamp it with its arrival time.
std::string Untimed(const Frame& frame) {
    return KissFrame(kKissData, frame.bytes.data(), frame.bytes.size());
}

// The batch export ("--csv" or "--json") of the pass as a file: "pass.log" or "pass.kiss".
std::string Batch(const ScratchDir& dir, const std::string& mode,
                  const std::string& file = "pass.log") {
    // A batch run over the file gives the bytes the live run must reproduce.
    EXPECT_EQ(RunProgram(dir, "orvanta1_beacon", {mode, "--output", "batch.out", file}).exitCode,
              0);
    return ReadBytes(dir / "batch.out");
}

// Every third frame without its timestamp frame.
std::string MixedStream(const std::vector<Frame>& frames) {
    std::string bytes;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Rows 1, 4, 7 and so on go untimed: 14 of 40 frames. The JSON check in the first test
        // picks out the same rows with row % 3 != 1, so the two must change together.
        bytes += i % 3 == 1 ? Untimed(frames[i]) : Timed(frames[i]);
    }
    return bytes;
}

std::size_t Lines(const std::string& text) {
    // Counts newlines only, so text after the last newline is not counted. The CSV outputs here
    // have one more line than frames, e.g. 41 for 40.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search restarts one byte past each match, so overlapping occurrences are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Sends `bytes` in pieces of random sizes.
void SendInPieces(LoopbackServer& server, const std::string& bytes, unsigned seed) {
    // A fixed seed makes each test's split repeatable from run to run.
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < bytes.size();) {
        // Each piece is 1 to 200 bytes and is clipped to what is left. With 5 bytes left and a
        // draw of 150, n is 5, so the loop ends exactly at the end of the stream.
        const std::size_t n = std::min<std::size_t>(1 + random() % 200, bytes.size() - at);
        // On a failed send, ASSERT returns from this helper only; the caller goes on, and its
        // later WaitUntil fails.
        ASSERT_TRUE(server.Send(std::string_view(bytes).substr(at, n)));
        at += n;
    }
}

Child StartKiss(const ScratchDir& dir, const LoopbackServer& server,
                std::vector<std::string> args) {
    // --kiss and its address are put in front of the caller's options.
    args.insert(args.begin(), {"--kiss", server.Address()});
    return Child(dir, ProgramPath("orvanta1_beacon"), args, kCLocaleEnv);
}

TEST(KissLive, FramesGiveTheCaptureLogsOutputsAndUntimedOnesTheirArrival) {
    const ScratchDir dir;
    const std::vector<Frame> frames = MakePass(dir, 40);
    ASSERT_EQ(frames.size(), 40U);

    // The CSV holds no receive time: with or without timestamps, the log's bytes. Written in
    // random pieces to standard output; SIGTERM ends the run.
    {
        const std::string expected = Batch(dir, "--csv");
        // 40 frames give 41 lines; the live run below waits for this same count.
        ASSERT_EQ(Lines(expected), 41U);
        LoopbackServer server;
        Child child = StartKiss(dir, server, {"--csv"});
        ASSERT_TRUE(server.Accept());
        // Random piece sizes make frames straddle reads, so reassembly across reads is part of
        // what is compared.
        SendInPieces(server, MixedStream(frames), 1);
        // The signal is sent only after every line is out, so the comparison below does not race
        // the data.
        ASSERT_TRUE(WaitUntil([&] { return Lines(child.Out()) == 41; })) << child.Err();
        child.Signal(SIGTERM);
        EXPECT_EQ(ExitCode(child.Wait()), 0);
        EXPECT_EQ(child.Out(), expected);
        // Exactly one "connected" line: no reconnect and no skipped-frame report on a clean
        // stream.
        EXPECT_EQ(child.Err(), "orvanta1_beacon: " + server.Address() + ": connected\n");
    }
    // JSON Lines to a file; SIGINT ends the run. A timed frame's rx_time is its timestamp; an
    // untimed one's is the moment it arrived, its rx_line marked "arrival"; nothing else
    // differs from the KISS file's (whose rx_time the log's equal, see input_formats_test).
    {
        // The expected JSON comes from pass.kiss, whose rx_time values are the timestamps the
        // timed frames carry.
        const std::string expected = Batch(dir, "--json", "pass.kiss");
        LoopbackServer server;
        Child child = StartKiss(dir, server, {"--json", "--output", dir / "live.jsonl"});
        ASSERT_TRUE(server.Accept());
        const auto ms = [](std::chrono::system_clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch())
                .count();
        };
        // Taken before the first byte is sent. Every arrival stamp must fall between this and the
        // time taken once all 40 lines are in the file.
        const std::int64_t before = ms(std::chrono::system_clock::now());
        SendInPieces(server, MixedStream(frames), 2);
        ASSERT_TRUE(WaitUntil([&] {
            return std::filesystem::exists(dir / "live.jsonl") &&
                   Lines(ReadBytes(dir / "live.jsonl")) == 40;
        })) << child.Err();
        // All 40 lines are already written, so each untimed frame arrived before this moment.
        const std::int64_t after = ms(std::chrono::system_clock::now());
        child.Signal(SIGINT);
        EXPECT_EQ(ExitCode(child.Wait()), 0);
        const std::string got = ReadBytes(dir / "live.jsonl");
        // Captures the seven date and time parts of rx_time and the rx_line text that follows it.
        const std::regex times(
            "\"rx_time\":\"(\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})Z\","
            "\"rx_line\":\"([^\"]*)\"");
        std::size_t wantAt = 0;
        std::size_t gotAt = 0;
        for (std::size_t row = 0; row < frames.size(); ++row) {
            SCOPED_TRACE(row);
            // Expected and actual outputs are walked in step, one line per frame.
            const std::size_t wantEnd = expected.find('\n', wantAt);
            const std::size_t gotEnd = got.find('\n', gotAt);
            const std::string want = expected.substr(wantAt, wantEnd - wantAt);
            const std::string line = got.substr(gotAt, gotEnd - gotAt);
            wantAt = wantEnd + 1;
            gotAt = gotEnd + 1;
            // Timed rows must match the KISS file's export byte for byte.
            if (row % 3 != 1) {
                EXPECT_EQ(line, want);
                continue;
            }
            std::smatch match;
            ASSERT_TRUE(std::regex_search(line, match, times)) << line;
            // The fields are read as UTC, matching the trailing Z. E.g. 2024-01-02T03:04:05.678Z
            // becomes timegm's seconds × 1000 + 678.
            std::tm tm{};
            tm.tm_year = std::stoi(match[1]) - 1900;
            tm.tm_mon = std::stoi(match[2]) - 1;
            tm.tm_mday = std::stoi(match[3]);
            tm.tm_hour = std::stoi(match[4]);
            tm.tm_min = std::stoi(match[5]);
            tm.tm_sec = std::stoi(match[6]);
            const std::int64_t at =
                static_cast<std::int64_t>(timegm(&tm)) * 1000 + std::stoi(match[7]);
            EXPECT_GE(at, before);
            EXPECT_LE(at, after);
            // rx_line must spell the same instant as "YYYY-MM-DD HH:MM:SS.mmm" followed by "
            // arrival".
            EXPECT_EQ(match[8].str(), match[1].str() + "-" + match[2].str() + "-" + match[3].str() +
                                          " " + match[4].str() + ":" + match[5].str() + ":" +
                                          match[6].str() + "." + match[7].str() + " arrival");
            // With both time pairs replaced by "T", the rest of the line must equal the expected
            // line.
            EXPECT_EQ(std::regex_replace(line, times, "T"), std::regex_replace(want, times, "T"));
        }
        // The "has been written" line after SIGINT shows that the file was completed before the
        // program exited.
        EXPECT_EQ(child.Err(), "orvanta1_beacon: " + server.Address() + ": connected\n" +
                                   "orvanta1_beacon: " + (dir / "live.jsonl") +
                                   " has been written\n");
    }
}

TEST(KissLive, ConnectionCutMidFrameIsMadeAgainWithoutAFrameTwice) {
    const ScratchDir dir;
    const std::vector<Frame> frames = MakePass(dir, 20);
    const std::string expected = Batch(dir, "--csv");
    LoopbackServer server;
    Child child = StartKiss(dir, server, {"--csv", "--output", "-"});
    ASSERT_TRUE(server.Accept());
    std::string first;
    for (std::size_t i = 0; i < 8; ++i) {
        first += Timed(frames[i]);
    }
    // Frame 8 is cut by the disconnect; the server sends it whole on the next connection.
    const std::string cut = Timed(frames[8]);
    // Frames 0 to 7 go whole, and frame 8 goes without its last 12 bytes, so the connection is cut
    // inside frame 8.
    ASSERT_TRUE(server.Send(first + cut.substr(0, cut.size() - 12)));
    // 9 lines means all 8 whole frames are out. The partial frame 8 has not been emitted.
    ASSERT_TRUE(WaitUntil([&] { return Lines(child.Out()) == 9; })) << child.Err();
    // Closing while frame 8 is incomplete forces the program to drop it and reconnect.
    server.Close();
    ASSERT_TRUE(server.Accept());
    std::string rest;
    // The resend starts again at frame 8. Exactly 21 lines and bytes equal to the batch CSV show
    // that the dropped partial frame produced no row and no row appears twice.
    for (std::size_t i = 8; i < frames.size(); ++i) {
        rest += Timed(frames[i]);
    }
    SendInPieces(server, rest, 3);
    ASSERT_TRUE(WaitUntil([&] { return Lines(child.Out()) == 21; })) << child.Err();
    // SIGHUP ends the run with status 0, like SIGTERM and SIGINT in the first test.
    child.Signal(SIGHUP);
    EXPECT_EQ(ExitCode(child.Wait()), 0);
    EXPECT_EQ(child.Out(), expected);
    const std::string who = "orvanta1_beacon: " + server.Address() + ": ";
    // The loss message names the dropped partial frame, and a skipped-frames count follows at the
    // end of the run.
    EXPECT_EQ(child.Err(), who + "connected\n" + who +
                               "connection lost (closed by the server; a frame cut short by it "
                               "was dropped); trying again in 1 s\n" +
                               who + "connected\n" + who + "skipped 1 frame cut short\n");
}

TEST(KissLive, ServersThatCloseAtOnceOrSendGarbageAreOutlived) {
    const ScratchDir dir;
    const std::vector<Frame> frames = MakePass(dir, 10);
    LoopbackServer server;
    Child child = StartKiss(dir, server, {"--summary"});
    // A server that closes at once, then one that sends garbage: text, stray escapes, a
    // frame of an unknown command, and bytes cut off by the close.
    ASSERT_TRUE(server.Accept());
    // The first connection is closed before anything is sent.
    server.Close();
    ASSERT_TRUE(server.Accept());
    const std::uint8_t odd[] = {1, 2, 3};
    using namespace std::string_literals;
    // Per the expected report below, these bytes must add up to two frames cut short, one with a
    // bad escape and one of an unknown command, none counted in the Frames line.
    ASSERT_TRUE(server.Send("HTTP/1.0 400 Bad Request\r\n\r\n\xC0\x00\xDB\x41"s +
                            KissFrame(0x05, odd, 3) + "\xC0\x00\x01\x02"s));
    server.Close();
    ASSERT_TRUE(server.Accept());
    std::string bytes;
    for (const Frame& frame : frames) {
        bytes += Timed(frame);
    }
    // Only these 10 timed frames should count as read and decoded.
    ASSERT_TRUE(server.Send(bytes));
    // The summary comes at the end: once the third connection is closed, all was read.
    server.Close();
    // Each of the three closes is followed by a retry message. Waiting for the third means
    // everything sent has been read before the signal, so the summary is complete.
    ASSERT_TRUE(WaitUntil([&] { return Count(child.Err(), "trying again") == 3; })) << child.Err();
    child.Signal(SIGTERM);
    EXPECT_EQ(ExitCode(child.Wait()), 0);
    EXPECT_NE(child.Out().find("Frames: 10 read, 10 decoded, 0 of other kinds"), std::string::npos)
        << child.Out();
    const std::string err = child.Err();
    // A close that cuts no frame gives the short loss message, without the dropped-frame clause.
    EXPECT_NE(err.find("connection lost (closed by the server); trying again in 1 s\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("skipped 2 frames cut short, 1 frame with a bad escape, 1 frame of an "
                       "unknown command"),
              std::string::npos)
        << err;
}

TEST(KissLive, RefusedConnectionsAreTriedAgainWithLongerWaits) {
    const ScratchDir dir;
    std::string address;
    {
        // The server is destroyed at the end of this block, so its port refuses connections from
        // then on.
        const LoopbackServer gone;  // a port that nothing listens on once it is closed
        address = gone.Address();
    }
    Child child(dir, ProgramPath("orvanta1_beacon"), {"--kiss", address, "--json"}, kCLocaleEnv);
    // The second retry message ("in 2 s") shows that the wait has grown once.
    ASSERT_TRUE(WaitUntil([&] { return child.Err().find("in 2 s") != std::string::npos; }));
    child.Signal(SIGTERM);
    const int status = ExitCode(child.Wait());
    const std::string who = "orvanta1_beacon: " + address + ": cannot connect (Connection refused)";
    // rfind with position 0 tests that the error output starts with these two lines: a 1 s wait,
    // then a 2 s wait.
    EXPECT_EQ(
        child.Err().rfind(who + "; trying again in 1 s\n" + who + "; trying again in 2 s\n", 0), 0U)
        << child.Err();
    // As a follow that read no record: said, status 1.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(child.Out(), "");
}

TEST(KissLive, UsageErrors) {
    const ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string bad = "; it takes HOST:PORT or [IPV6]:PORT";
    // The same message serves both the --follow case and the --from-satnogs case.
    const std::string kNotWith =
        "--kiss does not combine with --follow, --from-archive, --from-satnogs, --input-format "
        "or --stamp-arrival: it follows the server and marks frames without a timestamp with "
        "their arrival time itself";
    // The rejected addresses are: no port, port 0, port 65536 (above 65535), IPv6 without
    // brackets, no colon after the bracket, and an empty host. Every case must exit with 2.
    const std::vector<Case> cases = {
        {{"--csv", "--kiss", "localhost"}, "invalid address 'localhost' for --kiss" + bad},
        {{"--csv", "--kiss", "host:0"}, "invalid address 'host:0' for --kiss" + bad},
        {{"--csv", "--kiss", "host:65536"}, "invalid address 'host:65536' for --kiss" + bad},
        {{"--csv", "--kiss", "::1:8001"}, "invalid address '::1:8001' for --kiss" + bad},
        {{"--csv", "--kiss", "[::1]8001"}, "invalid address '[::1]8001' for --kiss" + bad},
        {{"--csv", "--kiss", ":8001"}, "invalid address ':8001' for --kiss" + bad},
        {{"--kiss", "[::1]:8001"},
         "--kiss needs --csv, --json, --influx, --archive, --sids, --sids-dry-run or --summary"},
        {{"--csv", "--kiss", "h:1", "pass.log"}, "--kiss takes the place of capture logs"},
        {{"--csv", "--kiss", "h:1", "--follow"}, kNotWith},
        {{"--csv", "--kiss", "h:1", "--from-satnogs", "12345"}, kNotWith},
        {{"--tlm", "--kiss", "h:1"}, "--kiss does not combine with --tlm or --frame-log"},
    };
    for (const Case& c : cases) {
        // The last argument differs between cases, so it identifies the failing case.
        SCOPED_TRACE(c.args.back());
        Child child(dir, ProgramPath("orvanta1_beacon"), c.args, kCLocaleEnv);
        EXPECT_EQ(ExitCode(child.Wait()), 2);
        EXPECT_NE(child.Err().find("orvanta1_beacon: " + c.message + "\n"), std::string::npos)
            << child.Err();
    }
}

}  // namespace
}  // namespace orvanta
