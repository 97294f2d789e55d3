// The capture log reader: the four line tests in their order, the reader state carried over
// frames and files, the debug text, errors of unreadable files, bad input and the options.
// Every text is read through a real file on disk and from memory, with the default chunk size
// and with tiny ones, and every way must give the same frames and the same state.
#include "sources/capture_log/capture_log_reader.h"
#include "sources/capture_log/dump_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kClose40(40, '*');
const std::string kRun33(33, '*');

struct SeenFrame {
    FrameBytes buffer;
    std::int16_t pduLength;
    std::string rxTimeLine;
    std::string hexText;
    bool complete;
    bool rxTimeSinceFrame;
};

class Recorder : public FrameHandler {
  public:
    std::vector<SeenFrame> frames;
    void OnFrame(const FrameContext& context) override {
        frames.push_back({context.FrameBuffer, context.PduLength, std::string(context.RxTimeLine),
                          context.FrameHexText(), context.Complete, context.RxTimeSinceFrame});
    }
};

struct Outcome {
    std::string debugText;
    std::vector<SeenFrame> frames;
    ReaderState state;
};

// A state unlike the one at program start, so that "keeps its value" is visible.
ReaderState Marked() {
    ReaderState state;
    state.FrameBuffer.fill(0xEE);
    state.PduLength = 7;
    state.RxTimeLine = "old\r";
    // As if the dump lines of a whole frame had just been read.
    state.DumpSinceFrame = true;
    state.Written.fill(1);
    return state;
}

FrameBytes MarkedWith(const std::vector<std::pair<int, int>>& writes) {
    FrameBytes bytes = Marked().FrameBuffer;
    for (const auto& [at, value] : writes) {
        bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out.append(piece);
    }
    return out;
}

// "" when equal, else the first index that differs.
std::string BufferDifference(const FrameBytes& got, const FrameBytes& expected) {
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) {
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", expected " +
                   std::to_string(expected[i]);
        }
    }
    return "";
}

void ExpectSame(const Outcome& got, const Outcome& want) {
    EXPECT_EQ(got.debugText, want.debugText);
    EXPECT_EQ(BufferDifference(got.state.FrameBuffer, want.state.FrameBuffer), "");
    EXPECT_EQ(got.state.PduLength, want.state.PduLength);
    EXPECT_EQ(got.state.RxTimeLine, want.state.RxTimeLine);
    EXPECT_EQ(got.state.DumpSinceFrame, want.state.DumpSinceFrame);
    EXPECT_EQ(got.state.RxTimeSinceFrame, want.state.RxTimeSinceFrame);
    EXPECT_TRUE(got.state.Written == want.state.Written);
    ASSERT_EQ(got.frames.size(), want.frames.size());
    for (std::size_t i = 0; i < got.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(BufferDifference(got.frames[i].buffer, want.frames[i].buffer), "");
        EXPECT_EQ(got.frames[i].pduLength, want.frames[i].pduLength);
        EXPECT_EQ(got.frames[i].rxTimeLine, want.frames[i].rxTimeLine);
        EXPECT_EQ(got.frames[i].hexText, want.frames[i].hexText);
        EXPECT_EQ(got.frames[i].complete, want.frames[i].complete);
        EXPECT_EQ(got.frames[i].rxTimeSinceFrame, want.frames[i].rxTimeSinceFrame);
    }
}

// mkdtemp(), and its like on Windows: the pattern's XXXXXX become the name's unique part.
bool MakeUniqueDirectory(std::string& pattern) {
#ifdef _WIN32
    return _mktemp_s(pattern.data(), pattern.size() + 1) == 0 && fs::create_directory(pattern);
#else
    return ::mkdtemp(pattern.data()) != nullptr;
#endif
}

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "orvanta-core-XXXXXX").string();
        if (!MakeUniqueDirectory(pattern)) {
            throw std::runtime_error("cannot make a temporary directory");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return path_; }
    std::string Write(const std::string& name, std::string_view content) const {
        const fs::path file = path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write " + file.string());
        }
        return file.string();
    }

  private:
    fs::path path_;
};

const std::vector<std::size_t> kChunkSizes = {0, 1, 2, 7, 64};
// Piece sizes of a file read by several threads: pieces of one and two bytes put a piece
// boundary at every place of every line, in the middle of a line as well as after it.
const std::vector<std::size_t> kSplitSizes = {1, 2, 7, 64};
// Window sizes of a file read straight from its pages: a window ends at every place of a line,
// and a line longer than the window makes the window grow.
const std::vector<std::size_t> kMapSizes = {1, 7, 64};

class CaptureLogReaderTest : public ::testing::Test {
  protected:
    // Reads `text` from memory and from a file on disk, with every chunk size, from the file
    // mapped in windows of every map size, and from the file with several threads in pieces of
    // every split size, each time starting from
    // `start`; all of them must agree. Returns the outcome.
    Outcome ReadEveryWay(const std::string& text, const ReaderState& start = Marked(),
                         const std::vector<std::size_t>& chunks = kChunkSizes,
                         const std::vector<std::size_t>& splits = kSplitSizes) {
        Outcome first;
        bool haveFirst = false;
        auto compare = [&](Outcome got, const std::string& how) {
            if (!haveFirst) {
                first = std::move(got);
                haveFirst = true;
                return;
            }
            SCOPED_TRACE(how + " differs from the default read");
            ExpectSame(got, first);
        };
        for (const std::size_t chunk : chunks) {
            CaptureLogReader reader;
            reader.State() = start;
            Recorder recorder;
            Outcome got;
            got.debugText = reader.ReadText(text, recorder, chunk);
            got.frames = std::move(recorder.frames);
            got.state = reader.State();
            compare(std::move(got), "ReadText with chunk size " + std::to_string(chunk));
        }
        // The file read every way: in chunks, mapped in windows, and by several threads in pieces.
        std::vector<std::pair<ReadOptions, std::string>> ways;
        for (const std::size_t chunk : chunks) {
            ReadOptions options;
            options.chunkSize = chunk;
            ways.emplace_back(options, "file with chunk size " + std::to_string(chunk));
        }
        for (const std::size_t size : kMapSizes) {
            ReadOptions options;
            options.mapSize = size;
            ways.emplace_back(options, "file mapped in windows of " + std::to_string(size));
        }
        for (const unsigned threads : {2U, 3U}) {
            for (const std::size_t size : splits) {
                ReadOptions options;
                options.threads = threads;
                options.splitSize = size;
                ways.emplace_back(options, std::to_string(threads) + " threads, pieces of " +
                                               std::to_string(size) + " bytes");
            }
        }
        const std::string path = dir_.Write("capture.log", text);
        for (const auto& [options, how] : ways) {
            CaptureLogReader reader;
            reader.State() = start;
            Recorder recorder;
            const ReadResult result = reader.ReadCaptureLog(path, recorder, options);
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.bytes, text.size());
            Outcome got;
            got.debugText = result.debugText;
            got.frames = std::move(recorder.frames);
            got.state = reader.State();
            compare(std::move(got), how);
        }
        return first;
    }

    TempDir dir_;
};

