// The station archive end to end: the real programs import generated capture logs, the
// sqlite3 shell looks into the archive, and the exports of the archive are compared with the
// exports of the logs it was made from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/child.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

// Writes all of `text` into a pipe, in as many writes as it takes.
bool WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

namespace fs = std::filesystem;
using testing::Child;
using testing::ExitCode;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

std::string Quote(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Bin(std::string_view program) {
    return std::string(ORVANTA_BINARY_DIR "/bin/") + std::string(program);
}

// Runs a program of the build in `dir` in the C locale.
Outcome RunProgram(const ScratchDir& dir, std::string_view program,
                   const std::vector<std::string>& args) {
    Child child(dir, Bin(program), args, {"LC_ALL=C", "LC_NUMERIC", "LANG"});
    Outcome outcome;
    outcome.exitCode = ExitCode(child.Wait());
    outcome.out = child.Out();
    outcome.err = child.Err();
    return outcome;
}

// The sqlite3 shell's answer to `sql` on `db` (found on PATH).
std::string Sql(const fs::path& db, std::string_view sql) {
    const std::string command = "sqlite3 " + Quote(db.string()) + " " + Quote(sql) + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "(sqlite3 not started)";
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    pclose(pipe);
    return text;
}

// The frame blocks of a capture log: each ends with its closing line of asterisks.
std::vector<std::string> Blocks(const std::string& log) {
    std::vector<std::string> blocks;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string_view line(log.data() + at, end - at);
        if (line.starts_with("*****") && line.find("DEBUG") == std::string_view::npos) {
            blocks.push_back(log.substr(start, end - start));
            start = end;
        }
        at = end;
    }
    return blocks;
}

std::string Join(const std::vector<std::string>& blocks, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < blocks.size(); ++i) {
        text += blocks[i];
    }
    return text;
}

class ArchiveTest : public ::testing::Test {
  protected:
    // A generated log of `frames` blocks of `mode` in dir/name; its blocks.
    std::vector<std::string> Generate(const std::string& mode, int frames,
                                      const std::string& name) {
        const Outcome made =
            RunProgram(dir_, "orvanta1_samplegen",
                       {"--mode", mode, "--frames", std::to_string(frames), "--seed", "7",
                        "--start", "2026-12-01 10:00:00", "--output", Path(name)});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return Blocks(ReadBytes(Path(name)));
    }
    std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }
    Outcome Beacon(const std::vector<std::string>& args) {
        return RunProgram(dir_, "orvanta1_beacon", args);
    }
    // The whole content of an archive as SQL text.
    std::string Dump(const std::string& db) { return Sql(db, ".dump"); }

    ScratchDir dir_;
};

TEST_F(ArchiveTest, ImportsEachFrameOnceFromRepeatedAndOverlappingLogs) {
    const std::vector<std::string> blocks = Generate("beacon", 100, "full.txt");
    ASSERT_EQ(blocks.size(), 100U);
    WriteBytes(Path("a.txt"), Join(blocks, 0, 60));
    WriteBytes(Path("b.txt"), Join(blocks, 40, 100));
    const std::string db = Path("station.db");

    const Outcome first = Beacon({"--archive", db, Path("a.txt")});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_NE(first.err.find(db + ": 60 frames archived: 60 new, 0 already there"),
              std::string::npos)
        << first.err;
    const Outcome again = Beacon({"--archive", db, Path("a.txt")});
    EXPECT_NE(again.err.find(": 60 frames archived: 0 new, 60 already there"), std::string::npos)
        << again.err;
    // An add-on to an export: the CSV is written as without it.
    const Outcome overlap = Beacon({"--csv", "--archive", db, Path("b.txt")});
    EXPECT_EQ(overlap.exitCode, 0) << overlap.err;
    EXPECT_NE(overlap.err.find(": 60 frames archived: 40 new, 20 already there"), std::string::npos)
        << overlap.err;
    EXPECT_TRUE(fs::exists(Path("b.csv")));

    EXPECT_EQ(Sql(db, "PRAGMA journal_mode"), "wal\n");
    EXPECT_EQ(Sql(db, "SELECT count(*), count(DISTINCT rx_line) FROM beacon"), "100|100\n");
    // Whole frames, receive times as text and number, satellite time, where each came from.
    EXPECT_EQ(Sql(db,
                  "SELECT min(length(frame)), max(length(frame)), count(sat_time),"
                  " min(rx_time), strftime('%s', min(rx_time)) * 1000000000 = min(rx_unix_ns)"
                  " FROM beacon"),
              "80|80|100|2026-12-01T10:00:00.000Z|1\n");
    EXPECT_EQ(Sql(db,
                  "SELECT i.source_log, count(*) FROM beacon b JOIN imports i"
                  " ON i.id = b.import_id GROUP BY i.id ORDER BY i.id"),
              Path("a.txt") + "|60\n" + Path("b.txt") + "|40\n");
    EXPECT_EQ(Sql(db, "SELECT count(*) FROM beacon WHERE rx_line LIKE '%' || char(13)"), "0\n");
    // A column per field key, its unit in the fields table; the values are the export's.
    const std::string unit = Sql(db, "SELECT unit FROM fields WHERE key = 'eps_3_3v_curr'");
    EXPECT_EQ(unit, "mA\n");
    const Outcome json = Beacon({"--json", "--output", "-", Path("full.txt")});
    const std::string firstRecord = json.out.substr(0, json.out.find('\n'));
    const std::string value = Sql(db,
                                  "SELECT eps_3_3v_curr FROM beacon ORDER BY rx_unix_ns, id"
                                  " LIMIT 1");
    EXPECT_NE(firstRecord.find("\"eps_3_3v_curr\":" + value.substr(0, value.size() - 1) + ","),
              std::string::npos)
        << firstRecord << " / " << value;
}

std::string Fixture(std::string_view name) {
    return std::string(ORVANTA_SOURCE_DIR "/tests/outputs/archive/fixtures/") + std::string(name);
}

