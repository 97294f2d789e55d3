// The limits file against the real profiles, and the rule that puts a value within or beyond
// its limits record by record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "outputs/settings/limits_file.h"
#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

using testing::ScratchDir;
using testing::WriteBytes;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const BeaconProfile& Beacon() {
    static const BeaconProfile profile;
    return profile;
}
const SiblingProfiles& BeaconSiblings() {
    static const AdcsProfile adcs;
    static const SiblingProfiles siblings{&adcs};
    return siblings;
}

LimitSet Parse(std::string_view text) {
    return ParseLimitsText(text, Beacon(), BeaconSiblings(), "limits.ini");
}

TEST(LimitRule, ValuesAgainstLimits) {
    FieldLimits all{10.0, 20.0, 80.0, 90.0, 1};
    FieldLimits yellowOnly{std::nullopt, 20.0, 80.0, std::nullopt, 1};
    FieldLimits redHighOnly{std::nullopt, std::nullopt, std::nullopt, 90.0, 1};
    struct Case {
        const FieldLimits* limits;
        double value;
        LimitState state;
    };
    const Case cases[] = {
        {&all, 50, LimitState::Within},
        {&all, 20, LimitState::Within},  // equal to a limit is within it
        {&all, 80, LimitState::Within},
        {&all, 10, LimitState::YellowLow},
        {&all, 19.999, LimitState::YellowLow},
        {&all, 80.001, LimitState::YellowHigh},
        {&all, 90, LimitState::YellowHigh},
        {&all, 9.999, LimitState::RedLow},
        {&all, 90.5, LimitState::RedHigh},
        {&all, kNaN, LimitState::RedInvalid},
        {&all, kInf, LimitState::RedInvalid},
        {&all, -kInf, LimitState::RedInvalid},
        {&redHighOnly, kNaN, LimitState::RedInvalid},
        {&redHighOnly, -1e300, LimitState::Within},
        {&yellowOnly, kNaN, LimitState::YellowHigh},
        {&yellowOnly, -kInf, LimitState::YellowLow},
        {&yellowOnly, kInf, LimitState::YellowHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ClassifyValue(c.value, *c.limits), c.state);
    }
}

// Steps the beacon's eps_bat_volt (slot 7) through `values` with `line` as its limits and
// gives the state after each record, and the tracker's counts.
struct Tracked {
    std::vector<LimitState> states;
    LimitTally tally;
    bool red = false;
};
Tracked Track(std::string_view line, const std::vector<double>& values) {
    const LimitSet set = Parse(line);
    EXPECT_EQ(set.problems, std::vector<std::string>{});
    LimitTracker tracker(set);
    std::vector<double> record(40, 0.0);
    Tracked run;
    int second = 0;
    for (const double value : values) {
        record[7] = value;
        const std::string rx = "2017-07-27 21:10:0" + std::to_string(second++) + "\r";
        tracker.Step(0, record, rx);
        run.states.push_back(tracker.State(0));
    }
    run.tally = tracker.Tally(0);
    run.red = tracker.AnyRed();
    return run;
}

TEST(LimitRule, PersistenceCountsOnlyRecordsPastIt) {
    using S = LimitState;
    // Persistence 3: two records beyond are not counted; the third and on are.
    const Tracked run = Track("eps_bat_volt = 10 20 80 90 3", {85, 95, 50, 85, 95, 95, 50, 95});
    EXPECT_EQ(run.states, (std::vector<S>{S::Within, S::Within, S::Within, S::Within, S::Within,
                                          S::RedHigh, S::Within, S::Within}));
    EXPECT_EQ(run.tally.red, 1);
    EXPECT_EQ(run.tally.yellow, 0);
    EXPECT_EQ(run.tally.first, "2017-07-27 21:10:05");
    EXPECT_TRUE(run.red);

    const Tracked once = Track("eps_bat_volt = - 20 80 -", {85, 50, 15, 15});
    EXPECT_EQ(once.states, (std::vector<S>{S::YellowHigh, S::Within, S::YellowLow, S::YellowLow}));
    EXPECT_EQ(once.tally.yellow, 3);
    EXPECT_EQ(once.tally.first, "2017-07-27 21:10:00");
    EXPECT_EQ(once.tally.last, "2017-07-27 21:10:03");
    EXPECT_FALSE(once.red);

    const Tracked invalid = Track("eps_bat_volt = 0 - - -", {kNaN, 1});
    EXPECT_EQ(invalid.states, (std::vector<S>{S::RedInvalid, S::Within}));
}