TEST_F(CaptureLogReaderTest, FrameBlocksAcrossTwoFiles) {
    // Three blocks: a full one, one without its own length line, and one whose closing line
    // stands in the next file. The reader starts as at program start.
    const std::string file1 =
        "receiver started\n"
        "2017-07-27 21:14:48.125 rx frame\n"
        "pdu_length = 20\n"
        "0000: 1a a8 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d\n"
        "0010: 0e 0f 10 11\n" +
        kClose40 +
        "\n"
        "2017-07-27 21:15:00 rx frame\n"
        "0000: 2b 2c\n" +
        kClose40 +
        "\n"
        "pdu_length = 3\n"
        "0002: 99\n";
    const std::string file2 = "no block here\n" + kClose40 + "\n";

    // A new reader starts as the program does: zero bytes, length 0, no timestamp line.
    const CaptureLogReader fresh;
    EXPECT_EQ(BufferDifference(fresh.State().FrameBuffer, FrameBytes{}), "");
    EXPECT_EQ(fresh.State().PduLength, 0);
    EXPECT_EQ(fresh.State().RxTimeLine, "");

    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF lines" : "LF lines");
        auto withEndings = [&](std::string text) {
            if (!crlf) {
                return text;
            }
            std::string out;
            for (const char c : text) {
                if (c == '\n') {
                    out.push_back('\r');
                }
                out.push_back(c);
            }
            return out;
        };
        const std::string cr = crlf ? "\r" : "";
        const Outcome first = ReadEveryWay(withEndings(file1), ReaderState{});
        ASSERT_EQ(first.frames.size(), 2U);
        const Outcome second = ReadEveryWay(withEndings(file2), first.state);
        ASSERT_EQ(second.frames.size(), 1U);

        FrameBytes bytes{};
        for (int i = 0; i < 20; ++i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i < 2 ? 0 : i - 2);
        }
        bytes[0] = 0x1A;
        bytes[1] = 0xA8;
        const SeenFrame& a = first.frames[0];
        EXPECT_EQ(BufferDifference(a.buffer, bytes), "");
        EXPECT_EQ(a.pduLength, 20);
        EXPECT_EQ(a.rxTimeLine, "2017-07-27 21:14:48.125 rx frame" + cr);
        EXPECT_EQ(a.hexText, "1A A8 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 ");

        // No length line of its own: the previous length; bytes 2 on from the first frame.
        const SeenFrame& b = first.frames[1];
        EXPECT_EQ(b.pduLength, 20);
        EXPECT_EQ(b.rxTimeLine, "2017-07-27 21:15:00 rx frame" + cr);
        EXPECT_EQ(b.hexText, "2B 2C 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 ");

        // Closed in the next file with the length, bytes and timestamp of the first file.
        const SeenFrame& c = second.frames[0];
        EXPECT_EQ(c.pduLength, 3);
        EXPECT_EQ(c.rxTimeLine, "2017-07-27 21:15:00 rx frame" + cr);
        EXPECT_EQ(c.hexText, "2B 2C 99 ");
        EXPECT_EQ(c.buffer[20], 0);  // never written since program start
    }
}

// A log of the receiving chain's blocks with the faults a real one has: every piece size from
// 1 to 90 bytes puts piece boundaries at every kind of place (inside and between dump lines,
// timestamp, length and closing lines, inside a line longer than a piece), and the state at a
// boundary is whatever the lines before left: bytes of an earlier frame or file, the length,
// the receive line, dump lines since the last frame, an unclosed block.
TEST_F(CaptureLogReaderTest, PiecesOfEverySizeGiveTheFramesAndStateOfOneThread) {
    const auto dump = [](int offset, int count, int seed) {
        const char* digits = "0123456789abcdef";
        std::string line = "00";
        line += digits[offset >> 4 & 15];
        line += digits[offset & 15];
        line += ':';
        for (int j = 0; j < count; ++j) {
            const int value = (seed * 37 + j * 11) & 255;
            line += ' ';
            line += digits[value >> 4];
            line += digits[value & 15];
        }
        return line + "\n";
    };
    const auto block = [&](int n, int length, int dumpLines, bool timestamp) {
        std::string text;
        if (timestamp) {
            text += "2017-07-27 21:1" + std::to_string(n % 10) + ":00.000 deframer: pdu received\n";
        }
        if (length > 0) {
            text += "pdu_length = " + std::to_string(length) + "\ncontents =\n";
        }
        for (int line = 0; line < dumpLines; ++line) {
            text += dump(16 * line, std::min(16, length - 16 * line), n + line);
        }
        return text + kClose40 + "\n";
    };
    const std::string file1 = "receiver started\n" + block(1, 40, 3, true) +
                              "doppler: correction " + std::string(150, '-') + "\n" +
                              block(2, 40, 2, true) +   // incomplete: bytes of frame 1
                              kClose40 + "\n" +         // no dump line since: nothing
                              block(3, 0, 0, false) +   // nothing either
                              block(4, 20, 2, false) +  // no timestamp line of its own
                              "2017-07-27 21:20:00.000 unclosed\r\npdu_length = 18\r\n" +
                              dump(16, 2, 9);  // the block goes on in file 2
    const std::string file2 = dump(0, 16, 5) + kClose40 + "\n" + block(6, 33, 3, true) +
                              "0000: 01 02 " + kRun33 + "\n" + "2017-07-27 21:30:00 last";
    std::vector<std::size_t> sizes;
    for (std::size_t size = 1; size <= 90; ++size) {
        sizes.push_back(size);
    }
    const Outcome first = ReadEveryWay(file1, ReaderState{}, {0}, sizes);
    ASSERT_EQ(first.frames.size(), 3U);
    EXPECT_FALSE(first.frames[1].complete);
    EXPECT_TRUE(first.state.DumpSinceFrame);
    const Outcome second = ReadEveryWay(file2, first.state, {0}, sizes);
    ASSERT_EQ(second.frames.size(), 3U);
    EXPECT_EQ(second.frames[0].pduLength, 18);
    EXPECT_TRUE(second.frames[0].complete);
    EXPECT_EQ(second.state.RxTimeLine, "2017-07-27 21:30:00 last");
}

