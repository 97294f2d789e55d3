// orvanta1_samplegen: writes realistic capture logs, as the receiving chain prints them, for
// the samples, the tests and the benchmarks, or the same passes as a KISS file, as hex frame
// lines or as a telemetry export of the SatNOGS DB. The same options and seed give the same
// bytes.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "core/receive_time.h"
#include "core/version.h"
#include "sources/hex_lines/hex_line.h"
#include "sources/kiss/kiss_decoder.h"
#include "tools/samplegen/pass_simulation.h"

namespace {

using orvanta::samplegen::CivilFromEpoch;
using orvanta::samplegen::CivilTime;
using orvanta::samplegen::PassSimulation;

// Printed in full after every error message by Usage, and on its own to standard output for
// --help.
constexpr std::string_view kUsage =
    "Usage: orvanta1_samplegen [OPTION]...\n"
    "Writes a simulated capture log of Orvanta-1 passes (CR LF line ends).\n"
    "\n"
    "  --mode MODE     beacon (default), adcs (ADCS and orbit frames), mixed (every kind),\n"
    "                  noise (receiver lines only, no frame)\n"
    "  --frames N      number of frame blocks (noise: groups of lines); default 300\n"
    "  --size BYTES    write blocks until the file holds at least BYTES bytes\n"
    "                  (overrides --frames)\n"
    "  --seed S        random seed; default 1\n"
    "  --start TIME    reception time of the first frame, \"YYYY-MM-DD HH:MM:SS\"\n"
    "                  (default 2017-07-27 21:10:00; any date of the years 0000 to 9999;\n"
    "                  the decoders take a line for a receive time only in 2000 to 2099)\n"
    "  --upper         upper-case hexadecimal in the dump lines\n"
    "  --format FORMAT log (default), kiss (a timestamp frame before every frame, as a\n"
    "                  KISS file sink writes them), hex (one line \"TIME|HEX\" per\n"
    "                  frame) or satnogs (a telemetry export of the SatNOGS DB:\n"
    "                  \"YYYY-MM-DD HH:MM:SS|HEX\" per frame, whole seconds): the\n"
    "                  same frames and receive times in each\n"
    "  --output PATH   file to write; default standard output\n"
    "  --help          show this help\n"
    "  --version       show the version\n";

// Picks which frame kinds WriteLog builds at each step; Noise builds none but still moves the
// clock on and counts each step as a block.
enum class Mode { Beacon, Adcs, Mixed, Noise };
// With Log the capture log goes to the file; with any other format the log text is still built but
// dropped, and the file gets the frames in that format instead.
enum class Format { Log, Kiss, Hex, Satnogs };

struct Options {
    Mode mode = Mode::Beacon;
    std::uint64_t frames = 300;
    // Zero means no size limit; any other value makes the loop in WriteLog compare bytes written
    // instead of counting blocks.
    std::uint64_t size = 0;
    std::uint64_t seed = 1;
    std::int64_t start = orvanta::samplegen::EpochSeconds(2017, 7, 27, 21, 10, 0);
    bool upper = false;
    Format format = Format::Log;
    std::string output;
};

// Collects the text and hands it to the file in large pieces.
class LogWriter {
  public:
    // Without a file (another format's run), the text is made and dropped, so that the
    // simulation takes the same random numbers whatever the format.
    explicit LogWriter(std::FILE* file) : file_(file) {
        // Room for the flush threshold plus a few KiB, because EndLine only flushes after the text
        // has already passed kFlushAt.
        if (file_ != nullptr) {
            text_.reserve(kFlushAt + 4096);
        }
    }
    // A failed write in this last Flush would set failed_ on an object that is going away, so main
    // calls Flush and reads Failed() before the scope ends.
    ~LogWriter() { Flush(); }
    // Copying is deleted because two copies holding the same text would each write it to the file
    // when destroyed.
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void Append(std::string_view s) { text_.append(s); }
    // Writes fixed notation with `decimals` digits after the point, e.g. Number(12.345, 1) gives
    // "12.3"; if to_chars reports an error, end is replaced by buffer and nothing is appended.
    void Number(double value, int decimals) {
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                             std::chars_format::fixed, decimals);
        text_.append(buffer, ec == std::errc{} ? end : buffer);
    }
    // Pads with leading zeros up to width, e.g. Integer(7, 2) gives "07"; a value already as long
    // as width or longer, such as Integer(2017, 4), is written unpadded.
    void Integer(std::int64_t value, int width = 0) {
        char buffer[32];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        const auto length = static_cast<int>(end - buffer);
        for (int i = length; i < width; ++i) {
            text_.push_back('0');
        }
        text_.append(buffer, end);
    }
    // The flush check runs only here, so text added by Append without a line end stays buffered
    // until the next EndLine or an explicit Flush.
    void EndLine() {
        text_.append("\r\n");
        if (text_.size() >= kFlushAt) {
            Flush();
        }
    }
    // A writer without a file discards its text here; this is how the dropping writers in
    // FrameBlock and WriteLog work.
    void Flush() {
        if (file_ == nullptr) {
            text_.clear();
            return;
        }
        // A short write only sets failed_; written_ still grows by the whole text, so Size keeps
        // rising and a --size run still ends.
        if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) {
            failed_ = true;
        }
        written_ += text_.size();
        text_.clear();
    }
    // Counts flushed bytes plus pending text, so a --size check sees bytes that have not reached
    // the file yet.
    std::uint64_t Size() const { return written_ + text_.size(); }
    // FrameBlock reads its timestamp back through this view, which stays valid only until the next
    // Append or Flush.
    std::string_view Text() const { return text_; }
    bool Failed() const { return failed_; }

  private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    std::FILE* file_;
    std::string text_;
    std::uint64_t written_ = 0;
    bool failed_ = false;
};

