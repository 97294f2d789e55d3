// limits.ini through the real programs: the summary's limit lines, --check-limits and its exit
// status, the states in JSON Lines and the messages of a follow. The fixture batch
// beacon_three.txt + gr310_pass.txt has eps_bat_volt 4000, 5100, 4100 | 4000, 5100 (mV).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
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
using testing::RunShell;
using testing::ScratchDir;
using testing::WriteBytes;

// String-literal concatenation with the ORVANTA_SOURCE_DIR macro yields the fixtures directory.
std::string Fixture(std::string_view name) {
    return std::string(ORVANTA_SOURCE_DIR "/tests/fixtures/cli/") + std::string(name);
}

// A copy of the program in dir/bin reads dir/bin/limits.ini (none when `limits` is empty);
// the fixtures lie in dir. `shell` is the rest of the command after the program's path.
class LimitsRun {
  public:
    // The program is copied into dir/bin so it reads the limits.ini next to it. An empty `limits`
    // writes no file, which gives a run without limits.
    explicit LimitsRun(std::string_view limits, std::string program = "orvanta1_beacon")
        : program_(std::move(program)) {
        fs::create_directory(dir_ / "bin");
        fs::copy_file(std::string(ORVANTA_BINARY_DIR "/bin/") + program_,
                      dir_ / ("bin/" + program_));
        if (!limits.empty()) {
            WriteBytes(dir_ / "bin/limits.ini", limits);
        }
        // The fixtures sit in the run's directory, so kBatch's relative names resolve.
        for (const char* name : {"beacon_three.txt", "gr310_pass.txt"}) {
            fs::copy_file(Fixture(name), dir_ / name);
        }
    }
    Outcome Run(const std::string& args) const {
        // The arguments pass through the shell, so redirections such as "< both.txt" work.
        // LC_ALL=C keeps the locale fixed.
        return RunShell(dir_, "LC_ALL=C bin/" + program_ + " " + args);
    }
    std::string Path(std::string_view name) const { return dir_ / name; }

  private:
    // Each LimitsRun has its own scratch directory, so `run` and `plain` in the first test never
    // share files.
    ScratchDir dir_;
    std::string program_;
};

// The file order is also the record order that persistence and the "from ... to" times follow.
constexpr std::string_view kBatch = "beacon_three.txt gr310_pass.txt";
// The summary's first two lines without any limits: 7 frames read, 5 of them decoded into records.
constexpr std::string_view kSummary =
    "BeaconTable 5 2017-07-27 21:14:50 2026-12-13 01:15:07\n"
    "Frames: 7 read, 5 decoded, 2 of other kinds, 0 incomplete\n";

// With bounds 3000 3500 4050 5000 (red below 3000, yellow below 3500, yellow above 4050, red above
// 5000), the values 4000 5100 4100 4000 5100 give two reds (5100) and one yellow (4100). eps_temp
// never leaves its limits, and the other program's key is passed over without an error.
TEST(Limits, SummaryAndCheckLimitsTellTheFieldsThatLeftTheirLimits) {
    const LimitsRun run(
        "# limits\n"
        "eps_bat_volt = 3000 3500 4050 5000\n"
        "eps_temp = -40 -30 60 80\n"  // never left
        "mag_hmc5883l_x = 1 2 3 4\n"  // the other program's key
        "com_t_pa = - - 30 -\n");
    Outcome outcome = run.Run("--summary " + std::string(kBatch));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string lines =
        "Limits: eps_bat_volt: 1 yellow, 2 red, from 2017-07-27 21:14:59 to 2026-12-13 01:15:07\n"
        "Limits: com_t_pa: 1 yellow, 0 red, from 2017-07-27 21:15:04 to 2017-07-27 21:15:04\n";
    // Limit lines come after the usual summary, one per field that left its limits.
    EXPECT_EQ(outcome.out, std::string(kSummary) + lines);
    EXPECT_EQ(outcome.err, "");

    // Alone: the limit lines only, and 3 for the red records.
    outcome = run.Run("--check-limits " + std::string(kBatch));
    // Status 3 marks at least one red record.
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.out, lines);
    EXPECT_EQ(outcome.err, "");

    // With an output: the lines go to standard error, the output is written as ever.
    outcome = run.Run("--csv --check-limits --output x.csv " + std::string(kBatch));
    EXPECT_EQ(outcome.exitCode, 3);
    // With an output file, the limit lines move to standard error with the program-name prefix,
    // ahead of the written notice.
    EXPECT_EQ(outcome.err,
              "orvanta1_beacon: Limits: eps_bat_volt: 1 yellow, 2 red, from "
              "2017-07-27 21:14:59 to 2026-12-13 01:15:07\n"
              "orvanta1_beacon: Limits: com_t_pa: 1 yellow, 0 red, from 2017-07-27 "
              "21:15:04 to 2017-07-27 21:15:04\n"
              "orvanta1_beacon: x.csv has been written\n");
    const LimitsRun plain("");
    ASSERT_EQ(plain.Run("--csv --output x.csv " + std::string(kBatch)).exitCode, 0);
    // The CSV bytes are the same with and without limits: limits add nothing to the CSV.
    EXPECT_EQ(ReadBytes(run.Path("x.csv")), ReadBytes(plain.Path("x.csv")));

    // Failure and usage errors win over 3.
    EXPECT_EQ(run.Run("--check-limits missing.txt").exitCode, 1);
    EXPECT_EQ(run.Run("--check-limits --record 2 " + std::string(kBatch)).exitCode, 2);
    EXPECT_EQ(run.Run("--check-limits --plot eps_bat_volt " + std::string(kBatch)).exitCode, 2);
}