TEST_F(CaptureLogReaderTest, LengthLinesTable) {
    struct Case {
        std::string line;
        std::int16_t expected;  // starting from 7
        const char* source;
    };
    const std::vector<Case> cases = {
        {"pdu_length = 80", 80, "number from character 14"},
        {"pdu_length = 80\r", 80, "a CR ends the number"},
        {"pdu_length = 0080", 80, "leading zeros"},
        {"pdu_length = 9999\r", 9999, "four digits and a CR"},
        {"pdu_length = 12345", 12345, "five digits"},
        {"pdu_length = 8a", 8, "reading stops at the letter"},
        {"pdu_length = \r", 0, "a CR where the number starts"},
        {"pdu_length=80", 0, "no character 14: 0"},
        {"pdu_length =80", 0, "character 14 is the 0 of 80"},
        {"pdu_length =    80", 80, "leading blanks passed over"},
        {"pdu_length = 80 bytes", 80, "reading stops at the blank"},
        {"pdu_length = 80.5", 80, "half goes to even"},
        {"pdu_length = 81.5", 82, "half goes to even"},
        {"pdu_length = 79.5", 80, "half goes to even"},
        {"pdu_length = 80.4999", 80, "rounds to nearest"},
        {"pdu_length = .5", 0, "fraction only, half to even"},
        {"pdu_length = -0.4", 0, "rounds to zero"},
        {"pdu_length = +12", 12, "plus sign"},
        {"pdu_length = -12", -12, "minus sign"},
        {"pdu_length = 1e3", 1, "no exponent form"},
        {"pdu_length = 0x50", 0, "no radix prefix"},
        {"pdu_length = ", 0, "no digits"},
        {"pdu_length = abc", 0, "no digits"},
        {"pdu_length = 32767", 32767, "highest 16-bit value"},
        {"pdu_length = -32768", -32768, "lowest 16-bit value"},
        {"pdu_length = -32768.5", -32768, "half goes to even, in range"},
        {"pdu_length = 32768", 7, "out of 16-bit range: old value stays"},
        {"pdu_length = -32769", 7, "out of 16-bit range: old value stays"},
        {"pdu_length = 32767.5", 7, "rounds to 32768: old value stays"},
        {"pdu_length = 99999999999999999999999", 7, "far out of range"},
        {"pdu_length = " + std::string(400, '9'), 7, "beyond the double range"},
        {"pdu_length = 0." + std::string(400, '0') + "1", 0, "very long fraction"},
        {"xx pdu_length = 80", 0, "keyword anywhere, number still from character 14"},
        {"frame length: 80 pdu_length", 80, "keyword after the number"},
        {"PDU_LENGTH = 80", 7, "case-sensitive: not a length line"},
        {"pdu_lengt = 80", 7, "no keyword"},
        {"pdu length =         80 bytes", 80, "newer chains: blank for _, number right-aligned"},
        {"pdu length =         80 bytes\r", 80, "newer chains, CR LF"},
        {"pdu length = 4", 4, "newer keyword, short number"},
        {"xx pdu length = 80", 0, "newer keyword anywhere, number from character 14"},
        {"pdu  length = 80", 7, "two blanks: no keyword"},
        {"pdu-length = 80", 7, "a hyphen: no keyword"},
        {"PDU length = 80", 7, "case-sensitive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.line.substr(0, 40) + "\": " + c.source);
        for (const char* ending : {"\n", ""}) {
            const Outcome got = ReadEveryWay(c.line + ending);
            EXPECT_EQ(got.state.PduLength, c.expected);
            EXPECT_TRUE(got.frames.empty());
            EXPECT_EQ(got.state.RxTimeLine, "old\r");
        }
    }
}

TEST_F(CaptureLogReaderTest, TimestampLinesTable) {
    struct Case {
        std::string line;
        bool recognised;
        const char* source;
    };
    const std::vector<Case> cases = {
        {"2017-07-27 21:14:48.123 rx\r", true, "kept whole, the CR included"},
        {"2019-12-31 23:59:59", true, "year 2019"},
        {"2009-01-01 00:00:00", true, "year 2009"},
        {"2020-01-01 00:00:00", true, "year 2020"},
        {"2026-12-13 01:52:47.250", true, "year 2026 with a fraction"},
        {"2099-12-31 23:59:59", true, "year 2099"},
        {"2017-07-27 21:", true, "exactly 14 characters"},
        {"201xxxxxxxxxx: anything", true, "only 20, a digit and character 14 are tested"},
        {"1999-12-31 23:59:59", false, "year 1999"},
        {"2100-01-01 00:00:00", false, "year 2100"},
        {"20x6-01-01 00:00:00", false, "no digit after 20"},
        {"21xx-01-01 00:00:00", false, "starts 21"},
        {std::string("2017-07-27 21:14:48 \xe9\xff\x80", 23) + '\0' + "\r", true,
         "bytes above 127 and NUL kept as they are"},
        {"2017-07-27 21-14-48", false, "character 14 is not ':'"},
        {" 2017-07-27 21:14:48", false, "a leading blank"},
        {"2017-07-27 2:14:48", false, "character 14 is '1'"},
        {"2017-07-27 21", false, "shorter than 14 characters"},
        {"201", false, "shorter than 14 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.line + "\": " + c.source);
        const Outcome got = ReadEveryWay(c.line + "\n");
        EXPECT_EQ(got.state.RxTimeLine, c.recognised ? c.line : "old\r");
        EXPECT_EQ(got.state.PduLength, 7);
        EXPECT_EQ(BufferDifference(got.state.FrameBuffer, Marked().FrameBuffer), "");
    }
}