// Writes "YYYY-MM-DD HH:MM:SS.mmm" with every field zero-padded, e.g. the default start gives
// "2017-07-27 21:10:00.000".
void Timestamp(LogWriter& out, double epoch) {
    const CivilTime c = CivilFromEpoch(epoch);
    out.Integer(c.year, 4);
    out.Append("-");
    out.Integer(c.month, 2);
    out.Append("-");
    out.Integer(c.day, 2);
    out.Append(" ");
    out.Integer(c.hour, 2);
    out.Append(":");
    out.Integer(c.minute, 2);
    out.Append(":");
    out.Integer(c.second, 2);
    out.Append(".");
    out.Integer(c.millisecond, 3);
}

// The frame in the run's format: its block of the capture log, or (the block's text dropped)
// its KISS frames or hex line with the time the block's timestamp line gives.
void FrameBlock(LogWriter& log, LogWriter& other, Format format, PassSimulation& sim,
                const std::vector<std::uint8_t>& frame, bool upper) {
    LogWriter& out = log;
    if (format != Format::Log) {
        // The timestamp is written as text and parsed back, so every other format carries exactly
        // the millisecond time that the log block's timestamp line shows.
        LogWriter stamp(nullptr);
        Timestamp(stamp, sim.Now());
        const std::optional<orvanta::ReceiveTime> time = orvanta::ParseReceiveTime(stamp.Text());
        if (format == Format::Kiss) {
            // ReceiveTime holds nanoseconds; dividing by 1'000'000 gives the milliseconds passed
            // to KissTimedFrame.
            other.Append(orvanta::KissTimedFrame(time->Nanoseconds() / 1'000'000, frame.data(),
                                                 frame.size()));
        } else if (format == Format::Satnogs) {
            // The DB's export: the time to the second, "|", the frame in upper-case hex.
            other.Append(orvanta::ReceiveTimeLine(
                orvanta::ReceiveTimeAt(time->Nanoseconds() / 1'000'000'000 * 1'000'000'000, 0)));
            other.Append("|");
            // The export always uses upper-case hex, whatever --upper says.
            for (const std::uint8_t byte : frame) {
                const char digits[] = {"0123456789ABCDEF"[byte >> 4U],
                                       "0123456789ABCDEF"[byte & 15U]};
                other.Append({digits, sizeof digits});
            }
            other.EndLine();
        } else {
            other.Append(orvanta::HexLineText(time, frame.data(), frame.size()));
            other.EndLine();
        }
    }
    // The log block is built in every format, into a dropping writer when the format is not Log,
    // so the Gauss draw for the SNR below happens in every run and the random sequence does not
    // depend on the format.
    Timestamp(out, sim.Now());
    out.Append(" deframer: pdu received, crc ok, snr ");
    // The simulated SNR plus Gaussian jitter with a 0.6 dB sigma, printed with one decimal.
    out.Number(sim.SnrDb() + sim.Rng().Gauss(0.6), 1);
    out.Append(" dB");
    out.EndLine();
    out.Append("pdu_length = ");
    out.Integer(static_cast<std::int64_t>(frame.size()));
    out.EndLine();
    out.Append("contents =");
    out.EndLine();
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Rows of 16 bytes, each led by a four-digit hex offset and a colon; a 40-byte frame gives
    // rows 0000, 0010 and 0020, and the last row holds 8 bytes.
    for (std::size_t offset = 0; offset < frame.size(); offset += 16) {
        const char head[] = {digits[(offset >> 12U) & 15U], digits[(offset >> 8U) & 15U],
                             digits[(offset >> 4U) & 15U], digits[offset & 15U], ':'};
        out.Append({head, sizeof head});
        for (std::size_t i = offset; i < frame.size() && i < offset + 16; ++i) {
            const char byte[] = {' ', digits[frame[i] >> 4U], digits[frame[i] & 15U]};
            out.Append({byte, sizeof byte});
        }
        out.EndLine();
    }
    // A row of 40 asterisks closes each block.
    out.Append(std::string(40, '*'));
    out.EndLine();
}