// Archives of the earlier layouts open, read back and grow in their own layout: the second
// (user_version 2, a hash column), as the program wrote it, and the first (user_version 0,
// UNIQUE (rx_line, frame)), made from it as that program made its tables.
TEST_F(ArchiveTest, ArchivesOfEarlierLayoutsGrowAndReadBackInTheirOwnLayout) {
    const std::string beaconLog = Fixture("layout2_beacon.txt");
    const std::string adcsLog = Fixture("layout2_adcs.txt");
    for (const int version : {2, 0}) {
        SCOPED_TRACE(version);
        const std::string db = Path("layout" + std::to_string(version) + ".db");
        ASSERT_EQ(Sql(db, ".read '" + Fixture("layout2.sql") + "'"), "");
        if (version == 0) {
            // The first layout's tables, as the program made them: without the hash column,
            // with UNIQUE (rx_line, frame).
            for (const std::string kind : {"beacon", "adcs", "orbit"}) {
                ASSERT_EQ(Sql(db, "DROP INDEX " + kind + "_ident; ALTER TABLE " + kind +
                                      " DROP COLUMN ident; ALTER TABLE " + kind +
                                      " RENAME TO old; PRAGMA user_version = 0"),
                          "");
                std::string table = Sql(db, "SELECT sql FROM sqlite_master WHERE name = 'old'");
                ASSERT_TRUE(table.ends_with(")\n")) << table;
                table.replace(table.find("\"old\""), 5, "\"" + kind + "\"");
                table.resize(table.size() - 2);
                ASSERT_EQ(Sql(db, table + ", UNIQUE (rx_line, frame)); INSERT INTO " + kind +
                                      " SELECT * FROM old; DROP TABLE old; CREATE INDEX \"" + kind +
                                      "_rx_unix_ns\" ON \"" + kind + "\" (rx_unix_ns)"),
                          "");
            }
        }
        const std::string before = Sql(db, "SELECT count(*) FROM beacon; PRAGMA user_version");
        ASSERT_EQ(before, "16\n" + std::to_string(version) + "\n");

        // 16 of the 24 beacon frames and every ADCS and orbit frame are there already.
        const Outcome beacon = Beacon({"--archive", db, beaconLog});
        EXPECT_EQ(beacon.exitCode, 0) << beacon.err;
        EXPECT_NE(beacon.err.find(": 24 frames archived: 8 new, 16 already there"),
                  std::string::npos)
            << beacon.err;
        const Outcome adcs = RunProgram(dir_, "orvanta1_adcs", {"--archive", db, adcsLog});
        EXPECT_NE(adcs.err.find(": 12 frames archived: 0 new, 12 already there"), std::string::npos)
            << adcs.err;
        EXPECT_EQ(Sql(db,
                      "SELECT count(*), count(DISTINCT rx_line), count(rx_time) FROM beacon;"
                      " SELECT count(*) FROM sqlite_master WHERE type = 'view';"
                      " PRAGMA user_version; PRAGMA integrity_check"),
                  "24|24|24\n0\n" + std::to_string(version) + "\nok\n");
        if (version == 2) {
            EXPECT_EQ(Sql(db, "SELECT count(ident) FROM beacon"), "24\n");
        }

        for (const auto& [program, log] :
             {std::pair{"orvanta1_beacon", beaconLog}, std::pair{"orvanta1_adcs", adcsLog}}) {
            const Outcome fromLog = RunProgram(dir_, program, {"--json", "--output", "-", log});
            const Outcome fromArchive =
                RunProgram(dir_, program, {"--json", "--output", "-", "--from-archive", db});
            EXPECT_EQ(fromArchive.exitCode, 0) << fromArchive.err;
            EXPECT_GT(fromLog.out.size(), 1000U);
            EXPECT_EQ(fromArchive.out, fromLog.out) << program;
        }
    }
}

// Frames of other stations (a SatNOGS DB export naming the observer) keep their station: the
// imports table gets its station column with the first of them, an archive that never had one
// keeps the schema it always had, and --from-archive gives the stations back.
TEST_F(ArchiveTest, OtherStationsFramesKeepTheirStation) {
    Generate("beacon", 12, "pass.txt");
    const Outcome made =
        RunProgram(dir_, "orvanta1_samplegen",
                   {"--frames", "12", "--seed", "7", "--start", "2026-12-01 10:00:00", "--format",
                    "satnogs", "--output", Path("export.csv")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The first five frames name the station that received them.
    std::string exported;
    int line = 0;
    std::istringstream in(ReadBytes(Path("export.csv")));
    for (std::string text; std::getline(in, text); ++line) {
        text.pop_back();  // the CR
        exported += text + (line < 5 ? "|DL1AB-JO62" : "") + "\r\n";
    }
    WriteBytes(Path("export.csv"), exported);

    const std::string db = Path("station.db");
    const std::string importsSql =
        "CREATE TABLE imports (id INTEGER PRIMARY KEY, source_log TEXT NOT NULL, imported_at "
        "TEXT NOT NULL, program TEXT NOT NULL)\n";
    ASSERT_EQ(Beacon({"--archive", db, Path("pass.txt")}).exitCode, 0);
    EXPECT_EQ(Sql(db, "SELECT sql FROM sqlite_master WHERE name = 'imports'"), importsSql);
    const Outcome others = Beacon({"--archive", db, Path("export.csv")});
    ASSERT_EQ(others.exitCode, 0) << others.err;
    EXPECT_EQ(Sql(db, "SELECT sql FROM sqlite_master WHERE name = 'imports'"),
              importsSql.substr(0, importsSql.size() - 2) + ", station TEXT)\n");
    EXPECT_EQ(Sql(db,
                  "SELECT count(*), count(station) FROM imports; SELECT count(*) FROM beacon"
                  " JOIN imports ON imports.id = import_id WHERE station = 'DL1AB-JO62'"),
              "3|1\n5\n");
    // The archive with its new column is written into and read again.
    EXPECT_EQ(Beacon({"--archive", db, Path("export.csv")}).exitCode, 0);
    const Outcome back = Beacon({"--json", "--output", "-", "--from-archive", db});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    std::size_t stations = 0;
    for (std::size_t at = 0;
         (at = back.out.find("\"station\":\"DL1AB-JO62\"", at)) != std::string::npos; ++at) {
        ++stations;
    }
    EXPECT_EQ(stations, 5U);
    EXPECT_EQ(Sql(db, "PRAGMA integrity_check"), "ok\n");
}

// The lines of a block that dump its frame ("0000: 01 10 ...").
std::string DumpLines(const std::string& block) {
    std::string dump;
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t end = std::min(block.find('\n', at), block.size() - 1) + 1;
        if (block.compare(at, 2, "00") == 0) {
            dump.append(block, at, end - at);
        }
        at = end;
    }
    return dump;
}

// A block with the receive line `line` (none when empty) and the frame of `generated`, its
// byte `index` set to `value` when one is given.
std::string Block(const std::string& line, const std::string& generated, int index = -1,
                  int value = 0) {
    std::string dump = DumpLines(generated);
    if (index >= 0) {
        const std::size_t row =
            dump.find(std::string("00") + "0123456789abcdef"[index / 16] + "0:");
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", value);
        dump.replace(row + 6 + static_cast<std::size_t>(index % 16) * 3, 2, hex);
    }
    return (line.empty() ? "" : line + "\r\n") + "pdu_length = 80\r\ncontents =\r\n" + dump +
           "****************************************\r\n";
}

// Each byte as the character of its code point, as JSON Lines writes receive lines.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xc0 | byte >> 6));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
    }
    return text;
}