TEST_F(CaptureLogReaderTest, DumpLinesTable) {
    struct Case {
        std::string line;
        std::vector<std::pair<int, int>> writes;  // every other byte stays 0xEE
        const char* source;
    };
    std::vector<std::pair<int, int>> f0;  // offset 00f0: bytes 240 to 255
    std::vector<std::pair<int, int>> all16;
    std::vector<std::pair<int, int>> tail9;  // offset 001f8: bytes 504 to 512
    for (int j = 0; j < 16; ++j) {
        f0.emplace_back(240 + j, j);
        all16.emplace_back(j, j + 1);
        if (504 + j <= 512) {
            tail9.emplace_back(504 + j, j + 1);
        }
    }
    const std::string tokens16 = "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10";
    const std::vector<Case> cases = {
        {"0070: 01 02 03 04", {{112, 1}, {113, 2}, {114, 3}, {115, 4}}, "bytes 112 to 115"},
        {"0070: 01 02 03 04\r", {{112, 1}, {113, 2}, {114, 3}, {115, 4}}, "CR on the last token"},
        {"0070: 01 02 03 04 ",
         {{112, 1}, {113, 2}, {114, 3}, {115, 4}, {116, 0}},
         "the empty token after a final blank writes 0"},
        {"0070: 01 02 03 04 \r",
         {{112, 1}, {113, 2}, {114, 3}, {115, 4}, {116, 0}},
         "a token of the CR alone writes 0"},
        {"0000: aa  a1", {{0, 0xAA}, {1, 0}, {2, 0xA1}}, "two blanks give an empty token"},
        {"0000: 1ff 0x1f &H1F", {{1, 31}, {2, 31}}, "511 is no byte; prefixes read"},
        {"0000: 100 -1 FF", {{1, 0}, {2, 255}}, "256 is no byte; a sign reads as 0"},
        {"0000: 1", {{0, 1}}, "truncated token"},
        {"0000: 01\t02 03", {{0, 1}, {1, 3}}, "a tab ends the digits of its token"},
        {"0000: 7\xff 8", {{0, 7}, {1, 8}}, "a byte above 127 ends the digits"},
        {"0000:  ", {{0, 0}, {1, 0}}, "two empty tokens"},
        {"00f0: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f", f0,
         "offset 00f0: bytes 240 to 255"},
        {"0000: " + tokens16 + " 11", all16, "a 17th token is passed over"},
        {"001f8: " + tokens16, tail9, "bytes 504 to 512, the rest of the line dropped"},
        {"00:10: 05", {{16, 5}}, "every ':' of the offset removed"},
        {"0010 05", {{16, 5}}, "offset without ':'"},
        {"0010:01 02", {}, "offset token 001001 lies outside the buffer"},
        {"00zz: 05", {{0, 5}}, "offset read up to its first non-digit"},
        {"0100: 01 02", {}, "offset 0100 does not start with 00"},
        {"0200: 01", {}, "not a dump line"},
        {"0000:", {}, "no byte tokens"},
        {"00", {}, "no byte tokens"},
        {" 0000: 01", {}, "a leading blank: not a dump line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.line + "\": " + c.source);
        const Outcome got = ReadEveryWay(c.line + "\n");
        EXPECT_EQ(BufferDifference(got.state.FrameBuffer, MarkedWith(c.writes)), "");
        EXPECT_EQ(got.state.PduLength, 7);
        EXPECT_EQ(got.state.RxTimeLine, "old\r");
        EXPECT_TRUE(got.frames.empty());
    }
}

// A dump line as the receiving chain prints it is stored at once; any other line goes through
// the token rules. A tab after the last token sends the same tokens through those rules and
// changes no byte, so both lines must store the same bytes: a line taken at once only when its
// tokens are sixteen two-digit hex tokens, or fewer ending the line (a frame's last line).
// Every byte value is tried at every place of the tokens, with CR LF and with LF alone, with
// sixteen tokens and with fewer; a line is read after a full one and before one more, so the
// bytes it stores and those it leaves are both seen.
TEST_F(CaptureLogReaderTest, DumpLineTakenAtOnceStoresWhatTheTokenRulesStore) {
    const std::string tokens = "01 23 45 67 89 ab cd ef AB CD EF 9f a0 0A fF 10";
    const std::string before = "0020: 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 00\n";
    const std::string after = "0030: 5a\n";
    CaptureLogReader reader;  // one reader for every line: its buffers are made once
    auto storedBy = [&reader](const std::string& text) {
        reader.State() = ReaderState{};
        reader.State().FrameBuffer.fill(0xEE);
        Recorder recorder;
        reader.ReadText(text, recorder);
        return std::make_pair(reader.State().FrameBuffer, reader.State().Written);
    };
    for (const std::size_t count : {16, 15, 12, 2, 1}) {
        const std::string shown = tokens.substr(0, 3 * count - 1);
        for (const char* end : {"\r\n", "\n"}) {
            for (std::size_t at = 0; at < shown.size(); ++at) {
                for (int value = 0; value < 256; ++value) {
                    if (value == '\n' || value == '\r') {
                        continue;
                    }
                    std::string changed = shown;
                    changed[at] = static_cast<char>(value);
                    const std::string line = "0020: " + changed;
                    const auto atOnce = storedBy(before + line + end + after);
                    const auto byRules = storedBy(before + line + "\t" + end + after);
                    ASSERT_EQ(BufferDifference(atOnce.first, byRules.first), "")
                        << count << " tokens, byte " << value << " at " << at
                        << (end[0] == '\r' ? " (CR LF)" : " (LF)");
                    ASSERT_TRUE(atOnce.second == byRules.second)
                        << count << " tokens, byte " << value << " at " << at;
                }
            }
        }
    }
    // The unchanged line stores its sixteen bytes at 32.
    const FrameBytes stored = storedBy("0020: " + tokens + "\r\n").first;
    const std::uint8_t expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                       0xAB, 0xCD, 0xEF, 0x9F, 0xA0, 0x0A, 0xFF, 0x10};
    for (std::size_t j = 0; j < 16; ++j) {
        EXPECT_EQ(stored[32 + j], expected[j]) << j;
    }
}

