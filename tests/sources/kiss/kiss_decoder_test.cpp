// The KISS decoder on byte streams as a file sink writes them and as they break: every frame
// handed on once, with its timestamp's time, and what was passed over counted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/receive_time.h"
#include "sources/kiss/kiss_decoder.h"

namespace orvanta::test {
namespace {

// Copies what one OnFrame call saw, so it can be checked after decoding ends. ns stays empty when
// the context has no RxTime.
struct Seen {
    std::vector<std::uint8_t> bytes;
    std::optional<std::int64_t> ns;
    std::string line;
    bool timed = false;
};

// Keeps frames in the order the decoder hands them on.
class Recorder final : public FrameHandler {
  public:
    void OnFrame(const FrameContext& context) override {
        Seen seen;
        // Only the first PduLength bytes of FrameBuffer are the frame.
        seen.bytes.assign(context.FrameBuffer.begin(),
                          context.FrameBuffer.begin() + context.PduLength);
        if (context.RxTime) {
            seen.ns = context.RxTime->Nanoseconds();
        }
        seen.line = std::string(context.RxTimeLine);
        seen.timed = context.RxTimeSinceFrame;
        frames.push_back(seen);
    }
    std::vector<Seen> frames;
};

// Wraps the bytes as a data frame with KissFrame and kKissData, as a sink writes it.
std::string Data(std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> v;
    for (int b : bytes) {
        v.push_back(static_cast<std::uint8_t>(b));
    }
    return KissFrame(kKissData, v.data(), v.size());
}

// KissTimedFrame carries ms in a timestamp frame. The cases below show that only the data frame
// right after it takes that time.
std::string Timed(std::int64_t ms, std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> v;
    for (int b : bytes) {
        v.push_back(static_cast<std::uint8_t>(b));
    }
    return KissTimedFrame(ms, v.data(), v.size());
}

struct Result {
    std::vector<Seen> frames;
    KissCounts counts;
};

// Feeds the stream in slices of piece bytes, so frames and escapes get split across Feed calls.
// For 10 bytes and a piece of 3, the slices are 3, 3, 3 and 1. Finish runs after the last slice,
// so a frame still open at the end is counted as truncated.
Result Decode(const std::string& bytes, std::size_t piece) {
    KissDecoder decoder;
    Recorder recorder;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        decoder.Feed(data + at, std::min(piece, bytes.size() - at), recorder);
    }
    decoder.Finish();
    return {recorder.frames, decoder.Counts()};
}

// 2017-07-27 21:10:00.123 UTC.
constexpr std::int64_t kMs = 1501189800123;

TEST(KissDecoder, FramesTimesAndWhatIsPassedOver) {
    // A time whose bytes hold FEND and FESC: the sink escapes the timestamp frame too.
    constexpr std::int64_t kEscapedMs = 0x01C0DB000000;
    // ms holds milliseconds, one entry per frame, with nullopt where a frame has no time. counts
    // lists only the fields a case expects to be nonzero.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::vector<std::uint8_t>> frames;  // the bytes handed on, in order
        std::vector<std::optional<std::int64_t>> ms;    // their receive times
        KissCounts counts;
    };
    // 65536 bytes is far over the 513-byte limit. The case checks that tooLong counts the frame
    // and that the timed frame after it still comes through.
    const std::string big(65536, '\x55');
    // substr(0, 3) keeps Data({1}) without its closing FEND, so the next frame's opening FEND ends
    // it. Command 0x10 is a data frame on port 1. Bytes before the first FEND, and a stream ending
    // on FESC, count as truncated. A frame whose FESC meets the closing FEND is dropped as a bad
    // escape. 9'223'372'036'854 ms times 1,000,000 is 9,223,372,036,854,000,000, which fits in
    // int64. One millisecond more overflows, so that timestamp is counted as bad.
    const std::vector<Case> cases = {
        {"timed frame with escaped bytes",
         Timed(kMs, {0xC0, 0x01, 0xDB, 0x02}),
         {{0xC0, 0x01, 0xDB, 0x02}},
         {kMs},
         {.frames = 1}},
        {"a time with escaped bytes", Timed(kEscapedMs, {5}), {{5}}, {kEscapedMs}, {.frames = 1}},
        {"no timestamp: no time",
         Data({1, 2}) + Timed(kMs + 5, {3}),
         {{1, 2}, {3}},
         {std::nullopt, kMs + 5},
         {.frames = 2, .untimed = 1}},
        {"a timestamp times only the frame after it",
         Timed(kMs, {1}) + Data({2}),
         {{1}, {2}},
         {kMs, std::nullopt},
         {.frames = 2, .untimed = 1}},
        {"frames sharing one FEND, FENDs in a row",
         "\xC0\xC0\xC0" + Data({1}).substr(0, 3) + Data({2}) + "\xC0\xC0",
         {{1}, {2}},
         {std::nullopt, std::nullopt},
         {.frames = 2, .untimed = 2}},
        {"a port in the high nibble",
         std::string("\xC0\x10\x07\xC0", 4),
         {{7}},
         {std::nullopt},
         {.frames = 1, .untimed = 1}},
        {"cut mid-frame",
         Data({1}) + Timed(kMs, {2, 3}).substr(0, 14),
         {{1}},
         {std::nullopt},
         {.frames = 1, .truncated = 1, .untimed = 1}},
        {"bytes before the first FEND",
         "\x01\x02" + Data({3}),
         {{3}},
         {std::nullopt},
         {.frames = 1, .truncated = 1, .untimed = 1}},
        {"FESC at the end",
         Data({1}) + std::string("\xC0\x00\x05\xDB", 4),
         {{1}},
         {std::nullopt},
         {.frames = 1, .truncated = 1, .untimed = 1}},
        {"FESC before the closing FEND",
         std::string("\xC0\x00\x05\xDB\xC0", 5) + Data({2}),
         {{2}},
         {std::nullopt},
         {.frames = 1, .badEscapes = 1, .untimed = 1}},
        {"FESC before another byte",
         std::string("\xC0\x00\xDB\x01\xC0", 5),
         {},
         {},
         {.badEscapes = 1}},
        {"unknown command, empty data frame",
         std::string("\xC0\x06\x01\xC0\xC0\x00\xC0", 7),
         {},
         {},
         {.unknown = 1, .empty = 1}},
        {"timestamp of 7 bytes",
         std::string("\xC0\x09\x01\x02\x03\x04\x05\x06\x07\xC0", 10) + Data({1}),
         {{1}},
         {std::nullopt},
         {.frames = 1, .badTimestamps = 1, .untimed = 1}},
        {"a timestamp beyond the times a frame can hold, then the last one it can",
         Timed(9'223'372'036'855, {1}) + Timed(9'223'372'036'854, {2}),
         {{1}, {2}},
         {std::nullopt, 9'223'372'036'854},
         {.frames = 2, .badTimestamps = 1, .untimed = 1}},
        {"a 64 KiB frame, then a frame",
         "\xC0" + std::string(1, '\0') + big + "\xC0" + Timed(kMs, {9}),
         {{9}},
         {kMs},
         {.frames = 1, .tooLong = 1}},
        {"a frame of 513 bytes",
         KissFrame(kKissData, std::vector<std::uint8_t>(513, 0xC0).data(), 513),
         {std::vector<std::uint8_t>(513, 0xC0)},
         {std::nullopt},
         {.frames = 1, .untimed = 1}},
    };
    for (const Case& c : cases) {
        // Runs every case with one-byte, three-byte and whole-stream slices, so no result may
        // depend on where the stream splits.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.bytes.size() + 1}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Result result = Decode(c.bytes, piece);
            ASSERT_EQ(result.frames.size(), c.frames.size());
            for (std::size_t i = 0; i < c.frames.size(); ++i) {
                EXPECT_EQ(result.frames[i].bytes, c.frames[i]);
                // Milliseconds become nanoseconds. kMs gives 1,501,189,800,123,000,000.
                EXPECT_EQ(
                    result.frames[i].ns,
                    c.ms[i] ? std::optional<std::int64_t>(*c.ms[i] * 1'000'000) : std::nullopt);
                // RxTimeSinceFrame must be set exactly when a timestamp frame came right before.
                EXPECT_EQ(result.frames[i].timed, c.ms[i].has_value());
                // Decode never sets arrival, so no frame gets a time line.
                EXPECT_EQ(result.frames[i].line, "");
            }
            const KissCounts& n = result.counts;
            EXPECT_EQ(n.frames, c.counts.frames);
            EXPECT_EQ(n.truncated, c.counts.truncated);
            EXPECT_EQ(n.badEscapes, c.counts.badEscapes);
            EXPECT_EQ(n.unknown, c.counts.unknown);
            EXPECT_EQ(n.tooLong, c.counts.tooLong);
            EXPECT_EQ(n.empty, c.counts.empty);
            EXPECT_EQ(n.badTimestamps, c.counts.badTimestamps);
            EXPECT_EQ(n.untimed, c.counts.untimed);
        }
    }
}