// Lines the receiving chain prints between frames.
void NoiseLines(LogWriter& out, PassSimulation& sim) {
    auto& rng = sim.Rng();
    // Zero to three lines go before each frame, and the draws come in a fixed order, so the same
    // seed gives the same lines.
    const int count = rng.Int(0, 3);
    for (int i = 0; i < count; ++i) {
        switch (rng.Int(0, 6)) {
            case 0:
                // Timestamped lines are dated 1.6 s (carrier) or 1.5 s (doppler) before the frame,
                // plus 0.1 s per line index; at the latest index 2 they lie 1.4 s or 1.3 s before
                // the frame's time.
                Timestamp(out, sim.Now() - 1.6 + i * 0.1);
                out.Append(" demod: carrier lock, freq offset ");
                out.Integer(rng.Int(-900, 900));
                out.Append(" Hz");
                break;
            case 1:
                Timestamp(out, sim.Now() - 1.5 + i * 0.1);
                out.Append(" doppler: correction ");
                out.Number(rng.Uniform(-9.5, 9.5), 3);
                out.Append(" kHz");
                break;
            case 2:
                out.Append("agc: gain ");
                out.Integer(rng.Int(28, 46));
                out.Append(" dB");
                break;
            case 3:
                out.Append("deframer: sync word found, ");
                out.Integer(rng.Int(0, 3));
                out.Append(" bit errors");
                break;
            case 4:
                out.Append("deframer: crc error, pdu dropped");
                break;
            case 5:
                out.Append("rotator: az ");
                out.Number(rng.Uniform(0, 360), 1);
                out.Append(" el ");
                out.Number(rng.Uniform(0, 80), 1);
                break;
            default:
                break;  // an empty line
        }
        out.EndLine();
    }
}

// from_chars for an unsigned type takes no sign and reports overflow, and the end check rejects
// trailing text, so "12x", "-3" and "" all fail.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