// Where the processor shuffles bytes, a dump line is taken with shuffles, else with the plain
// vector code: both must accept the same tokens and give the same bytes, for every byte value
// at every place of the tokens.
TEST_F(CaptureLogReaderTest, BothWaysOfTakingADumpLineAgree) {
#if defined(ORVANTA_LINE_SEARCH_SSE2)
    if (!detail::kCpuShuffles) {
        GTEST_SKIP() << "this processor has only the plain way";
    }
    const std::string tokens = "01 23 45 67 89 ab cd ef AB CD EF 9f a0 0A fF 10\n";
    for (std::size_t at = 0; at < tokens.size() - 1; ++at) {
        for (int value = 0; value < 256; ++value) {
            std::string changed = tokens;
            changed[at] = static_cast<char>(value);
            std::uint8_t shuffled[16] = {};
            std::uint8_t wide[16] = {};
            const bool byShuffles = detail::ParsePairsShuffled(changed.data(), shuffled);
            const bool byWide = detail::ParsePairsWide(changed.data(), [&wide] { return wide; });
            ASSERT_EQ(byShuffles, byWide) << "byte " << value << " at " << at;
            EXPECT_EQ(std::memcmp(shuffled, wide, sizeof wide), 0)
                << "byte " << value << " at " << at;
            EXPECT_EQ(byShuffles,
                      value == ' ' ? at % 3 == 2 : std::isxdigit(value) != 0 && at % 3 != 2)
                << "byte " << value << " at " << at;
        }
    }
#else
    GTEST_SKIP() << "one way only on this processor";
#endif
}

TEST_F(CaptureLogReaderTest, ClosingLinesTable) {
    struct Case {
        std::string text;
        std::size_t frames;
        const char* source;
    };
    const std::vector<Case> cases = {
        {std::string(32, '*') + "\n", 0, "32 asterisks close nothing"},
        {kRun33 + "\n", 1, "33 asterisks close the frame"},
        {kClose40 + "\n", 1, "40 asterisks close the frame"},
        {kClose40, 1, "the last line without LF is tested too"},
        {kRun33 + "\r\n", 1, "closing line ending in CR LF"},
        {kClose40 + "\r\n", 1, "40 asterisks ending in CR LF"},
        {kClose40 + "*\n", 1, "41 asterisks"},
        {kClose40 + "x\n", 1, "40 asterisks and more on the line"},
        {std::string(39, '*') + "x\n", 1, "39 asterisks and a letter"},
        {kClose40 + "\r\r\n", 1, "40 asterisks and two CRs"},
        {"end of frame " + kRun33 + " here\n", 1, "the run anywhere in the line"},
        {std::string(20, '*') + " " + std::string(20, '*') + "\n", 0, "run broken by a blank"},
        {std::string(32, '*') + "\n*\n", 0, "run broken by a line feed"},
        {std::string(16, '*') + "x" + std::string(16, '*') + "\n", 0, "run broken"},
        {kClose40 + "\n" + kClose40 + "\n", 1, "a second closing line without a dump line"},
        {kClose40 + "\n0000:\n" + kClose40 + "\n", 2, "a dump line between closing lines"},
        {"\n\n   \n" + kClose40 + "\n\n", 1, "empty lines and lines of blanks match nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome got = ReadEveryWay(c.text);
        ASSERT_EQ(got.frames.size(), c.frames);
        for (const SeenFrame& frame : got.frames) {
            EXPECT_EQ(frame.pduLength, 7);
            EXPECT_EQ(frame.rxTimeLine, "old\r");
            EXPECT_EQ(frame.hexText, Repeat("EE ", 7));
        }
    }
}

TEST_F(CaptureLogReaderTest, FrameHexTextCoversZeroToPduLengthBytes) {
    struct Case {
        std::string lengthLine;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"pdu_length = 4", "1A A8 FF 00 "},
        {"pdu_length = 1", "1A "},
        {"pdu_length = 0", ""},
        {"pdu_length = -3", ""},
        {"pdu_length = 512", "1A A8 FF 00 " + Repeat("EE ", 508)},
        {"pdu_length = 513", "1A A8 FF 00 " + Repeat("EE ", 509)},
        {"pdu_length = 600", "1A A8 FF 00 " + Repeat("EE ", 509)},
        {"pdu_length = 32767", "1A A8 FF 00 " + Repeat("EE ", 509)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lengthLine);
        const Outcome got = ReadEveryWay(c.lengthLine + "\n0000: 1a a8 ff 00\n" + kClose40 + "\n");
        ASSERT_EQ(got.frames.size(), 1U);
        EXPECT_EQ(got.frames[0].hexText, c.expected);
        EXPECT_EQ(BufferDifference(got.frames[0].buffer,
                                   MarkedWith({{0, 0x1A}, {1, 0xA8}, {2, 0xFF}, {3, 0}})),
                  "");
    }
    // The free function appends to what the caller already has.
    FrameBytes bytes{};
    bytes[0] = 0xAB;
    std::string line = "2 | ";
    AppendFrameHexText(line, bytes, 2);
    EXPECT_EQ(line, "2 | AB 00 ");
}

