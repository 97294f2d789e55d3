// Capture logs, KISS files and hex frame lines through the real programs: the same passes give
// the same CSV bytes and receive times in every form, files and standard input are told apart
// by what they hold, --input-format forces a reader, and what a reader passes over is said.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/program_run.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunProgram;
using testing::ScratchDir;

std::vector<std::string> RxTimes(const std::string& jsonLines) {
    std::vector<std::string> times;
    const std::regex field("\"rx_time\":\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(jsonLines.begin(), jsonLines.end(), field);
         it != std::sregex_iterator(); ++it) {
        times.push_back((*it)[1]);
    }
    return times;
}

struct Pass {
    const char* program;
    const char* mode;
};

TEST(InputFormats, TheSamePassesGiveTheSameCsvFromEveryForm) {
    for (const Pass pass : {Pass{"orvanta1_beacon", "beacon"}, Pass{"orvanta1_adcs", "adcs"}}) {
        SCOPED_TRACE(pass.program);
        const ScratchDir dir;
        for (const char* format : {"log", "kiss", "hex"}) {
            const Outcome made =
                RunProgram(dir, "orvanta1_samplegen",
                           {"--mode", pass.mode, "--frames", "120", "--seed", "7", "--format",
                            format, "--output", std::string("pass.") + format});
            ASSERT_EQ(made.exitCode, 0) << made.err;
        }
        EXPECT_EQ(static_cast<unsigned char>(ReadBytes(dir / "pass.kiss").at(0)), 0xC0U);

        const Outcome log = RunProgram(dir, pass.program, {"--csv", "--output", "-", "pass.log"});
        ASSERT_EQ(log.exitCode, 0) << log.err;
        ASSERT_GT(log.out.size(), 1000U);
        const Outcome logJson =
            RunProgram(dir, pass.program, {"--json", "--output", "-", "pass.log"});
        ASSERT_EQ(logJson.exitCode, 0) << logJson.err;
        const std::vector<std::string> times = RxTimes(logJson.out);
        ASSERT_GT(times.size(), 100U);
        for (const char* format : {"kiss", "hex"}) {
            SCOPED_TRACE(format);
            const std::string file = std::string("pass.") + format;
            Outcome run = RunProgram(dir, pass.program, {"--csv", "--output", "-", file});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(run.out == log.out);
            EXPECT_EQ(run.err, "");
            // Standard input is told apart by its first bytes, and left whole for the reader.
            run = RunProgram(dir, pass.program, {"--csv", "-"}, file);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(run.out == log.out);
            run = RunProgram(dir, pass.program, {"--json", "--output", "-", file});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(RxTimes(run.out), times);
        }
    }
}

TEST(InputFormats, ForcedFormatsAndMessages) {
    const ScratchDir dir;
    ASSERT_EQ(RunProgram(dir, "orvanta1_samplegen",
                         {"--frames", "5", "--format", "kiss", "--output", "pass.kiss"})
                  .exitCode,
              0);
    ASSERT_EQ(
        RunProgram(dir, "orvanta1_samplegen", {"--frames", "5", "--output", "pass.txt"}).exitCode,
        0);
    const std::string formats = "the formats read are capture logs, KISS files, hex frame lines";

    Outcome run = RunProgram(dir, "orvanta1_beacon", {"--help"});
    EXPECT_NE(run.out.find("--input-format NAME"), std::string::npos);
    EXPECT_NE(run.out.find("capture-log, kiss, hex"), std::string::npos) << run.out;

    // A KISS file read as a capture log gives no frame, and the message names the formats.
    run = RunProgram(dir, "orvanta1_beacon",
                     {"--summary", "--input-format", "capture-log", "pass.kiss"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("pass.kiss: no frame of a known kind in this capture log; " + formats),
              std::string::npos)
        << run.err;
    run = RunProgram(dir, "orvanta1_beacon", {"--summary", "--input-format=kiss", "pass.txt"});
    EXPECT_NE(run.err.find("pass.txt: no frame of a known kind in this KISS file; " + formats),
              std::string::npos)
        << run.err;
    run = RunProgram(dir, "orvanta1_beacon", {"--summary", "--input-format", "kiss", "pass.kiss"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Frames: 5 read, 5 decoded"), std::string::npos) << run.out;

    run = RunProgram(dir, "orvanta1_beacon", {"--summary", "--input-format", "ax25", "pass.kiss"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("unknown input format 'ax25' for --input-format; it takes "
                           "capture-log, kiss, hex"),
              std::string::npos)
        << run.err;

    // A KISS file cannot be followed: said, and not read as a capture log.
    run = RunProgram(dir, "orvanta1_beacon", {"--csv", "--follow", "pass.kiss"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("pass.kiss: KISS Files cannot be followed"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "pass.csv"));

    // What a reader passes over is said, and the frames before it are kept.
    std::string cut = ReadBytes(dir / "pass.kiss");
    cut.resize(cut.size() - 20);
    dir.Write("cut.kiss", cut);
    run = RunProgram(dir, "orvanta1_beacon", {"--summary", "cut.kiss"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Frames: 4 read, 4 decoded"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("cut.kiss: skipped 1 frame cut short"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace orvanta