// The Gregorian leap rule: 2000 has a 29-day February, 1900 does not; month must already be 1 to
// 12.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ParseStart(std::string_view text, std::int64_t& epoch) {
    // YYYY-MM-DD HH:MM:SS
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return false;
    }
    int parts[6];
    const std::size_t at[6] = {0, 5, 8, 11, 14, 17};
    const std::size_t width[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        const char* begin = text.data() + at[i];
        // The fixed length and separator checks mean each field has exactly its width, so
        // "2017-7-27 ..." fails on length; from_chars for int accepts a leading '-', which the
        // parts[i] < 0 test rejects.
        const auto [end, ec] = std::from_chars(begin, begin + width[i], parts[i]);
        if (ec != std::errc{} || end != begin + width[i] || parts[i] < 0) {
            return false;
        }
    }
    // The month range tests come first in the || chain, so DaysInMonth is reached only with a
    // month from 1 to 12 and its table index stays in range.
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
        parts[2] > DaysInMonth(parts[0], parts[1]) || parts[3] > 23 || parts[4] > 59 ||
        parts[5] > 59) {
        return false;
    }
    epoch = orvanta::samplegen::EpochSeconds(parts[0], parts[1], parts[2], parts[3], parts[4],
                                             parts[5]);
    return true;
}

// Status 2 marks a usage error, apart from the 1 that main returns for file failures.
int Usage(std::string_view message) {
    std::fprintf(stderr, "orvanta1_samplegen: %.*s\n%.*s", static_cast<int>(message.size()),
                 message.data(), static_cast<int>(kUsage.size()), kUsage.data());
    return 2;
}