TEST_F(CaptureLogReaderTest, TestsRunInTheirFixedOrderOnOneLine) {
    // A line that is both a length line and a closing line closes with its own length.
    Outcome got = ReadEveryWay("pdu_length = 5 " + kRun33 + "\n");
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].pduLength, 5);

    // A dump line with 33 asterisks stores its bytes first, then closes; the asterisk token
    // itself reads as 0.
    got = ReadEveryWay("0000: 11 22 " + kRun33 + "\n");
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].hexText, "11 22 00 EE EE EE EE ");

    // A timestamp line with the keyword: its character 14 is ':', so the length becomes 0.
    got = ReadEveryWay("2017-07-27 21:14:48 pdu_length = 80\r\n" + kClose40 + "\n");
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].pduLength, 0);
    EXPECT_EQ(got.frames[0].rxTimeLine, "2017-07-27 21:14:48 pdu_length = 80\r");
    EXPECT_EQ(got.frames[0].hexText, "");

    // A second closing line without a dump line since the first hands nothing on.
    got = ReadEveryWay("pdu_length = 2\n0000: 01 02\n" + kClose40 + "\n" + kClose40 + "\n");
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].pduLength, 2);
    EXPECT_EQ(got.frames[0].hexText, "01 02 ");
}

TEST_F(CaptureLogReaderTest, OnlyClosingLinesAfterADumpLineHandOnAFrame) {
    // The debug prints of a receiving chain around its frame blocks: other banners of 33 or
    // more asterisks, status messages. Each block hands on one frame.
    const std::string text =
        "******* MESSAGE DEBUG PRINT ********\n"
        "(status . up)\n" +
        std::string(36, '*') +
        "\n"
        "2026-12-13 01:00:00.000\n"
        "***** VERBOSE PDU DEBUG PRINT ******\n"
        "()\n"
        "pdu length =          2 bytes\n"
        "pdu vector contents = \n"
        "0000: 0a 0b \n" +
        std::string(36, '*') + "\n" + kRun33 + "\n" + kClose40 + "\n";
    ReaderState fresh;
    const Outcome got = ReadEveryWay(text, fresh);
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].pduLength, 2);
    EXPECT_EQ(got.frames[0].hexText, "0A 0B ");
    EXPECT_EQ(got.frames[0].rxTimeLine, "2026-12-13 01:00:00.000");
    EXPECT_FALSE(got.state.DumpSinceFrame);

    // A block cut across two files still closes: the dump line of the first file counts.
    CaptureLogReader reader;
    Recorder recorder;
    ASSERT_TRUE(
        reader.ReadCaptureLog(dir_.Write("a.log", "pdu_length = 1\n0000: 42\n"), recorder).ok);
    ASSERT_TRUE(
        reader.ReadCaptureLog(dir_.Write("b.log", kClose40 + "\n" + kClose40 + "\n"), recorder).ok);
    ASSERT_EQ(recorder.frames.size(), 1U);
    EXPECT_EQ(recorder.frames[0].hexText, "42 ");
}

TEST_F(CaptureLogReaderTest, FrameIsCompleteWhenDumpLinesWroteEveryByteSinceTheLastFrame) {
    struct Case {
        std::string text;
        std::vector<bool> complete;
        const char* source;
    };
    const std::string full4 = "pdu_length = 4\n0000: 01 02 03 04\n" + kClose40 + "\n";
    const std::vector<Case> cases = {
        {full4, {true}, "every byte written"},
        {full4 + "0000: 05 06\n" + kClose40 + "\n", {true, false}, "bytes 2 and 3 are stale"},
        {full4 + "0002: 07 08\n0000: 05 06\n" + kClose40 + "\n",
         {true, true},
         "written in any order"},
        {"pdu_length = 0\n0000:\n" + kClose40 + "\n", {true}, "no bytes to write"},
        {"pdu_length = 18\n0000: " + Repeat("aa ", 16) + "\n0010: bb\n" + kClose40 + "\n",
         {false},
         "byte 17 missing"},
        {"pdu_length = 4\n0000: 01 1ff 03 04\n" + kClose40 + "\n",
         {false},
         "a token that is not a byte writes nothing"},
        {"pdu_length = 600\n0000: 01\n" + kClose40 + "\n", {false}, "longer than the buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ReaderState fresh;
        const Outcome got = ReadEveryWay(c.text, fresh);
        ASSERT_EQ(got.frames.size(), c.complete.size());
        for (std::size_t i = 0; i < c.complete.size(); ++i) {
            EXPECT_EQ(got.frames[i].complete, c.complete[i]) << "frame " << i;
        }
    }
}

TEST_F(CaptureLogReaderTest, DebugTextIsLengthAndLastLineNumber) {
    // Exactly 1234 bytes with 40 line feeds: 40 lines of filler, each ending in LF.
    std::string file1234;
    for (int i = 0; i < 40; ++i) {
        const std::size_t room = 1234 - file1234.size() - static_cast<std::size_t>(40 - i);
        const std::size_t width = i == 39 ? room : std::min<std::size_t>(room, 30);
        file1234 += std::string(width, 'a' + static_cast<char>(i % 26)) + "\n";
    }
    ASSERT_EQ(file1234.size(), 1234U);

    struct Case {
        std::string text;
        std::string expected;
        const char* source;
    };
    const std::vector<Case> cases = {
        {"", "0 | -1", "an empty text has no lines"},
        {"\n", "1 | 1", "one LF gives lines 0 and 1"},
        {"a", "1 | 0", "no LF: line 0 only"},
        {"a\nb", "3 | 1", "a last line without LF"},
        {"a\r\nb\r\n", "6 | 2", "CR counts as a character, not a line end"},
        {"a\rb\r", "4 | 0", "CR without LF ends no line"},
        {std::string(5000, 'x') + "\n", "5001 | 1", "a line longer than the kept prefix"},
        {file1234, "1234 | 40", "1234 bytes with 40 line feeds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome got = ReadEveryWay(c.text);
        EXPECT_EQ(got.debugText, c.expected);
        EXPECT_TRUE(got.frames.empty());
        EXPECT_EQ(got.state.PduLength, 7);
        EXPECT_EQ(got.state.RxTimeLine, "old\r");
    }
    // The file read reports the same figures.
    CaptureLogReader reader;
    Recorder recorder;
    const ReadResult result = reader.ReadCaptureLog(dir_.Write("f.log", file1234), recorder);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.bytes, 1234U);
    EXPECT_EQ(result.lastLine, 40);
    const ReadResult empty = reader.ReadCaptureLog(dir_.Write("e.log", ""), recorder);
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_EQ(empty.lastLine, -1);
    EXPECT_EQ(empty.debugText, "0 | -1");
}

TEST_F(CaptureLogReaderTest, BadInputBytes) {
    // NUL bytes inside lines and as lines of their own.
    Outcome got = ReadEveryWay("\0\0\0\n0000: 01 02\0 03\n\0pdu_length = 80\n\0"s + kRun33 + "\n");
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].pduLength, 80);
    EXPECT_EQ(got.frames[0].hexText.substr(0, 12), "01 02 03 EE ");

    // Bytes above 127 are single characters: character 14 is still counted in bytes.
    const std::string high = "\xc3\xa9\xff\x80\xfe\x90\xa0\xb0\xc0\xd0\xe0\xf0\xf1";
    got = ReadEveryWay(high + " 42 pdu_length\n0000: \xff\xfe 05\n\xff" + kRun33 + "\xff\n");
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].pduLength, 42);
    EXPECT_EQ(got.frames[0].hexText.substr(0, 9), "00 05 EE ");

    // A CR without LF does not end a line: this is one line holding a keyword and a run.
    const std::string crOnly = "pdu_length = 80\r0000: 01\r" + kRun33 + "\r2017-07-27 21:14:48\r";
    got = ReadEveryWay(crOnly);
    EXPECT_EQ(got.debugText, std::to_string(crOnly.size()) + " | 0");
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].pduLength, 80);
    EXPECT_EQ(got.frames[0].rxTimeLine, "old\r");
    EXPECT_EQ(BufferDifference(got.state.FrameBuffer, Marked().FrameBuffer), "");
}