// The fifth value, 5, makes a state count only on the fifth record in a row beyond a bound. All
// five records are above 3999, and the run is not reset between the two files, so only record five
// counts, as red because 5100 > 5050.
TEST(Limits, PersistenceRunsAcrossTheFilesOfABatch) {
    // Every record is beyond yellow; only the fifth in a row counts, in the second file.
    const LimitsRun run("eps_bat_volt = - - 3999 5050 5\n");
    const Outcome outcome = run.Run("--summary " + std::string(kBatch));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, std::string(kSummary) +
                               "Limits: eps_bat_volt: 0 yellow, 1 red, from 2026-12-13 01:15:07 "
                               "to 2026-12-13 01:15:07\n");
    // Yellow only: no exit status 3.
    const LimitsRun yellow("eps_bat_volt = - - 3999 -\n");
    const Outcome checked = yellow.Run("--check-limits " + std::string(kBatch));
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(checked.out,
              "Limits: eps_bat_volt: 5 yellow, 0 red, from 2017-07-27 21:14:50 to 2026-12-13 "
              "01:15:07\n");
}

// A log large enough that its records are compared with their limits by several threads:
// runs that go on across the threads' shares count as with one thread.
TEST(Limits, ALargeLogGivesTheSameLimitLinesWithAnyNumberOfThreads) {
    // Three fields, with persistences 2, 3 and none, so runs that cross thread boundaries matter
    // for the first two.
    const LimitsRun run(
        "com_batt_cur_tx = 380 400 420 440 2\n"
        "eps_5v_curr = - 110 250 270 3\n"
        "adcs_ang_x = 0.3 0.33 0.4 0.45\n");
    const std::string samplegen = ORVANTA_BINARY_DIR "/bin/orvanta1_samplegen";
    // The path is single-quoted because it is pasted into a shell command.
    ASSERT_EQ(std::system(
                  (samplegen + " --frames 20000 --output '" + run.Path("large.log") + "'").c_str()),
              0);
    const Outcome one = run.Run("--threads 1 --check-limits --summary large.log");
    // With one thread the log must produce red records (status 3) and lines for the two persistent
    // fields.
    ASSERT_EQ(one.exitCode, 3) << one.err;
    EXPECT_NE(one.out.find("Limits: com_batt_cur_tx: "), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("Limits: eps_5v_curr: "), std::string::npos) << one.out;
    // Two and three threads must give the same status and the same byte-for-byte output as one
    // thread.
    for (const char* threads : {"2", "3"}) {
        SCOPED_TRACE(threads);
        const Outcome more =
            run.Run("--threads " + std::string(threads) + " --check-limits --summary large.log");
        EXPECT_EQ(more.exitCode, one.exitCode);
        EXPECT_EQ(more.out, one.out);
        EXPECT_EQ(more.err, one.err);
    }
}

// Without a limits file, the summary, JSON and status are all as before. --check-limits only adds
// a note on standard error.
TEST(Limits, WithoutALimitsFileNothingChanges) {
    const LimitsRun run("");
    const Outcome outcome = run.Run("--summary " + std::string(kBatch));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, kSummary);
    EXPECT_EQ(outcome.err, "");
    const Outcome json = run.Run("--json --output - " + std::string(kBatch));
    EXPECT_EQ(json.out.find("\"limits\""), std::string::npos);
    const Outcome checked = run.Run("--check-limits " + std::string(kBatch));
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, "orvanta1_beacon: --check-limits: no field has limits (limits.ini)\n");
}

