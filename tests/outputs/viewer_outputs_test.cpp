// The menu "TLM File" through the real viewer and beacon profile.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "outputs/csv_export.h"
#include "outputs/tlm_report.h"
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/stored_values.h"
#include "viewer/viewer.h"

namespace orvanta {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;

// Builds an absolute path under the source tree's CLI fixtures from a compile-time definition, so
// the test finds its expected files whatever the working directory is.
std::string Fixture(const char* name) {
    return std::string(ORVANTA_SOURCE_DIR "/tests/fixtures/cli/") + name;
}

// Splits on CR LF and keeps only text that a CR LF closes. "a\r\nb\r\n" gives {"a","b"}, "a\r\nb"
// gives {"a"}, and an empty string gives no lines. The line counts asserted below therefore also
// prove that each report line ends in CR LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         start = end + 2, end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Clearing the status line between the two calls makes the second check prove that WriteTlmFile
// sets the message itself, rather than leaving the one from WriteCsvFile in place.
TEST(ViewerOutputs, BeforeAnyLoadOnlyTheStatusLineSpeaks) {
    const BeaconProfile profile;
    Viewer viewer(profile, '.', ".");
    EXPECT_FALSE(viewer.WriteCsvFile());
    EXPECT_EQ(viewer.State().statusLine, "no input file");
    viewer.State().statusLine.clear();
    EXPECT_FALSE(viewer.WriteTlmFile());
    EXPECT_EQ(viewer.State().statusLine, "no input file");
}

// The log is copied into a scratch folder so the outputs, named after the log's stem with .csv and
// .tlm, land beside it there. The second TLM write replaces the first at the same path. That is
// why the first report is read into memory before MoveTo(2).
TEST(ViewerOutputs, WritesNextToTheLastLogAndTheReportFollowsTheNavigator) {
    ScratchDir dir;
    std::filesystem::copy_file(Fixture("beacon_three.txt"), dir / "beacon_three.txt");
    const BeaconProfile profile;
    Viewer viewer(profile, '.', dir.Path().string());
    viewer.BeginOpen();
    viewer.SetSelection({dir / "beacon_three.txt"});
    ASSERT_TRUE(viewer.LoadList());

    ASSERT_TRUE(viewer.WriteCsvFile());
    EXPECT_EQ(viewer.State().statusLine, (dir / "beacon_three.csv") + " has been written");
    EXPECT_EQ(ReadBytes(dir / "beacon_three.csv"), ReadBytes(Fixture("beacon_three.csv")));

    ASSERT_TRUE(viewer.WriteTlmFile());
    const std::vector<std::string> first = Lines(ReadBytes(dir / "beacon_three.tlm"));
    viewer.MoveTo(2);
    ASSERT_TRUE(viewer.WriteTlmFile());
    EXPECT_EQ(viewer.State().statusLine, (dir / "beacon_three.tlm") + " has been written");
    const std::string second = ReadBytes(dir / "beacon_three.tlm");
    EXPECT_EQ(second, ReadBytes(Fixture("beacon_three_record2.tlm")));

    // The two reports differ in the value columns only.
    const std::vector<std::string> lines = Lines(second);
    // Each report line is 106 characters: a 32-character caption, a 10-character value and a
    // 10-character unit, then " |  " at 52, then a 32-character caption, a 10-character value (88
    // to 97) and an 8-character unit. Only the two value ranges may differ between records.
    ASSERT_EQ(first.size(), 13U);
    ASSERT_EQ(lines.size(), 13U);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), first[i].size());
        for (std::size_t col = 0; col < lines[i].size(); ++col) {
            const bool valueColumn = (col >= 32 && col < 42) || (col >= 88 && col < 98);
            if (!valueColumn) {
                EXPECT_EQ(lines[i][col], first[i][col]) << "line " << i << " column " << col;
            }
        }
    }
    // This makes sure the navigator really changed the record. Without it, the column loop would
    // also pass if both files were identical.
    EXPECT_NE(first, lines);
}

// A 15-character value overflows its 10-character column by 5. The unit follows it directly, and
// the rest of the line moves right by those 5 characters: the separator goes from 52 to 57 and the
// line grows from 106 to 111.
TEST(ViewerOutputs, LongTextsShiftTheirLineAndAreNeverCut) {
    const BeaconProfile profile;
    FieldTexts fields = profile.Captions('.');
    fields.cells[2].value = "123456789012345";  // 15 characters in a 10 column
    std::string report;
    AppendReport(report, profile, fields);
    const std::vector<std::string> lines = Lines(report);
    ASSERT_EQ(lines.size(), 13U);
    const std::string& line = lines[4];  // slots 2 and 3
    EXPECT_EQ(line.size(), 106U + 5U);
    EXPECT_EQ(line.substr(0, 32), std::string("COM Batt Cur TX").append(17, ' '));
    EXPECT_EQ(line.substr(32, 25), "123456789012345mA        ");
    EXPECT_EQ(line.substr(57, 4), " |  ");
    EXPECT_EQ(line.substr(61), std::string("COM T PA").append(24 + 10 + 8, ' '));
}

// Fixed notation with two decimals writes -1.7e308 as a sign, 309 integer digits, a separator and
// 2 decimals, which is 313 characters per even slot.
TEST(ViewerOutputs, ExportHoldsTheWidestValuesWhole) {
    // Every cell at the widest Fixed2 text (309 digits) makes the buffer grow many times.
    const BeaconProfile profile;
    TableSet tables = profile.MakeTables();
    // No frame decodes to these values, so the table keeps the values themselves.
    RecordTable& table = tables[profile.ExportTable()];
    const testing::StoredValues values(table.SlotCount());
    table = RecordTable(table.Name(), table.SlotCount(), values);
    // Fifty records. Even slots hold the widest negative value and odd slots hold 0.125, so every
    // data row must be identical.
    for (int r = 0; r < 50; ++r) {
        const std::int32_t n = table.AppendRecord();
        for (int slot = 0; slot < table.SlotCount(); ++slot) {
            testing::SetValue(table, n, slot, slot % 2 == 0 ? -1.7e308 : 0.125);
        }
    }
    std::string csv;
    AppendCsv(csv, profile, tables, profile.Captions(','));
    const std::vector<std::string> lines = Lines(csv);
    ASSERT_EQ(lines.size(), 51U);
    // The exact decimal expansion of the double, as the standard library writes it.
    char digits[400];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, -1.7e308, std::chars_format::fixed, 2);
    std::string widest(digits, written.ptr);
    ASSERT_EQ(widest.size(), 313U);
    // Captions(',') makes the export use a comma as the decimal separator and a semicolon after
    // each cell. The standard library's '.' is replaced to match, and 0.125 at two decimals comes
    // out as "0,12".
    widest[widest.size() - 3] = ',';
    widest += ';';
    std::string row;
    for (int slot = 0; slot < 38; ++slot) {
        row += slot % 2 == 0 ? widest : "0,12;";
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], row) << "row " << i;
    }
    // The total size counts the header, 50 rows and one CR LF per line. It fails if any bytes
    // follow the last CR LF, which Lines would drop unseen.
    EXPECT_EQ(csv.size(), lines[0].size() + 2 + 50 * (row.size() + 2));
}

}  // namespace
}  // namespace orvanta