TEST_F(CaptureLogReaderTest, TenMegabyteLineFindsKeywordAndRunAnywhere) {
    // One line without LF: a dump line's beginning, then the keyword and the asterisk run
    // millions of characters beyond the kept prefix.
    std::string line = "0000: 42 43 44 ";
    line.append(5'000'000, 'x');
    line.append("pdu_length");
    line.append(3'000'000, 'y');
    line.append(kRun33);
    line.append(2'000'000, 'z');
    const Outcome got = ReadEveryWay(line, Marked(), {0, 7, 64, 4099}, {4099, 1 << 20});
    EXPECT_EQ(got.debugText, std::to_string(line.size()) + " | 0");
    ASSERT_EQ(got.frames.size(), 1U);
    // The number comes from character 14 ("4" of "44"); the dump tokens come from the prefix,
    // so the long token of x's reads as 0 and no further token exists.
    EXPECT_EQ(got.frames[0].pduLength, 4);
    EXPECT_EQ(got.frames[0].hexText, "42 43 44 00 ");
    EXPECT_EQ(BufferDifference(got.state.FrameBuffer,
                               MarkedWith({{0, 0x42}, {1, 0x43}, {2, 0x44}, {3, 0}})),
              "");

    // The same line with an LF, followed by a normal block: the long line does not disturb
    // the lines after it.
    const Outcome after = ReadEveryWay(line + "\npdu_length = 2\n0000: 0a 0b\n" + kClose40 + "\n",
                                       Marked(), {0, 7, 4099}, {4099, 1 << 20});
    ASSERT_EQ(after.frames.size(), 2U);
    EXPECT_EQ(after.frames[1].hexText, "0A 0B ");
}

TEST_F(CaptureLogReaderTest, LongTimestampLineKeepsItsPrefix) {
    const std::string line = "2017-07-27 21:14:48 " + std::string(10000, 'r') + "\r";
    const Outcome got = ReadEveryWay(line + "\n" + kClose40 + "\n");
    ASSERT_EQ(got.frames.size(), 1U);
    EXPECT_EQ(got.frames[0].rxTimeLine, line.substr(0, CaptureLogReader::kLinePrefixLimit));
}

TEST_F(CaptureLogReaderTest, KeywordAndRunSplitAtEveryPlace) {
    // Lines long enough for every chunk size's long-line path, with the keyword or the run
    // starting at every offset, so that chunk boundaries cut them at every place.
    for (std::size_t k = 0; k < 70; ++k) {
        SCOPED_TRACE("offset " + std::to_string(k));
        Outcome got = ReadEveryWay("frame length: 9 " + std::string(k, 'x') + "pdu_length" +
                                   std::string(k % 13, 'y') + "\n");
        EXPECT_EQ(got.state.PduLength, 9);

        got =
            ReadEveryWay("text " + std::string(k, 'x') + kRun33 + std::string(k % 11, 'y') + "\n");
        EXPECT_EQ(got.frames.size(), 1U);

        got = ReadEveryWay("text " + std::string(k, 'x') + std::string(32, '*') + "y" +
                           std::string(32, '*') + "\n");
        EXPECT_TRUE(got.frames.empty());

        got = ReadEveryWay("text " + std::string(k, 'x') + "pdu_lengt" + "y" + "du_length\n");
        EXPECT_EQ(got.state.PduLength, 7);
    }
}

TEST_F(CaptureLogReaderTest, UnreadableFilesAreErrorsNamingPathAndReason) {
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::string missing = (dir_.Path() / "missing.log").string();
    const std::string inMissingDir = (dir_.Path() / "no-dir" / "x.log").string();
    const std::string directory = dir_.Path().string();
    const std::vector<Case> cases = {
        {missing, "No such file"},
        {inMissingDir, "No such file"},
        {directory, "directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CaptureLogReader reader;
        reader.State() = Marked();
        Recorder recorder;
        const ReadResult result = reader.ReadCaptureLog(c.path, recorder);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.cancelled);
        EXPECT_NE(result.error.find(c.path), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        EXPECT_EQ(result.debugText, "");
        EXPECT_TRUE(recorder.frames.empty());
        EXPECT_EQ(reader.State().PduLength, 7);
        EXPECT_EQ(reader.State().RxTimeLine, "old\r");
    }
}

TEST_F(CaptureLogReaderTest, FileWithoutReadPermissionIsAnError) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no read permission to take away";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root, which may read any file";
    }
    const std::string path = dir_.Write("locked.log", "pdu_length = 80\n" + kClose40 + "\n");
    fs::permissions(path, fs::perms::none);
    CaptureLogReader reader;
    Recorder recorder;
    const ReadResult result = reader.ReadCaptureLog(path, recorder);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("Permission denied"), std::string::npos) << result.error;
    EXPECT_TRUE(recorder.frames.empty());
    EXPECT_EQ(reader.State().PduLength, 0);