// Writes one pass after another until the frame count or the size is reached. `file` takes
// the capture log, or the frames in the other format while the log's text is dropped.
void WriteLog(LogWriter& file, PassSimulation& sim, const Options& options) {
    LogWriter dropped(nullptr);
    // In non-Log formats the log text goes to `dropped` and is discarded, while `file` receives
    // the frames in the chosen format.
    LogWriter& out = options.format == Format::Log ? file : dropped;
    std::uint64_t blocks = 0;
    std::uint64_t step = 0;
    // With --size the test compares bytes of the chosen format's output, otherwise blocks; it is
    // checked before each frame, so a run can end in the middle of a pass.
    const auto done = [&] {
        return options.size > 0 ? file.Size() >= options.size : blocks >= options.frames;
    };
    const auto block = [&](const std::vector<std::uint8_t>& frame) {
        FrameBlock(out, file, options.format, sim, frame, options.upper);
    };
    while (!done()) {
        // Each pass gets 140 to 200 frames; passStart lets NextPass receive the pass length as
        // measured on the simulated clock.
        const int framesInPass = sim.Rng().Int(140, 200);
        const double passStart = sim.Now();
        // step is never reset, so the ADCS and mixed patterns run on across pass boundaries.
        for (int i = 0; i < framesInPass && !done(); ++i, ++step) {
            // Progress runs from 0 up to just below 1 over the pass.
            sim.SetPassProgress(static_cast<double>(i) / framesInPass);
            NoiseLines(out, sim);
            switch (options.mode) {
                case Mode::Noise:
                    sim.Advance(2.0 + sim.Rng().Uniform(0, 1));
                    break;
                case Mode::Beacon:
                    block(sim.BeaconFrame());
                    // A lost frame now and then doubles the gap.
                    sim.Advance((sim.Rng().Chance(0.06) ? 10.0 : 5.0) + sim.Rng().Gauss(0.15));
                    break;
                case Mode::Adcs:
                    // Every sixth step (step % 6 == 5) sends an orbit frame; by operator
                    // precedence it is followed by exactly 1.0 s with no Gauss draw, while ADCS
                    // frames get 4 s plus jitter.
                    block(step % 6 == 5 ? sim.OrbitFrame() : sim.AdcsFrame());
                    sim.Advance(step % 6 == 5 ? 1.0 : 4.0 + sim.Rng().Gauss(0.1));
                    break;
                case Mode::Mixed: {
                    // A ten-step cycle: phases 0, 2, 6 and 8 send beacons, 4 an orbit frame, 1, 3,
                    // 5 and 7 ADCS frames, and 9 the unknown kind.
                    const std::uint64_t phase = step % 10;
                    block(phase == 9       ? sim.OtherFrame()
                          : phase == 4     ? sim.OrbitFrame()
                          : phase % 2 == 0 ? sim.BeaconFrame()
                                           : sim.AdcsFrame());
                    sim.Advance(2.5 + sim.Rng().Gauss(0.1));
                    break;
                }
            }
            ++blocks;
        }
        sim.NextPass(sim.Now() - passStart);
    }
    // A last group of receiver lines after the final block, so the log can end with lines that
    // belong to no frame.
    NoiseLines(out, sim);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The log's own CR LF line ends, not CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        const std::size_t equals = arg.find('=');
        // Only arguments starting with "--" are split at '=', giving "--seed=5" the name "--seed"
        // and the value "5".
        const bool inlineValue = arg.starts_with("--") && equals != std::string_view::npos;
        if (inlineValue) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        // Returns the inline value, or takes the next argument and moves i past it even if that
        // argument starts with "--", so "--seed --upper" fails as a non-number.
        const auto takeValue = [&]() -> bool {
            if (inlineValue) {
                return true;
            }
            if (i + 1 >= argc) {
                return false;
            }
            value = argv[++i];
            return true;
        };
        // --help and --version end the run at once with status 0; arguments after them are never
        // checked.
        if (arg == "--help") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(orvanta::VersionText("orvanta1_samplegen").c_str(), stdout);
            return 0;
        }
        if (arg == "--upper") {
            options.upper = true;
        } else if (arg == "--mode") {
            if (!takeValue()) {
                return Usage("--mode needs a value");
            }
            if (value == "beacon") {
                options.mode = Mode::Beacon;
            } else if (value == "adcs") {
                options.mode = Mode::Adcs;
            } else if (value == "mixed") {
                options.mode = Mode::Mixed;
            } else if (value == "noise") {
                options.mode = Mode::Noise;
            } else {
                return Usage("unknown mode: " + std::string(value));
            }
        } else if (arg == "--format") {
            if (!takeValue()) {
                return Usage("--format needs a value");
            }
            if (value == "log") {
                options.format = Format::Log;
            } else if (value == "kiss") {
                options.format = Format::Kiss;
            } else if (value == "hex") {
                options.format = Format::Hex;
            } else if (value == "satnogs") {
                options.format = Format::Satnogs;
            } else {
                return Usage("unknown format: " + std::string(value));
            }
        } else if (arg == "--frames" || arg == "--size" || arg == "--seed") {
            std::uint64_t number = 0;
            if (!takeValue() || !ParseNumber(value, number)) {
                return Usage(std::string(arg) + " needs a whole number");
            }
            (arg == "--frames" ? options.frames
             : arg == "--size" ? options.size
                               : options.seed) = number;
        } else if (arg == "--start") {
            if (!takeValue() || !ParseStart(value, options.start)) {
                return Usage("--start needs a time \"YYYY-MM-DD HH:MM:SS\"");
            }
        } else if (arg == "--output") {
            if (!takeValue() || value.empty()) {
                return Usage("--output needs a path");
            }
            options.output = value;
        } else {
            return Usage("unknown option: " + std::string(arg));
        }
    }

    std::FILE* file = stdout;
    // An empty path or "-" keeps standard output; "wb" keeps the CR LF line ends unchanged on
    // every platform.
    if (!options.output.empty() && options.output != "-") {
        file = std::fopen(options.output.c_str(), "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "orvanta1_samplegen: %s: %s\n", options.output.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    // The seed and start fully determine the simulation, so the same options give the same bytes.
    PassSimulation sim(options.seed, options.start);
    bool failed = false;
    {
        LogWriter out(file);
        WriteLog(out, sim, options);
        out.Flush();
        failed = out.Failed();
    }
    // Flushing standard output too catches errors from data still buffered in the stream.
    if (std::fflush(file) != 0) {
        failed = true;
    }
    if (file != stdout && std::fclose(file) != 0) {
        failed = true;
    }
    // A failure in any write, flush or close exits with status 1 and names the output.
    if (failed) {
        std::fprintf(stderr, "orvanta1_samplegen: %s: %s\n",
                     options.output.empty() ? "standard output" : options.output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