TEST(Limits, ProblemsOfTheFileAreToldAndTheRestHolds) {
    const LimitsRun run(
        "eps_bat_volt = 3000 3500 4050 5000\n"
        "eps_temp = a b c d\n"
        "com_tx_mode = 1 2 3 4\n");
    const Outcome outcome = run.Run("--summary beacon_three.txt");
    ASSERT_EQ(outcome.exitCode, 0);
    const std::string file = run.Path("bin/limits.ini");
    EXPECT_EQ(outcome.err, "orvanta1_beacon: " + file + " line 2: eps_temp: 'a' is not a number\n" +
                               "orvanta1_beacon: " + file +
                               " line 3: com_tx_mode is shown as text and takes no limits\n");
    // beacon_three alone holds 4000 5100 4100: one yellow and one red.
    EXPECT_NE(outcome.out.find("Limits: eps_bat_volt: 1 yellow, 1 red"), std::string::npos);
}

// eps_temp "0 - - -" sets only a low red bound of 0.
TEST(Limits, JsonLinesCarryTheStatesOfFieldsOutOfLimits) {
    const LimitsRun run("eps_bat_volt = 3000 3500 4050 5000\neps_temp = 0 - - -\n");
    const Outcome outcome = run.Run("--json --output - " + std::string(kBatch));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(lines, line);) {
        records.push_back(nlohmann::json::parse(line));
    }
    // One JSON object per line, one per record: five in total.
    ASSERT_EQ(records.size(), 5U);
    // A record with every field within its limits has no "limits" key at all.
    EXPECT_FALSE(records[0].contains("limits"));
    EXPECT_EQ(records[1]["limits"],
              (nlohmann::json{{"eps_bat_volt", "red_high"}, {"eps_temp", "red_low"}}));
    EXPECT_EQ(records[2]["limits"], (nlohmann::json{{"eps_bat_volt", "yellow_high"}}));
    EXPECT_FALSE(records[3].contains("limits"));
    EXPECT_EQ(records[4]["limits"]["eps_bat_volt"], "red_high");
}

TEST(Limits, RecordsWithoutReceiveTimeShowADash) {
    const LimitsRun run("eps_bat_volt = - - - 5000\n");
    std::string log = ReadBytes(Fixture("beacon_three.txt"));
    // Each receive time starts with "2017-07-27 21:1" and is cut together with its trailing space,
    // as in the 24-character example. The loop repeats until none is left.
    for (std::size_t at; (at = log.find("2017-07-27 21:1")) != std::string::npos;) {
        log.erase(at, 24);  // "2017-07-27 21:14:50.120 "
    }
    WriteBytes(run.Path("untimed.txt"), log);
    const Outcome outcome = run.Run("--check-limits untimed.txt");
    EXPECT_EQ(outcome.exitCode, 3);
    // Only 5100 exceeds 5000, and with no receive times the from and to ends show as "-".
    EXPECT_EQ(outcome.out, "Limits: eps_bat_volt: 0 yellow, 1 red, from - to -\n");
}

TEST(Limits, FollowSaysWhenAFieldGoesRedAndBack) {
    const LimitsRun run("eps_bat_volt = 3000 3500 4050 5000\n");
    // Both fixtures go into one file, so the follow reads them as a single stream from standard
    // input.
    WriteBytes(run.Path("both.txt"),
               ReadBytes(Fixture("beacon_three.txt")) + ReadBytes(Fixture("gr310_pass.txt")));
    const Outcome outcome = run.Run("--json --follow --check-limits - < both.txt");
    EXPECT_EQ(outcome.exitCode, 3) << outcome.err;
    const std::string limits = " (red < 3000, yellow < 3500, yellow > 4050, red > 5000)\n";
    // A message is printed only when the state changes: red, then yellow, back within limits at
    // the 4000 record, then red again. The first record, 4000, is already within its limits and
    // prints nothing.
    EXPECT_EQ(outcome.err,
              "orvanta1_beacon: eps_bat_volt: red_high at 2017-07-27 21:14:59, value 5100" +
                  limits +
                  "orvanta1_beacon: eps_bat_volt: yellow_high at 2017-07-27 21:15:04, value 4100" +
                  limits +
                  "orvanta1_beacon: eps_bat_volt: within its limits again at 2026-12-13 "
                  "01:15:02, value 4000\n"
                  "orvanta1_beacon: eps_bat_volt: red_high at 2026-12-13 01:15:07, value 5100" +
                  limits);
    // Without --check-limits the follow ends with 0 as ever.
    EXPECT_EQ(run.Run("--json --follow - < both.txt").exitCode, 0);
    // The follow's JSON on standard output carries the same state as its stderr messages.
    EXPECT_NE(outcome.out.find("\"limits\":{\"eps_bat_volt\":\"red_high\"}"), std::string::npos);
}

}  // namespace
}  // namespace orvanta