// Several fields of one record: a record with every value within ends a field's run even
// while another field's run goes on, and a value of a field without limits (slot 9 between
// the two) never counts, NaN or not.
TEST(LimitRule, FieldsOfOneRecordKeepTheirOwnRuns) {
    using S = LimitState;
    const LimitSet set = Parse("eps_bat_volt = 10 20 80 90 2\neps_temp = - - 30 40 3\n");
    ASSERT_EQ(set.problems, std::vector<std::string>{});
    LimitTracker tracker(set);
    struct Step {
        double volt, curr5v, temp;
        S voltState, tempState;
    };
    const Step steps[] = {
        {95, 0, 35, S::Within, S::Within},  // both begin a run
        {50, 0, 35, S::Within, S::Within},  // volt's run ends, temp's goes on
        {95, kNaN, 35, S::Within, S::YellowHigh},
        {50, 0, 20, S::Within, S::Within},  // all within: both runs end
        {95, kInf, 20, S::Within, S::Within},
        {95, 0, 20, S::RedHigh, S::Within},
    };
    std::vector<double> record(40, 0.0);
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n);
        record[7] = step.volt;
        record[9] = step.curr5v;
        record[11] = step.temp;
        tracker.Step(0, record, "2017-07-27 21:10:0" + std::to_string(n++) + "\r");
        EXPECT_EQ(tracker.State(0), step.voltState);
        EXPECT_EQ(tracker.State(1), step.tempState);
    }
    EXPECT_EQ(tracker.Tally(0).red, 1);
    EXPECT_EQ(tracker.Tally(1).yellow, 1);
    EXPECT_EQ(tracker.Tally(1).first, "2017-07-27 21:10:02");
}