#endif
}

TEST_F(CaptureLogReaderTest, ReadErrorAfterOpeningIsAnError) {
    // The process's own memory file opens, but reading at address 0 fails.
    const std::string path = "/proc/self/mem";
    if (!fs::exists(path)) {
        GTEST_SKIP() << "no " << path << " on this system";
    }
    CaptureLogReader reader;
    Recorder recorder;
    const ReadResult result = reader.ReadCaptureLog(path, recorder);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("read error"), std::string::npos) << result.error;
    EXPECT_TRUE(recorder.frames.empty());
}

TEST_F(CaptureLogReaderTest, ProgressAndCancel) {
    const std::string firstBlock = "pdu_length = 1\n0000: 01\n" + kRun33 + "\n";  // 58 bytes
    ASSERT_LT(firstBlock.size(), 64U);
    const std::string text =
        firstBlock + Repeat("filler line\n", 100) + "0000: 02\n" + kClose40 + "\n";
    const std::string path = dir_.Write("progress.log", text);

    // Progress after every chunk, growing up to the file's size.
    {
        CaptureLogReader reader;
        Recorder recorder;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        ReadOptions options;
        options.chunkSize = 64;
        options.progress = [&](std::uint64_t done, std::uint64_t total) {
            calls.emplace_back(done, total);
        };
        const ReadResult result = reader.ReadCaptureLog(path, recorder, options);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(recorder.frames.size(), 2U);
        ASSERT_GE(calls.size(), text.size() / 64);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].second, text.size());
            if (i > 0) {
                EXPECT_GT(calls[i].first, calls[i - 1].first);
            }
        }
        EXPECT_EQ(calls.back().first, text.size());
    }
    // Cancelled before the start: nothing read, no frame.
    {
        CaptureLogReader reader;
        Recorder recorder;
        std::atomic<bool> cancel{true};
        ReadOptions options;
        options.cancel = &cancel;
        const ReadResult result = reader.ReadCaptureLog(path, recorder, options);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
        EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
        EXPECT_TRUE(recorder.frames.empty());
        EXPECT_EQ(reader.State().PduLength, 0);
    }
    // Cancelled during the first chunk: reading stops after it.
    {
        CaptureLogReader reader;
        Recorder recorder;
        std::atomic<bool> cancel{false};
        ReadOptions options;
        options.chunkSize = 64;
        options.cancel = &cancel;
        options.progress = [&](std::uint64_t, std::uint64_t) { cancel = true; };
        const ReadResult result = reader.ReadCaptureLog(path, recorder, options);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(recorder.frames.size(), 1U);
        EXPECT_EQ(reader.State().PduLength, 1);
        EXPECT_LT(result.bytes, text.size());
    }
}

// The line tests look at no character at or past the end of the bytes they are given (a
// mapped window ends where its last line does): each is run at every place of a text held in
// a buffer of its exact size, its end too, and the sanitizer build reports any look past it.
TEST_F(CaptureLogReaderTest, LineTestsLookAtNothingPastTheirEnd) {
    const std::string text = "0020: 01 02 03\r\n" + kClose40 + "\npdu_length = 5\n" +
                             "0000: 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10\n" +
                             "0010: 11 12\n" + kClose40 + "\n";
    const auto bytes = std::make_unique<char[]>(text.size());
    std::memcpy(bytes.get(), text.data(), text.size());
    const char* const end = bytes.get() + text.size();
    ReaderState state;
    std::size_t lineEnds = 0;
    for (const char* p = bytes.get(); p <= end; ++p) {
        unsigned marks = 0;
        EXPECT_LE(FindLineEnd(p, end, marks), end);
        for (const char* lf : {CommonClosingLineEnd(p, end), StoreCommonDumpLine(state, p, end),
                               StoreShortDumpLine(state, p, end)}) {
            if (lf != nullptr) {
                ++lineEnds;
                EXPECT_TRUE(lf < end && *lf == '\n');
            }
        }
    }
    // The closing lines and the full dump line are taken at once everywhere; the short dump
    // lines only where the processor shuffles bytes and the bytes after them hold a full line.
    EXPECT_GE(lineEnds, 3U);
}

// A log cut shorter while it is read (a rotation that truncates it in place) ends the read
// where the file now ends, mapped or not, one thread or several: never a fault on the pages
// that went.
TEST_F(CaptureLogReaderTest, LogCutShorterWhileReadEndsWhereItEndsNow) {
    const std::string firstBlock = "pdu_length = 1\n0000: 01\n" + kRun33 + "\n";
    const std::string text =
        firstBlock + Repeat("filler line\n", 4000) + "0000: 02\n" + kClose40 + "\n";
    struct Case {
        const char* name;
        unsigned threads;
        std::size_t mapSize;
        std::size_t splitSize;
    };
    for (const Case& c : {Case{"mapped windows", 1, 64, 0}, Case{"pieces", 2, 0, 4096}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Write("rotated.log", text);
        CaptureLogReader reader;
        Recorder recorder;
        ReadOptions options;
        options.threads = c.threads;
        options.mapSize = c.mapSize;
        options.splitSize = c.splitSize;
        bool cut = false;
        options.progress = [&](std::uint64_t, std::uint64_t) {
            if (!cut) {
                cut = true;
                std::filesystem::resize_file(path, firstBlock.size());
            }
        };
        const ReadResult result = reader.ReadCaptureLog(path, recorder, options);
        EXPECT_TRUE(cut);
        EXPECT_LT(result.bytes, text.size());
        ASSERT_GE(recorder.frames.size(), 1U);
        EXPECT_LE(recorder.frames.size(), 1U) << "the second frame was cut off";
    }
}

}  // namespace
}  // namespace orvanta
