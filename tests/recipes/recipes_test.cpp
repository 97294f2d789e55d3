// A program built with a made-up source and a made-up output, each added through its
// registration list alone, run through its real command line: the option is in --help, the
// output is written from the source's frames, and the source reads the same frames as the
// capture log they came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "outputs/record_exports.h"
#include "profiles/beacon/beacon_profile.h"
#include "sources/frame_sources.h"
#include "tests/common/child.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

using testing::Child;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

Outcome RunRecipe(const std::vector<std::string>& args) {
    const ScratchDir streams;
    Child child(streams, ORVANTA_RECIPE_PROGRAM, args, {"LC_ALL=C"});
    const int status = child.Wait();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, child.Out(), child.Err()};
}

// The frames of a capture log as made-up hex lines: each frame's receive time (the first 23
// characters of its timestamp line) and its bytes.
std::string MadeUpHexLines(const std::string& log) {
    std::string text = "# made-up hex frames\n";
    std::istringstream lines(log);
    std::string line, time, hex;
    int length = 0;
    const auto flush = [&] {
        if (length > 0 && !time.empty()) {
            text += time + " " + hex.substr(0, static_cast<std::size_t>(length) * 3) + "\n";
        }
        hex.clear();
        length = 0;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("pdu_length = ")) {
            length = std::stoi(line.substr(13));
        } else if (line.size() > 6 && line[4] == ':' && line[5] == ' ' && length > 0) {
            hex += line.substr(6);
            if (hex.back() != ' ') {
                hex += ' ';
            }
        } else if (line.starts_with("****")) {
            flush();
        } else if (line.size() >= 23 && line[4] == '-' && line[10] == ' ') {
            time = line.substr(0, 23);
        }
    }
    flush();
    return text;
}

class RecipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string log =
            ReadBytes(std::filesystem::path(ORVANTA_SOURCE_DIR) / "samples" / "beacon_pass.txt");
        WriteBytes(dir_ / "pass.txt", log);
        WriteBytes(dir_ / "pass.mhx", MadeUpHexLines(log));
    }
    ScratchDir dir_;
};

TEST_F(RecipeTest, TheNewOptionIsInHelp) {
    const Outcome help = RunRecipe({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("--key-count"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("write one line per record with the number of its keys"),
              std::string::npos)
        << help.out;
}

// The made-up output writes the records of the made-up source's frames, named after the log
// like every export, and the same lines as from the capture log the frames came from.
TEST_F(RecipeTest, TheNewOutputWritesTheNewSourcesRecords) {
    const Outcome made = RunRecipe({"--key-count", dir_ / "pass.mhx"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string keys = ReadBytes(dir_ / "pass.keys");
    const Outcome log = RunRecipe({"--key-count", dir_ / "pass.txt"});
    ASSERT_EQ(log.exitCode, 0) << log.err;
    EXPECT_EQ(keys, ReadBytes(dir_ / "pass.keys"));

    const BeaconProfile profile;
    const std::size_t fields = ExportTablesOf(profile).front().fields.size();
    std::istringstream lines(keys);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line, "BeaconTable " + std::to_string(++number) + ": " + std::to_string(fields) +
                            " keys");
    }
    const Outcome summary = RunRecipe({"--summary", dir_ / "pass.txt"});
    EXPECT_NE(summary.out.find("BeaconTable " + std::to_string(number) + " "), std::string::npos)
        << summary.out << " against " << number << " lines";
    EXPECT_GT(number, 0);

    // To standard output with --output -, as every export.
    const Outcome piped = RunRecipe({"--key-count", "--output", "-", dir_ / "pass.mhx"});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, keys);
}

// The other outputs read the made-up source too: the summary counts the same records.
TEST_F(RecipeTest, EveryOutputReadsTheNewSource) {
    const Outcome made = RunRecipe({"--summary", dir_ / "pass.mhx"});
    const Outcome log = RunRecipe({"--summary", dir_ / "pass.txt"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(log.exitCode, 0) << log.err;
    const auto counts = [](const std::string& text) { return text.substr(0, text.find(' ', 12)); };
    EXPECT_EQ(counts(made.out), counts(log.out)) << made.out << log.out;
}

TEST(Recipe, TheDialogsListTheNewSource) {
    const FrameSources sources = MakeFrameSources();
    EXPECT_NE(OpenDialogFilters(sources).find("Made-up Hex Frames (*.mhx)"), std::string::npos);
}

}  // namespace
}  // namespace orvanta