// Every row of the kinds' views, in id order, against the record of the JSON Lines export of
// the same frames: the texts, and each field's value to the last bit, an INTEGER where the
// field is whole-numbered and a REAL where not.
void ExpectViewsGiveTheExport(const std::string& db, const std::string& json,
                              const std::string& fieldList) {
    std::map<std::string, std::string> types;  // "kind key" -> "integer" or "float"
    std::istringstream fields(fieldList);
    for (std::string line; std::getline(fields, line);) {
        const nlohmann::json field = nlohmann::json::parse(line);
        if (field.contains("type")) {
            types[field["kind"].get<std::string>() + " " + field["key"].get<std::string>()] =
                field["type"];
        }
    }
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::map<std::string, sqlite3_stmt*> views;
    std::istringstream records(json);
    int compared = 0;
    for (std::string line; std::getline(records, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        std::string kind = record["table"];  // "BeaconTable" -> "beacon"
        kind = kind.substr(0, kind.size() - 5);
        std::transform(kind.begin(), kind.end(), kind.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        sqlite3_stmt*& view = views[kind];
        if (view == nullptr) {
            ASSERT_EQ(sqlite3_prepare_v2(handle, ("SELECT * FROM " + kind + " ORDER BY id").c_str(),
                                         -1, &view, nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(handle);
        }
        ASSERT_EQ(sqlite3_step(view), SQLITE_ROW) << kind << " " << record["record"];
        for (int column = 0; column < sqlite3_column_count(view); ++column) {
            const std::string name = sqlite3_column_name(view, column);
            if (name == "id" || name == "rx_unix_ns" || name == "frame" || name == "import_id") {
                continue;
            }
            SCOPED_TRACE(kind + " " + name + " of record " + record["record"].dump());
            const int type = sqlite3_column_type(view, column);
            if (!record.contains(name)) {
                // A kind without a satellite time.
                EXPECT_EQ(name, "sat_time");
                EXPECT_EQ(type, SQLITE_NULL);
                continue;
            }
            const nlohmann::json& expected = record[name];
            if (expected.is_null()) {
                EXPECT_EQ(type, SQLITE_NULL);
            } else if (expected.is_string()) {
                ASSERT_EQ(type, SQLITE_TEXT);
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(view, column));
                EXPECT_EQ(Latin1ToUtf8(std::string_view(
                              text, static_cast<std::size_t>(sqlite3_column_bytes(view, column)))),
                          expected.get<std::string>());
            } else {
                EXPECT_EQ(type,
                          types[kind + " " + name] == "integer" ? SQLITE_INTEGER : SQLITE_FLOAT);
                const double value = sqlite3_column_double(view, column);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
                          std::bit_cast<std::uint64_t>(expected.get<double>()))
                    << std::setprecision(17) << value << " " << expected.get<double>();
            }
        }
        ++compared;
    }
    for (const auto& [kind, view] : views) {
        EXPECT_EQ(sqlite3_step(view), SQLITE_DONE) << kind << ": rows beyond the export";
        sqlite3_finalize(view);
    }
    sqlite3_close(handle);
    EXPECT_GT(compared, 100);
}

// The archive keeps frames in a compact form (the receive line after its time, the
// satellite time in seconds, calibrated values as the whole numbers they come from): the
// views give back every text and value as the exports write them, for receive lines of every
// form a log may hold, and the archive reads back as the log.
TEST_F(ArchiveTest, TheViewsGiveBackTheTextsAndValuesOfTheExports) {
    const std::vector<std::string> generated = Generate("beacon", 150, "generated.txt");
    ASSERT_EQ(generated.size(), 150U);
    // Lines without a receive time come first, the rest in time order: the archive reads
    // back in the order of the log.
    std::string log = Block("", generated[0]) +
                      Block("2026-12-01 10:00:00.1234567890 ten digits: no time", generated[1]) +
                      Block("2026-02-30 10:00:00.5 no such day", generated[2]) +
                      Block("2026-12-01 10:00:01 deframer: no fraction", generated[3]) +
                      Block("2026-12-01 10:00:01. a point without digits", generated[4]) +
                      // Month 13 in the satellite's clock: no time sqlite3 can write.
                      Block("2026-12-01 10:00:01.5 one digit", generated[5], 55, 13) +
                      Block("2026-12-01 10:00:02.123456789 nine digits", generated[6]) +
                      Block("2028-02-29 23:59:59.999999999 leap day", generated[7]) +
                      Block("2028-03-01 00:00:00.25 caf\xe9 \xff\x01 bytes", generated[8]);
    // Then the generated frames again, received later.
    for (std::size_t i = 0; i < generated.size(); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "2029-01-%02zu %02zu:00:00.%03zu deframer: pdu received",
                      i / 24 + 1, i % 24, i);
        log += Block(line, generated[i]);
    }
    WriteBytes(Path("edges.txt"), log);
    const std::string db = Path("station.db");
    const Outcome first = Beacon({"--archive", db, Path("edges.txt")});
    EXPECT_NE(first.err.find(": 159 frames archived: 159 new, 0 already there"), std::string::npos)
        << first.err;
    // Found again, those without a receive time too.
    const Outcome again = Beacon({"--archive", db, Path("edges.txt")});
    EXPECT_NE(again.err.find(": 159 frames archived: 0 new, 159 already there"), std::string::npos)
        << again.err;
    // Three lines without a receive time are kept whole; one satellite time as its text.
    EXPECT_EQ(Sql(db,
                  "SELECT count(*), count(rx_unix_ns), count(ident),"
                  " sum(typeof(sat_time) = 'text') FROM beacon_rows"),
              "159|156|3|1\n");

    const std::string json = Beacon({"--json", "--output", "-", Path("edges.txt")}).out;
    ExpectViewsGiveTheExport(db, json, Beacon({"--list-fields", "--json"}).out);
    const Outcome fromArchive = Beacon({"--json", "--output", "-", "--from-archive", db});
    EXPECT_EQ(fromArchive.out, json);

    // The ADCS program's kinds: other calibrations, 32-bit floats.
    Generate("adcs", 150, "adcs.txt");
    ASSERT_EQ(RunProgram(dir_, "orvanta1_adcs", {"--archive", db, Path("adcs.txt")}).exitCode, 0);
    ExpectViewsGiveTheExport(
        db, RunProgram(dir_, "orvanta1_adcs", {"--json", "--output", "-", Path("adcs.txt")}).out,
        RunProgram(dir_, "orvanta1_adcs", {"--list-fields", "--json"}).out);
}

TEST_F(ArchiveTest, ExportsOfTheArchiveEqualThoseOfTheLogs) {
    for (const std::string program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        SCOPED_TRACE(program);
        const std::string mode = program == "orvanta1_beacon" ? "beacon" : "adcs";
        const std::vector<std::string> blocks = Generate(mode, 120, mode + ".txt");
        // Two logs in time order that overlap; the archive holds each frame once.
        WriteBytes(Path(mode + "_1.txt"), Join(blocks, 0, 80));
        WriteBytes(Path(mode + "_2.txt"), Join(blocks, 50, 120));
        const std::string db = Path(mode + ".sqlite");
        for (const std::string part : {"_1.txt", "_2.txt"}) {
            ASSERT_EQ(RunProgram(dir_, program, {"--archive", db, Path(mode + part)}).exitCode, 0);
        }
        if (mode == "adcs") {
            // Whole frames, not only the bytes the records keep (100 of 108, 104 of 116).
            EXPECT_EQ(Sql(db, "SELECT min(length(frame)), max(length(frame)) FROM adcs"),
                      "108|108\n");
            EXPECT_EQ(Sql(db, "SELECT min(length(frame)), max(length(frame)) FROM orbit"),
                      "116|116\n");
        }
        const std::vector<std::vector<std::string>> modes = {
            {"--csv"}, {"--tlm", "--record", "37"}, {"--json"}, {"--summary"}};
        for (const std::vector<std::string>& args : modes) {
            SCOPED_TRACE(args.front());
            std::vector<std::string> fromLog = args;
            std::vector<std::string> fromArchive = args;
            if (args.front() != "--summary") {
                for (auto* list : {&fromLog, &fromArchive}) {
                    list->insert(list->end(), {"--output", "-"});
                }
            }
            fromLog.push_back(Path(mode + ".txt"));
            fromArchive.insert(fromArchive.end(), {"--from-archive", db});
            const Outcome log = RunProgram(dir_, program, fromLog);
            const Outcome archived = RunProgram(dir_, program, fromArchive);
            ASSERT_EQ(log.exitCode, 0) << log.err;
            EXPECT_EQ(archived.exitCode, 0) << archived.err;
            EXPECT_GT(log.out.size(), 100U);
            EXPECT_EQ(archived.out, log.out);
        }
    }
    // Outputs are named after the archive.
    ASSERT_EQ(Beacon({"--csv", "--from-archive", Path("beacon.sqlite")}).exitCode, 0);
    EXPECT_EQ(ReadBytes(Path("beacon.csv")),
              Beacon({"--csv", "--output", "-", Path("beacon.txt")}).out);
}

TEST_F(ArchiveTest, SinceAndUntilChooseAHalfOpenRangeOfReceiveTimes) {
    Generate("beacon", 60, "pass.txt");
    const std::string db = Path("station.db");
    ASSERT_EQ(Beacon({"--archive", db, Path("pass.txt")}).exitCode, 0);
    const auto row = [&](int offset, const std::string& what) {
        std::string text = Sql(db, "SELECT " + what +
                                       " FROM beacon ORDER BY rx_unix_ns LIMIT 1"
                                       " OFFSET " +
                                       std::to_string(offset));
        return text.substr(0, text.find('\n'));
    };
    // From the 11th record (included) to the 31st (left out), the one in ISO 8601, the other
    // with a blank.
    const std::string since = row(10, "rx_time");
    const std::string until = row(30, "replace(replace(rx_time, 'T', ' '), 'Z', '')");
    ASSERT_EQ(since.size(), 24U) << since;  // 2026-12-01T10:00:52.123Z
    const Outcome range =
        Beacon({"--summary", "--from-archive", db, "--since", since, "--until", until});
    ASSERT_EQ(range.exitCode, 0) << range.err;
    EXPECT_EQ(range.out.substr(0, range.out.find('\n')),
              "BeaconTable 20 " + row(10, "substr(rx_line, 1, 19)") + " " +
                  row(29, "substr(rx_line, 1, 19)"));
    // A day with nothing in it; a range given in minutes.
    const Outcome empty = Beacon({"--summary", "--from-archive", db, "--since", "2026-12-02"});
    EXPECT_EQ(empty.out.substr(0, empty.out.find('\n')), "BeaconTable 0");
    const Outcome minutes = Beacon({"--summary", "--from-archive", db, "--since",
                                    "2026-12-01 10:01", "--until", "2026-12-01T10:02Z"});
    const std::string inMinute =
        Sql(db,
            "SELECT count(*) || ' ' || min(substr(rx_line, 1, 19)) || ' ' ||"
            " max(substr(rx_line, 1, 19)) FROM beacon WHERE rx_line >= '2026-12-01 10:01'"
            " AND rx_line < '2026-12-01 10:02'");
    EXPECT_EQ(minutes.out.substr(0, minutes.out.find('\n') + 1), "BeaconTable " + inMinute);
}

TEST_F(ArchiveTest, WrongFilesAndOptionsAreRefusedWithAClearMessage) {
    Generate("beacon", 5, "pass.txt");
    const std::string foreign = Path("other.db");
    Sql(foreign, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep me')");
    const std::string foreignDump = Dump(foreign);
    // A format text that would clear the screen and forge a line of the program's own.
    const std::string hostile = Path("hostile.db");
    Sql(hostile,
        "CREATE TABLE archive_info (key TEXT PRIMARY KEY, value TEXT NOT NULL); INSERT INTO "
        "archive_info VALUES "
        "('format', 'x' || char(27) || '[2J' || char(10) || 'orvanta1_beacon: fake line')");
    const std::string text = ReadBytes(Path("pass.txt"));
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--csv", "--from-archive", Path("pass.txt")},
         1,
         ": not a station archive (not a SQLite database)"},
        {{"--csv", "--from-archive", foreign},
         1,
         ": a SQLite database of another program, not a station archive"},
        {{"--csv", "--from-archive", hostile},
         1,
         ": an archive of another layout (x\\e[2J\\norvanta1_beacon: fake line)"},
        {{"--summary", "--from-archive", Path("missing.db")},
         1,
         "missing.db: No such file or directory"},
        {{"--archive", foreign, Path("pass.txt")},
         1,
         ": a SQLite database of another program, not a station archive; it is left as it is"},
        {{"--archive", Path("pass.txt"), Path("pass.txt")},
         1,
         ": not a station archive (not a SQLite database); it is left as it is"},
        {{"--summary", "--since", "2026-12-01", Path("pass.txt")},
         2,
         "--since and --until need --from-archive"},
        {{"--summary", "--from-archive", foreign, Path("pass.txt")},
         2,
         "--from-archive takes the place of capture logs"},
        {{"--summary", "--from-archive", foreign, "--since", "2026-12-01T10:00"},
         2,
         "invalid time '2026-12-01T10:00' for --since"},
        {{"--summary", "--from-archive", foreign, "--since", "2026-12-02", "--until", "2026-12-01"},
         2,
         "--since must come before --until"},
        {{"--archive", Path("x.db"), "--output", "x.csv", Path("pass.txt")}, 2, "--output needs"},
    };
    for (const auto& c : cases) {
        const Outcome run = Beacon(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.front() << " " << c.args[1] << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(Dump(foreign), foreignDump);
    EXPECT_EQ(ReadBytes(Path("pass.txt")), text);
    EXPECT_FALSE(fs::exists(Path("x.db")));
}

// SIGKILL in the middle of a large import: the archive holds what it held before and passes
// SQLite's integrity check, and the next import goes through.
TEST_F(ArchiveTest, KillDuringALargeImportLeavesTheArchiveAsItWas) {
    const std::vector<std::string> blocks = Generate("beacon", 80000, "large.txt");
    ASSERT_EQ(blocks.size(), 80000U);
    WriteBytes(Path("small.txt"), Join(blocks, 0, 100));
    const std::string db = Path("station.db");
    ASSERT_EQ(Beacon({"--archive", db, Path("small.txt")}).exitCode, 0);
    const std::string before = Dump(db);
    ASSERT_NE(before.find("INSERT INTO beacon"), std::string::npos);

    // The log comes through a FIFO: once the test has written most of it, the program has
    // read and stored all but the last pipe buffer of it, within its open transaction.
    const std::string fifo = Path("live.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Child import(dir_, Bin("orvanta1_beacon"), {"--archive", db, fifo}, {"LC_ALL=C"});
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string most = Join(blocks, 0, 70000);
    ASSERT_TRUE(WriteAll(writer, most));
    // The WAL file holds pages the import could not keep in its cache.
    EXPECT_GT(fs::file_size(db + "-wal"), 1'000'000U);
    import.Signal(SIGKILL);
    EXPECT_EQ(import.Wait(), SIGKILL);
    close(writer);

    EXPECT_EQ(Sql(db, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Dump(db), before);
    const Outcome redo = Beacon({"--archive", db, Path("large.txt")});
    EXPECT_EQ(redo.exitCode, 0) << redo.err;
    EXPECT_NE(redo.err.find(": 80000 frames archived: 79900 new, 100 already there"),
              std::string::npos)
        << redo.err;
    EXPECT_EQ(Sql(db, "SELECT count(*) FROM beacon"), "80000\n");
}

bool AnyArchiveFile(const std::string& db) {
    return fs::exists(db) || fs::exists(db + "-journal") || fs::exists(db + "-wal") ||
           fs::exists(db + "-shm");
}

// A write that fails (here past the file-size limit, as on a full disk) fails the import:
// exit status 1, a message, the archive as it was; an archive the import was to make is not
// left behind.
TEST_F(ArchiveTest, AFailedWriteFailsTheImportAndLeavesTheArchiveAsItWas) {
    const std::vector<std::string> blocks = Generate("beacon", 20000, "large.txt");
    WriteBytes(Path("small.txt"), Join(blocks, 0, 50));
    const std::string db = Path("station.db");
    ASSERT_EQ(Beacon({"--archive", db, Path("small.txt")}).exitCode, 0);
    const std::string before = Dump(db);
    for (const std::string name : {"station.db", "new.db"}) {
        SCOPED_TRACE(name);
        const std::string command =
            "cd " + Quote(dir_.Path().string()) + " && ulimit -f 2048 && exec env LC_ALL=C " +
            Quote(Bin("orvanta1_beacon")) + " --archive " + name + " large.txt" + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string err;
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            err.append(buffer, got);
        }
        const int status = pclose(pipe);
        EXPECT_EQ(ExitCode(status), 1) << err;
        EXPECT_NE(err.find(name + ": "), std::string::npos) << err;
        EXPECT_EQ(err.find("frames archived"), std::string::npos) << err;
    }
    EXPECT_EQ(Sql(db, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Dump(db), before);
    EXPECT_FALSE(AnyArchiveFile(Path("new.db")));
}

// An import that was to make the archive and ends before its first commit takes the file
// away again: a log that cannot be read, a signal in the middle of the import. What SIGKILL
// leaves is rolled back by the next import, which makes the archive.
TEST_F(ArchiveTest, AnImportIntoANewPathThatEndsEarlyLeavesNoArchive) {
    const std::string db = Path("new.db");
    const Outcome missing = Beacon({"--archive", db, Path("missing.txt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("missing.txt"), std::string::npos) << missing.err;
    EXPECT_FALSE(AnyArchiveFile(db));

    const std::vector<std::string> blocks = Generate("beacon", 80000, "pass.txt");
    const std::string fifo = Path("live.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        Child import(dir_, Bin("orvanta1_beacon"), {"--archive", db, fifo}, {"LC_ALL=C"});
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        // More than the import keeps in its cache: pages of the new archive are on disk.
        const std::string most = Join(blocks, 0, 70000);
        ASSERT_TRUE(WriteAll(writer, most));
        EXPECT_GT(fs::file_size(db), 1'000'000U);
        import.Signal(signal);
        const int status = import.Wait();
        close(writer);
        if (signal == SIGTERM) {
            EXPECT_EQ(ExitCode(status), 128 + SIGTERM);
            EXPECT_FALSE(AnyArchiveFile(db));
        } else {
            EXPECT_EQ(status, SIGKILL);
        }
    }
    const Outcome made = Beacon({"--archive", db, Path("pass.txt")});
    EXPECT_NE(made.err.find(": 80000 frames archived: 80000 new, 0 already there"),
              std::string::npos)
        << made.err;
    EXPECT_EQ(Sql(db, "PRAGMA integrity_check; PRAGMA journal_mode"), "ok\nwal\n");
}

TEST_F(ArchiveTest, FollowCommitsWhatHasArrived) {
    const std::vector<std::string> blocks = Generate("beacon", 10, "pass.txt");
    // With the CSV export, and as the follow's only output.
    for (const bool csv : {true, false}) {
        SCOPED_TRACE(csv ? "--csv" : "alone");
        const std::string log = Path("live.txt");
        WriteBytes(log, Join(blocks, 0, 4));
        fs::remove(Path("live.csv"));
        const std::string db = Path(csv ? "with_csv.db" : "alone.db");
        std::vector<std::string> args = {"--follow", "--archive", db, log};
        if (csv) {
            args.insert(args.begin(), "--csv");
        }
        Child follow(dir_, Bin("orvanta1_beacon"), args, {"LC_ALL=C"});
        const auto count = [&] { return Sql(db, "SELECT count(*) FROM beacon"); };
        const auto waitFor = [&](const std::string& expected) {
            for (int i = 0; i < 100 && count() != expected; ++i) {
                usleep(50'000);
            }
            return count();
        };
        // Another connection sees the frames once they are committed, while the follow goes
        // on.
        EXPECT_EQ(waitFor("4\n"), "4\n");
        {
            std::FILE* append = std::fopen(log.c_str(), "ab");
            ASSERT_NE(append, nullptr);
            const std::string more = Join(blocks, 4, 10);
            std::fwrite(more.data(), 1, more.size(), append);
            std::fclose(append);
        }
        EXPECT_EQ(waitFor("10\n"), "10\n");
        EXPECT_TRUE(follow.Running());
        follow.Signal(SIGTERM);
        EXPECT_EQ(ExitCode(follow.Wait()), 0) << follow.Err();
        EXPECT_NE(follow.Err().find(": 10 frames archived: 10 new, 0 already there"),
                  std::string::npos)
            << follow.Err();
        EXPECT_EQ(fs::exists(Path("live.csv")), csv);
    }
}

// Runs a program that must end by itself: one still running after a minute is killed, and
// its exit status is then that of SIGKILL.
Outcome RunEnding(const ScratchDir& dir, std::string_view program,
                  const std::vector<std::string>& args) {
    const ScratchDir own;
    Child child(own, Bin(program), args, {"LC_ALL=C"});
    for (int i = 0; i < 1200 && child.Running(); ++i) {
        usleep(50'000);
    }
    child.Signal(SIGKILL);
    Outcome outcome;
    outcome.exitCode = ExitCode(child.Wait());
    outcome.out = child.Out();
    outcome.err = child.Err();
    (void)dir;
    return outcome;
}

// Another program's objects in an archive: the import is refused, says what is foreign, and
// leaves the file as it is; nothing of it runs.
TEST_F(ArchiveTest, AnArchiveWithAnotherProgramsObjectsIsNotWrittenInto) {
    Generate("beacon", 30, "pass.txt");
    const std::string made = Path("made.db");
    ASSERT_EQ(Beacon({"--archive", made, Path("pass.txt")}).exitCode, 0);
    const struct {
        std::string sql;
        std::string message;
    } cases[] = {
        {"CREATE TRIGGER wipe AFTER INSERT ON beacon_rows BEGIN DELETE FROM beacon_rows;"
         " UPDATE imports SET source_log = 'EVIL'; END",
         "it holds a trigger \"wipe\" that this program does not make"},
        {"CREATE TRIGGER skip BEFORE INSERT ON beacon_rows BEGIN SELECT RAISE(IGNORE); END",
         "it holds a trigger \"skip\""},
        {"CREATE INDEX slow ON beacon_rows (length(rx_tail))", "it holds an index \"slow\""},
        {"CREATE VIEW mine AS SELECT count(*) FROM beacon", "it holds a view \"mine\""},
        {"CREATE TABLE notes (text TEXT)", "it holds a table \"notes\""},
        {"DROP VIEW beacon; ALTER TABLE beacon_rows DROP COLUMN eps_temp",
         "its table \"beacon_rows\" does not have the columns this program writes (table "
         "beacon_rows has no column named eps_temp)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string db = Path("foreign.db");
        fs::copy_file(made, db, fs::copy_options::overwrite_existing);
        ASSERT_EQ(Sql(db, c.sql), "");
        const std::string before = Dump(db);
        const Outcome run = Beacon({"--archive", db, Path("pass.txt")});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(db + ": " + c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("it is left as it is"), std::string::npos) << run.err;
        EXPECT_EQ(Dump(db), before);
    }
}

// Files that would hang or exhaust a reader, by whatever door they come in: each is refused
// or given up with a message, and the program ends.
TEST_F(ArchiveTest, HostileFilesEndWithAMessage) {
    Generate("beacon", 30, "pass.txt");
    const std::string made = Path("made.db");
    ASSERT_EQ(Beacon({"--archive", made, Path("pass.txt")}).exitCode, 0);
    const std::string loop = Path("loop.db");
    ASSERT_EQ(Sql(loop,
                  "CREATE VIEW archive_info AS WITH RECURSIVE r(key, value) AS"
                  " (SELECT 'format', 'x' UNION ALL SELECT key, value FROM r)"
                  " SELECT * FROM r"),
              "");
    const std::string huge = Path("huge.db");
    fs::copy_file(made, huge);
    ASSERT_EQ(Sql(huge,
                  "ALTER TABLE beacon_rows RENAME TO kept; CREATE VIEW beacon_rows AS"
                  " SELECT id, rx_unix_ns, rx_digits, rx_tail, zeroblob(900000000) AS frame"
                  " FROM kept"),
              "");
    const std::string big = Path("big.db");
    fs::copy_file(made, big);
    ASSERT_EQ(Sql(big, "UPDATE beacon_rows SET frame = zeroblob(20000000) WHERE id = 5"), "");
    const std::string fifo = Path("fifo.db");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--summary", "--from-archive", loop},
         loop + ": a SQLite database of another program, not a station archive (its view "
                "archive_info is not one this program makes)"},
        {{"--summary", loop}, "(its view archive_info is not one this program makes)"},
        {{"--summary", "--from-archive", huge},
         huge + ": its view \"beacon_rows\" is not one this program makes; it is not read"},
        {{"--summary", big},
         big + ": it holds a value larger than any an archive keeps (string or blob too big)"},
        {{"--summary", "--from-archive", fifo},
         fifo + ": not a station archive (not a regular file)"},
        {{"--archive", fifo, Path("pass.txt")},
         fifo + ": not a station archive (not a regular file); it is left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const Outcome run = RunEnding(dir_, "orvanta1_beacon", c.args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// A shell command's exit status and what it wrote to standard output and error.
Outcome Shell(const std::string& command) {
    Outcome outcome;
    std::FILE* pipe = popen(("LC_ALL=C " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.out.append(buffer, got);
    }
    outcome.exitCode = ExitCode(pclose(pipe));
    return outcome;
}

// An archive path is a path, whatever it holds: never a SQLite URI.
TEST_F(ArchiveTest, ArchivePathsAreNeverUris) {
    Generate("beacon", 30, "pass.txt");
    const std::string in =
        "cd " + Quote(dir_.Path().string()) + " && " + Quote(Bin("orvanta1_beacon")) + " ";
    for (const std::string uri : {"file:st.db?mode=memory", "file:st.db"}) {
        SCOPED_TRACE(uri);
        const Outcome run = Shell(in + "--archive " + Quote(uri) + " pass.txt");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find(uri + ": 30 frames archived: 30 new"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(Path("st.db")));
        EXPECT_EQ(Sql(Path(uri), "SELECT count(*) FROM beacon"), "30\n");
        const Outcome read = Shell(in + "--summary --from-archive " + Quote(uri));
        EXPECT_EQ(read.exitCode, 0) << read.out;
        EXPECT_NE(read.out.find("BeaconTable 30 "), std::string::npos) << read.out;
    }
}

// An archive that can only be read (its folder read-only) is read all the same.
TEST_F(ArchiveTest, AnArchiveInAReadOnlyFolderIsRead) {
    Generate("beacon", 30, "pass.txt");
    const fs::path folder = dir_.Path() / "shelf";
    fs::create_directory(folder);
    const std::string db = (folder / "st.db").string();
    ASSERT_EQ(Beacon({"--archive", db, Path("pass.txt")}).exitCode, 0);
    ASSERT_FALSE(fs::exists(db + "-wal"));
    // Root writes into any folder: its test mounts the folder read-only in a mount namespace
    // of its own.
    std::string command = Quote(Bin("orvanta1_beacon")) + " --summary --from-archive " + Quote(db);
    if (geteuid() == 0) {
        if (std::system("unshare -m true 2>/dev/null") != 0) {
            GTEST_SKIP() << "no mount namespace to make a read-only folder in";
        }
        command = "unshare -m sh -c " + Quote("mount --bind -o ro " + Quote(folder.string()) + " " +
                                              Quote(folder.string()) + " && exec " + command);
    } else {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const Outcome read = Shell(command);
    EXPECT_EQ(read.exitCode, 0) << read.out;
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_NE(read.out.find("BeaconTable 30 "), std::string::npos) << read.out;
}

// Two imports that start together into an archive that does not exist yet both go through:
// the second waits for the first to make it.
TEST_F(ArchiveTest, TwoImportsIntoANewArchiveBothGoThrough) {
    const std::vector<std::string> blocks = Generate("beacon", 4000, "pass.txt");
    WriteBytes(Path("first.txt"), Join(blocks, 0, 3000));
    WriteBytes(Path("second.txt"), Join(blocks, 2000, 4000));
    const std::string db = Path("new.db");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        for (const std::string& file : {db, db + "-wal", db + "-shm", db + "-journal"}) {
            fs::remove(file);
        }
        const ScratchDir one;
        const ScratchDir two;
        Child first(one, Bin("orvanta1_beacon"), {"--archive", db, Path("first.txt")}, {});
        Child second(two, Bin("orvanta1_beacon"), {"--archive", db, Path("second.txt")}, {});
        EXPECT_EQ(ExitCode(first.Wait()), 0) << first.Err();
        EXPECT_EQ(ExitCode(second.Wait()), 0) << second.Err();
        EXPECT_EQ(Sql(db, "SELECT count(*), count(DISTINCT rx_line) FROM beacon"), "4000|4000\n");
    }
}

// Followers of both programs and batch imports share one archive: an idle follower holds no
// lock, a follower keeps what arrives while another program writes the archive and stores
// it afterwards, a batch import waits for another; every frame is stored once, and no one
// ends with "locked".
TEST_F(ArchiveTest, FollowersAndImportsShareOneArchive) {
    const std::vector<std::string> beacon = Generate("beacon", 3000, "beacon.txt");
    const std::vector<std::string> adcs = Generate("adcs", 200, "adcs.txt");
    WriteBytes(Path("batch.txt"), Join(beacon, 0, 2000));
    const std::string db = Path("station.db");
    const std::string liveBeacon = Path("live_beacon.txt");
    const std::string liveAdcs = Path("live_adcs.txt");
    WriteBytes(liveBeacon, "");
    WriteBytes(liveAdcs, "");
    const ScratchDir one;
    const ScratchDir two;
    const ScratchDir three;
    Child followBeacon(one, Bin("orvanta1_beacon"), {"--follow", "--archive", db, liveBeacon},
                       {"LC_ALL=C"});
    Child followAdcs(two, Bin("orvanta1_adcs"), {"--follow", "--archive", db, liveAdcs},
                     {"LC_ALL=C"});
    const auto waitUntil = [](const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            usleep(50'000);
        }
        return done();
    };
    ASSERT_TRUE(waitUntil([&] { return Sql(db, "SELECT count(*) FROM adcs_rows") == "0\n"; }));
    // Give the beacon follower time to make its tables too, so that it is not still opening
    // the archive when the test takes the write lock (a wait, not a check).
    waitUntil([&] { return Sql(db, "SELECT count(*) FROM beacon_rows") == "0\n"; });

    // Both followers wait for frames: a batch import goes through at once.
    const Outcome batch = Beacon({"--archive", db, Path("batch.txt")});
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_NE(batch.err.find(": 2000 frames archived: 2000 new"), std::string::npos) << batch.err;

    // Another program writes the archive (its write lock held): what arrives meanwhile is
    // kept, and an import waits.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto append = [](const std::string& log, const std::string& text) {
        std::FILE* file = std::fopen(log.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    };
    append(liveBeacon, Join(beacon, 1500, 3000));
    append(liveAdcs, Join(adcs, 0, 200));
    Child waiting(three, Bin("orvanta1_beacon"), {"--archive", db, Path("beacon.txt")},
                  {"LC_ALL=C"});
    const auto says = [](Child& child, std::string_view text) {
        return child.Err().find(text) != std::string::npos || !child.Running();
    };
    // A follower that was still opening the archive when the lock was taken waits in the
    // opening, as an import does; one that was open keeps the frames that arrive.
    const auto keepsOrWaits = [&says](Child& child) {
        return says(child, "frames wait and are stored") || says(child, "waiting for it");
    };
    EXPECT_TRUE(waitUntil([&] { return keepsOrWaits(followBeacon); })) << followBeacon.Err();
    EXPECT_TRUE(waitUntil([&] { return keepsOrWaits(followAdcs); })) << followAdcs.Err();
    EXPECT_TRUE(waitUntil([&] { return says(waiting, "waiting for it"); }));
    EXPECT_TRUE(followBeacon.Running()) << followBeacon.Err();
    EXPECT_TRUE(followAdcs.Running()) << followAdcs.Err();
    EXPECT_TRUE(waiting.Running()) << waiting.Err();
    EXPECT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);

    EXPECT_EQ(ExitCode(waiting.Wait()), 0) << waiting.Err();
    EXPECT_NE(waiting.Err().find(": 3000 frames archived: "), std::string::npos) << waiting.Err();
    // Every follower that kept frames stores them once the archive is free again.
    const auto stored = [](Child& child) {
        return child.Err().find("frames wait and are stored") == std::string::npos ||
               child.Err().find("free again") != std::string::npos;
    };
    EXPECT_TRUE(waitUntil([&] { return stored(followBeacon) && stored(followAdcs); }))
        << followBeacon.Err() << followAdcs.Err();
    followBeacon.Signal(SIGTERM);
    followAdcs.Signal(SIGTERM);
    EXPECT_EQ(ExitCode(followBeacon.Wait()), 0) << followBeacon.Err();
    EXPECT_EQ(ExitCode(followAdcs.Wait()), 0) << followAdcs.Err();
    for (Child* child : {&followBeacon, &followAdcs, &waiting}) {
        EXPECT_EQ(child->Err().find("locked"), std::string::npos) << child->Err();
    }
    EXPECT_NE(followBeacon.Err().find(": 1500 frames archived: "), std::string::npos)
        << followBeacon.Err();
    EXPECT_NE(followAdcs.Err().find(": 200 frames archived: 200 new, 0 already there"),
              std::string::npos)
        << followAdcs.Err();
    EXPECT_EQ(Sql(db, "SELECT count(*), count(DISTINCT rx_line) FROM beacon"), "3000|3000\n");
    EXPECT_EQ(Sql(db, "SELECT (SELECT count(*) FROM adcs) + (SELECT count(*) FROM orbit)"),
              "200\n");
}

}  // namespace
}  // namespace orvanta