std::string Exact(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Fills every record of `tables` (kRecords of them) with raw bytes that make the extremes of
// each read (0, 1, 0x7F, 0x80, 0xFE, 0xFF) and random ones.
constexpr std::int32_t kRecords = 20000;  // above what several threads share
void FillRecords(TableSet& tables, std::mt19937& random) {
    const std::uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    for (RecordTable& table : tables) {
        for (std::int32_t n = 1; n <= kRecords; ++n) {
            table.AppendRecord();
            for (std::uint8_t& byte : table.MutableRaw(n)) {
                const auto pick = random();
                byte = pick % 3 == 0 ? static_cast<std::uint8_t>(pick >> 8)
                                     : edges[(pick >> 8) % std::size(edges)];
            }
        }
    }
}

// Limits of the field of `slot` from values records of `records` hold: four of them (a value
// equal to a limit is within it), a band between two that may hold no raw number at all, red
// limits only; and bands from -50 to 0 and from 0 to 150.
std::vector<FieldLimits> LimitsAround(const RecordTable& records, int slot) {
    std::vector<double> seen;
    for (const std::int32_t n : {11, 222, 3333, 4444}) {
        seen.push_back(records.Value(n, slot));
    }
    std::sort(seen.begin(), seen.end());
    const double between = seen[1] + (seen[2] - seen[1]) / 3;
    return {{seen[0], seen[1], seen[2], seen[3], 1},
            {std::nullopt, between, between, std::nullopt, 1},
            {seen[1], std::nullopt, std::nullopt, seen[2], 1},
            {std::nullopt, -50.0, 0.0, std::nullopt, 1},
            {std::nullopt, 0.0, 150.0, std::nullopt, 1}};
}

// However the tracker checks a record, the counts of each field of the set are those of its
// decoded values, for one thread and for several.
void ExpectCountsOfTheValues(const TableSet& tables, const LimitSet& set) {
    for (const unsigned threads : {1U, 2U}) {
        LimitTracker tracker(set);
        tracker.StepTables(tables, {}, threads);
        for (std::size_t i = 0; i < set.fields.size(); ++i) {
            const LimitedField& field = set.fields[i];
            LimitTally expected;
            for (std::int32_t n = 1; n <= kRecords; ++n) {
                const LimitState state =
                    ClassifyValue(tables[field.table].Value(n, field.slot), field.limits);
                expected.red += IsRed(state) ? 1 : 0;
                expected.yellow += IsYellow(state) ? 1 : 0;
            }
            EXPECT_EQ(tracker.Tally(i).yellow, expected.yellow) << field.key << ", " << threads;
            EXPECT_EQ(tracker.Tally(i).red, expected.red) << field.key << ", " << threads;
        }
    }
}

// Every field of both programs, with limits read from a limits file.
TEST(LimitRule, EveryFieldCountsWhatItsDecodedValuesSay) {
    const BeaconProfile beacon;
    const AdcsProfile adcs;
    const SiblingProfiles beaconSiblings{&adcs}, adcsSiblings{&beacon};
    const std::pair<const TelemetryProfile*, const SiblingProfiles*> programs[] = {
        {&beacon, &beaconSiblings}, {&adcs, &adcsSiblings}};
    std::mt19937 random(7);
    for (const auto& [profile, siblings] : programs) {
        TableSet tables = profile->MakeTables();
        FillRecords(tables, random);
        for (const FrameKind& kind : profile->Kinds()) {
            const auto table = static_cast<std::size_t>(&kind - profile->Kinds().data());
            for (const FieldRow& row : kind.rows) {
                if (row.key.empty() || row.read == ReadAs::None || !kind.HoldsSlot(row.slot)) {
                    continue;
                }
                for (const FieldLimits& limits : LimitsAround(tables[table], row.slot)) {
                    const auto limit = [](const std::optional<double>& value) {
                        return value ? Exact(*value) : std::string("-");
                    };
                    const std::string line = std::string(row.key) + " = " + limit(limits.redLow) +
                                             " " + limit(limits.yellowLow) + " " +
                                             limit(limits.yellowHigh) + " " + limit(limits.redHigh);
                    const LimitSet set = ParseLimitsText(line, *profile, *siblings, "limits.ini");
                    if (set.problems.empty()) {  // a field shown as text takes no limits
                        SCOPED_TRACE(line);
                        ExpectCountsOfTheValues(tables, set);
                    }
                }
            }
        }
    }
}

// Reads neither program has: 16-bit numbers at odd offsets, two fields on the same byte, a
// falling calibration, a whole product that leaves its range, a hook after the calibration.
constexpr double Folded(double value) {
    return value < 10 ? value + 200 : value;
}
constexpr FieldRow kMadeUpRows[] = {
    {0, 1, ReadAs::S16, Calibrate(Over(3))},
    {1, 3, ReadAs::U16, Calibrate(Times(-2))},
    {2, 5, ReadAs::Byte, kAsRead},
    {3, 5, ReadAs::S8, Calibrate(Times(3))},
    {4, 6, ReadAs::Byte, kAsRead, {}, {}, DisplayFormat::Plain, {}, {}, &Folded},
    {5, 7, ReadAs::S32, Calibrate(Over(-1000))},
    {6, 11, ReadAs::ModeFlag, kAsRead},
    {7, 14, ReadAs::FloatLE, kAsRead},
    {8, 18, ReadAs::S8, Calibrate(Times(300))},  // beyond 16 bits for some bytes
};
constexpr FrameKind kMadeUpKinds[] = {{
    .name = "MadeUp",
    .key = "made_up",
    .length = 19,
    .signature = {0x12, 0x34},
    .rows = kMadeUpRows,
    .tableName = "MadeUpTable",
    .groupTitle = "Made up",
    .firstSlot = 0,
    .lastSlot = 8,
    .products = ProductRange::ReadWidth,
}};

TEST(LimitRule, ReadsOfEveryShapeCountWhatTheirDecodedValuesSay) {
    TableSet tables;
    tables.emplace_back("MadeUpTable", 9, *kKindDecoders<kMadeUpKinds>[0]);
    std::mt19937 random(11);
    FillRecords(tables, random);
    for (const FieldRow& row : kMadeUpRows) {
        for (const FieldLimits& limits : LimitsAround(tables[0], row.slot)) {
            SCOPED_TRACE(row.slot);
            LimitSet set;
            set.fields.push_back({"made_up", 0, row.slot, DisplayFormat::Plain, limits, &row,
                                  ProductRange::ReadWidth});
            // A field on a byte that an earlier field reads too is checked on its own.
            if (row.slot == 3) {
                const FieldLimits narrow{0.0, 0.0, 10.0, 250.0, 1};
                set.fields.insert(set.fields.begin(), {"first", 0, 2, DisplayFormat::Plain, narrow,
                                                       &kMadeUpRows[2], ProductRange::ReadWidth});
            }
            ExpectCountsOfTheValues(tables, set);
        }
    }
}

TEST(LimitsFile, LinesAreReadOrToldWithTheirNumber) {
    struct Case {
        std::string line;
        std::string problem;  // empty: the line is taken
    };
    const Case cases[] = {
        {"eps_bat_volt = 3000 3300 4100 4200", ""},
        {"  eps_bat_volt=-1.5e3\t- - +4200.25 4  ", ""},
        {"eps_temp = - - - -", ""},
        {"mag_hmc5883l_x = 1 2 3 4", ""},  // the other program's: skipped silently
        {"eps_bat_volt = - - - 5 # mV, from the manual", ""},
        {"eps_bat_volt = 3000 3300 4100",
         "eps_bat_volt needs RED_LOW YELLOW_LOW YELLOW_HIGH "
         "RED_HIGH [PERSISTENCE]"},
        {"eps_bat_volt = 1 2 3 4 5 6",
         "eps_bat_volt needs RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE]"},
        {"eps_bat_volt = 3000 3,3 4100 4200", "eps_bat_volt: '3,3' is not a number"},
        {"eps_bat_volt = nan - - -", "eps_bat_volt: 'nan' is not a number"},
        {"eps_bat_volt = - inf - -", "eps_bat_volt: 'inf' is not a number"},
        {"eps_bat_volt = 1 2 3 4 0",
         "eps_bat_volt: persistence '0' is not a whole number from 1 on"},
        {"eps_bat_volt = 1 2 3 4 1.5",
         "eps_bat_volt: persistence '1.5' is not a whole number from 1 on"},
        {"eps_bat_volt = 1 3 2 4",
         "eps_bat_volt: limits out of order (RED_LOW <= YELLOW_LOW <= YELLOW_HIGH <= RED_HIGH)"},
        {"eps_bat_volt = 5 - - 4",
         "eps_bat_volt: limits out of order (RED_LOW <= YELLOW_LOW <= YELLOW_HIGH <= RED_HIGH)"},
        {"com_tx_mode = 1 2 3 4", "com_tx_mode is shown as text and takes no limits"},
        {"inms_enable_stat = - - - 1", "inms_enable_stat is shown as text and takes no limits"},
        {"EPS_BAT_VOLT = 1 2 3 4", "no field 'EPS_BAT_VOLT' (see --list-fields)"},
        {"no_such_key = 1 2 3 4", "no field 'no_such_key' (see --list-fields)"},
        {"eps_bat_volt 1 2 3 4",
         "KEY = RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE] "
         "expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const LimitSet set = Parse("# comment\n\n" + c.line + "\n");
        if (c.problem.empty()) {
            EXPECT_EQ(set.problems, std::vector<std::string>{});
        } else {
            EXPECT_EQ(set.problems, std::vector<std::string>{"limits.ini line 3: " + c.problem});
            EXPECT_TRUE(set.Empty());
        }
    }
    // The rest of the file holds; a key given twice keeps its first line.
    const LimitSet set = Parse(
        "eps_bat_volt = 1 2 3 4\r\nbad\r\neps_temp = -10 - - 60 2\r\neps_bat_volt = 0 0 0 0\r\n");
    ASSERT_EQ(set.fields.size(), 2U);
    EXPECT_EQ(set.fields[0].key, "eps_bat_volt");
    EXPECT_EQ(set.fields[0].slot, 7);
    EXPECT_EQ(set.fields[0].limits.redHigh, 4.0);
    EXPECT_EQ(set.fields[1].limits.persistence, 2);
    EXPECT_FALSE(set.fields[1].limits.yellowLow);
    EXPECT_EQ(LimitsText(set.fields[1].limits), "red < -10, red > 60, after 2 records");
    EXPECT_EQ(set.problems, (std::vector<std::string>{
                                "limits.ini line 2: KEY = RED_LOW YELLOW_LOW YELLOW_HIGH "
                                "RED_HIGH [PERSISTENCE] expected",
                                "limits.ini line 4: eps_bat_volt was given on line 1 already"}));

    // Past ten, the lines that are ignored are counted.
    std::string many;
    for (int i = 0; i < 13; ++i) {
        many += "x = 1 2 3 4\n";
    }
    const LimitSet counted = Parse(many);
    ASSERT_EQ(counted.problems.size(), 11U);
    EXPECT_EQ(counted.problems.back(), "limits.ini: 3 more lines are ignored");
}

// The shipped example, every line taken in, is read by both programs without a word.
TEST(LimitsFile, ShippedExampleHoldsEveryKeyOfBothPrograms) {
    std::string example = testing::ReadBytes(ORVANTA_SOURCE_DIR "/packaging/limits.ini.example");
    EXPECT_EQ(Parse(example).fields.size(), 0U);
    std::string uncommented;
    std::size_t keys = 0;
    for (std::size_t start = 0; start < example.size();) {
        const std::size_t end = example.find('\n', start);
        std::string line = example.substr(start, end - start);
        if (line.size() > 1 && line[0] == '#' && line[1] != ' ') {
            line.erase(0, 1);
            ++keys;
        }
        uncommented += line + "\n";
        start = end + 1;
    }
    const LimitSet beacon = Parse(uncommented);
    EXPECT_EQ(beacon.problems, std::vector<std::string>{});
    static const AdcsProfile adcs;
    static const SiblingProfiles adcsSiblings{&Beacon()};
    const LimitSet adcsSet = ParseLimitsText(uncommented, adcs, adcsSiblings, "limits.ini");
    EXPECT_EQ(adcsSet.problems, std::vector<std::string>{});
    EXPECT_EQ(beacon.fields.size() + adcsSet.fields.size(), keys);
    EXPECT_GT(beacon.fields.size(), 20U);
    EXPECT_GT(adcsSet.fields.size(), 40U);
}

TEST(LimitsFile, FilesThatAreNotLimitsAreRefusedWhole) {
    ScratchDir dir;
    const std::string path = dir / "limits.ini";
    // No file: no limits, not a word.
    LimitSet set = LoadLimits(dir.Path().string(), Beacon(), BeaconSiblings());
    EXPECT_TRUE(set.Empty());
    EXPECT_TRUE(set.problems.empty());

    WriteBytes(dir / "limits.ini", "eps_bat_volt = 1 2 3 4\n");
    set = LoadLimits(dir.Path().string(), Beacon(), BeaconSiblings());
    EXPECT_EQ(set.fields.size(), 1U);

    const std::string valid = "eps_bat_volt = 1 2 3 4\n";
    struct Case {
        std::string content;
        std::string why;
    };
    const Case cases[] = {
        {valid + std::string(1 << 20, '#'), "is larger than 1 MiB"},
        {valid + std::string("\x7f"
                             "ELF\x02\x01\x01",
                             7),
         "is not a text file"},
        {valid + std::string(1, '\0'), "is not a text file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteBytes(dir / "limits.ini", c.content);
        set = LoadLimits(dir.Path().string(), Beacon(), BeaconSiblings());
        EXPECT_TRUE(set.Empty());
        EXPECT_EQ(set.problems,
                  std::vector<std::string>{path + " " + c.why + "; no limits are applied"});
    }
    if (::geteuid() != 0) {
        WriteBytes(dir / "limits.ini", valid);
        ::chmod(path.c_str(), 0);
        set = LoadLimits(dir.Path().string(), Beacon(), BeaconSiblings());
        EXPECT_EQ(set.problems, std::vector<std::string>{
                                    path + " cannot be read: Permission denied; no limits are "
                                           "applied"});
    }
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    set = LoadLimits(dir.Path().string(), Beacon(), BeaconSiblings());
    EXPECT_EQ(set.problems,
              std::vector<std::string>{path + " is a directory; no limits are applied"});
}

}  // namespace
}  // namespace orvanta