// The nanosecond time reads back as a capture log line. SkippedText is empty when nothing was
// skipped. Otherwise it names each set count, using "frame" for 1 and "frames" for 2, joined by
// commas.
TEST(KissDecoder, TimeReadsAsTheCaptureLogLineAndSkipsAreSaid) {
    const Result result = Decode(Timed(kMs, {1}), 64);
    ASSERT_EQ(result.frames.size(), 1U);
    EXPECT_EQ(ReceiveTimeLine(ReceiveTimeAt(*result.frames[0].ns)), "2017-07-27 21:10:00.123");

    KissCounts counts;
    EXPECT_EQ(counts.SkippedText(), "");
    counts.truncated = 1;
    counts.badEscapes = 2;
    counts.tooLong = 1;
    EXPECT_EQ(counts.SkippedText(),
              "skipped 1 frame cut short, 2 frames with bad escapes, 1 frame longer than 513 "
              "bytes");
}

// With arrival set, a frame without a timestamp gets the arrival time's line with " arrival"
// added, but no RxTime. A timed frame keeps its own time and an empty line. Both frames close
// inside the bytes fed, so no Finish is needed.
TEST(KissDecoder, ArrivalMarksFramesWithoutATimestamp) {
    KissDecoder decoder;
    decoder.arrival = std::chrono::system_clock::time_point(std::chrono::milliseconds(kMs));
    Recorder recorder;
    const std::string bytes = Data({1}) + Timed(kMs + 1000, {2});
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), recorder);
    ASSERT_EQ(recorder.frames.size(), 2U);
    EXPECT_EQ(recorder.frames[0].line, "2017-07-27 21:10:00.123 arrival");
    EXPECT_FALSE(recorder.frames[0].ns.has_value());
    EXPECT_EQ(recorder.frames[1].line, "");
    EXPECT_EQ(recorder.frames[1].ns, (kMs + 1000) * 1'000'000);
}

}  // namespace
}  // namespace orvanta::test
