// End-to-end runs of the real programs on capture logs: whole output files are compared with
// expected files under tests/fixtures/cli, which were worked out from the frame layouts, the
// display formats and the file layouts by hand.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/common/program_run.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// ORVANTA_SOURCE_DIR joins the literal by string concatenation. Fixture paths are therefore
// absolute and do not depend on the working directory the shell changes to.
std::string Fixture(std::string_view name) {
    return std::string(ORVANTA_SOURCE_DIR "/tests/fixtures/cli/") + std::string(name);
}

// Wraps text in single quotes for sh, where nothing inside is special. A quote inside the text
// ends the quoted run, adds an escaped quote and opens a new run. For example, it's becomes
// 'it'\''s'.
std::string Quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The result of one run. exitCode is -1 when the shell did not exit normally, for instance when a
// signal ended it.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program of the build in `dir` with a clean locale environment (plus `env`, e.g.
// "LC_ALL=de_DE.UTF-8"); `prelude` is shell text run before it (limits, traps); `input`, when
// given, is a file piped into its standard input.
Outcome Program(const ScratchDir& dir, std::string_view program, std::vector<std::string> args,
                std::string_view env = "LC_ALL=C", std::string_view prelude = "",
                std::string_view input = "") {
    // The command starts by changing into the scratch directory. Relative paths in args and in the
    // expected messages therefore resolve there.
    std::string command = "cd " + Quote(dir.Path().string()) + " && ";
    if (!input.empty()) {
        command += "cat " + Quote(input) + " | ";
    }
    // The prelude runs in the same shell just before exec, so a ulimit or trap in it carries over
    // to the program that exec puts in the shell's place. env then unsets the three locale
    // variables before applying the case's assignments, so only those assignments decide the
    // locale.
    command.append(prelude);
    command += " exec env -u LC_ALL -u LC_NUMERIC -u LANG ";
    command.append(env);
    command += " " + Quote(testing::ProgramPath(program));
    for (const std::string& arg : args) {
        command += " " + Quote(arg);
    }
    // The capture files are named after the scratch directory but sit beside it, not in it. As a
    // result, dir.Names() lists only what the program itself left behind.
    const fs::path outFile = dir.Path().parent_path() / (dir.Path().filename().string() + ".out");
    const fs::path errFile = dir.Path().parent_path() / (dir.Path().filename().string() + ".err");
    command += " >" + Quote(outFile.string()) + " 2>" + Quote(errFile.string());
    // std::system hands the string to a shell, which starts sh -c with the whole quoted command as
    // one argument. Quote is applied twice because of this: once per word inside, once around the
    // whole.
    const int status = std::system(("sh -c " + Quote(command)).c_str());
    Outcome run;
    // For a normal exit the code is decoded from the wait status. Anything else, such as death by
    // a signal, gives -1, which matches no expected code.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadBytes(outFile);
    run.err = ReadBytes(errFile);
    // The capture files are removed after each run so the next run starts without them and they
    // never show up as outputs.
    fs::remove(outFile);
    fs::remove(errFile);
    return run;
}

// Copies fixture capture logs into the scratch directory, where the outputs will be written.
void CopyFixtures(const ScratchDir& dir, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        // copy_file with default options fails when the target exists. Each fixture can therefore
        // be copied only once into a given scratch directory.
        fs::copy_file(Fixture(name), dir / name);
    }
}

// The line a program prints on standard error for each file it writes. For example,
// Written("orvanta1_beacon", "frames.log") gives "orvanta1_beacon: frames.log has been written"
// followed by a newline.
std::string Written(std::string_view program, const std::string& path) {
    return std::string(program) + ": " + path + " has been written\n";
}

TEST(CommandLine, BeaconCsvReportAndFrameLogMatchTheExpectedFiles) {
    ScratchDir dir;
    CopyFixtures(dir, {"beacon_three.txt"});
    // With no --output, the CSV takes the log's name with a .csv extension in the log's folder.
    // The message goes to standard error, leaving standard output empty.
    Outcome run = Program(dir, "orvanta1_beacon", {"--csv", "beacon_three.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "beacon_three.csv"), ReadBytes(Fixture("beacon_three.csv")));
    EXPECT_EQ(run.err, Written("orvanta1_beacon", dir / "beacon_three.csv"));
    EXPECT_EQ(run.out, "");

    // --record 2 picks the second record for the .tlm report. --frame-log adds a second file. The
    // expected messages come in the order report first, then frame log, which is named exactly as
    // given.
    run = Program(dir, "orvanta1_beacon",
                  {"--tlm", "--record", "2", "--frame-log", "frames.log", "beacon_three.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "beacon_three.tlm"), ReadBytes(Fixture("beacon_three_record2.tlm")));
    EXPECT_EQ(ReadBytes(dir / "frames.log"), ReadBytes(Fixture("beacon_three.framelog")));
    EXPECT_EQ(run.err, Written("orvanta1_beacon", dir / "beacon_three.tlm") +
                           Written("orvanta1_beacon", "frames.log"));
    // Reading the capture log leaves it byte for byte as it was copied.
    EXPECT_EQ(ReadBytes(dir / "beacon_three.txt"), ReadBytes(Fixture("beacon_three.txt")));

    // "-" is standard output: the same bytes, and no file.
    run =
        Program(dir, "orvanta1_beacon", {"--tlm", "--record=2", "--output=-", "beacon_three.txt"});
    // --output=- sends the report to standard output. The listing afterwards holds only the files
    // of the two earlier runs, so no new file was made.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ReadBytes(Fixture("beacon_three_record2.tlm")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"beacon_three.csv", "beacon_three.tlm",
                                                     "beacon_three.txt", "frames.log"}));
}

TEST(CommandLine, AdcsExportCoversAdcsRecordsAndTheReportBothTables) {
    ScratchDir dir;
    CopyFixtures(dir, {"adcs_orbit.txt"});
    // Both the frame log and the capture log are given as full paths. The derived CSV still lands
    // beside the log.
    Outcome run = Program(dir, "orvanta1_adcs",
                          {"--csv", "--frame-log", dir / "orbit.log", dir / "adcs_orbit.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "adcs_orbit.csv"), ReadBytes(Fixture("adcs_orbit.csv")));
    EXPECT_EQ(ReadBytes(dir / "orbit.log"), ReadBytes(Fixture("adcs_orbit.framelog")));

    // Options may follow the log. Without --record, the .tlm is compared against the fixture for
    // record 1.
    run = Program(dir, "orvanta1_adcs", {"adcs_orbit.txt", "--tlm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "adcs_orbit.tlm"), ReadBytes(Fixture("adcs_orbit_record1.tlm")));
}

TEST(CommandLine, DecimalSeparatorFollowsTheLocaleVariablesInOrder) {
    struct Case {
        std::string env;
        std::string expected;
    };
    // Each case sets locale variables after Program has cleared them. LC_ALL beats LC_NUMERIC,
    // which beats LANG. That is why LC_ALL=C over a German LANG, and an English LC_ALL over a
    // German LC_NUMERIC, keep the dot. A German or French numeric setting that nothing overrides
    // gives the comma file.
    const std::vector<Case> cases = {
        {"LC_ALL=de_DE.UTF-8", "beacon_three_comma.csv"},
        {"LANG=de_DE.UTF-8", "beacon_three_comma.csv"},
        {"LC_NUMERIC=fr_FR.UTF-8 LANG=en_US.UTF-8", "beacon_three_comma.csv"},
        {"LC_ALL=C LANG=de_DE.UTF-8", "beacon_three.csv"},
        {"LC_ALL=en_GB.UTF-8 LC_NUMERIC=de_DE.UTF-8", "beacon_three.csv"},
    };
    ScratchDir dir;
    CopyFixtures(dir, {"beacon_three.txt"});
    // Every case rewrites the same beacon_three.csv, and it is compared before the next case runs.
    for (const Case& c : cases) {
        const Outcome run = Program(dir, "orvanta1_beacon", {"--csv", "beacon_three.txt"}, c.env);
        ASSERT_EQ(run.exitCode, 0) << c.env << ": " << run.err;
        EXPECT_EQ(ReadBytes(dir / "beacon_three.csv"), ReadBytes(Fixture(c.expected))) << c.env;
    }
}

TEST(CommandLine, BatchLoadsInPathOrderIgnoringCaseAndIsNamedAfterTheLastLog) {
    // a_first.txt holds the first beacon frame, B_second.txt the other two: loaded in the
    // order given (or in byte order, "B" before "a") the rows would come out of order.
    ScratchDir dir;
    CopyFixtures(dir, {"a_first.txt", "B_second.txt"});
    // The logs are given in reverse. The program orders them by path ignoring case, so a_first
    // comes before B_second. It names the export after the last log in that order, which is
    // B_second.
    const Outcome run = Program(dir, "orvanta1_beacon", {"--csv", "B_second.txt", "a_first.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "B_second.csv"), ReadBytes(Fixture("beacon_three.csv")));
    EXPECT_FALSE(fs::exists(dir / "a_first.csv"));
}

TEST(CommandLine, UnreadableCaptureLogEndsTheRunAndNothingIsWritten) {
    ScratchDir dir;
    CopyFixtures(dir, {"a_first.txt"});
    // The second log does not exist in any of the three modes. Each time the run exits 1 and names
    // the full path with the system's message. Nothing is written, neither export nor frame log,
    // even though a_first.txt could be read.
    for (const char* mode : {"--csv", "--tlm", "--summary"}) {
        const Outcome run =
            Program(dir, "orvanta1_beacon",
                    {mode, "--frame-log", "frames.log", "a_first.txt", "b_gone.txt"});
        EXPECT_EQ(run.exitCode, 1) << mode;
        EXPECT_NE(run.err.find(dir / "b_gone.txt"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"a_first.txt"}) << mode;
    }
}

// The exports and the report of each mode, with the name each derives from the log.
struct ExportMode {
    // The command-line switch of the mode.
    std::string option;
    // The suffix that replaces the log's extension in the derived export name.
    std::string extension;
};
// The four modes that write a file, used by the tests that loop over every export.
const std::vector<ExportMode> kExportModes{
    {"--csv", ".csv"}, {"--tlm", ".tlm"}, {"--json", ".jsonl"}, {"--influx", ".lp"}};

TEST(CommandLine, RunWithoutARecordOfTheProgramWritesAndReplacesNothing) {
    ScratchDir dir;
    // The generator's noise mode gives a log in which no frame is found. The size check only makes
    // sure the generator wrote something.
    Outcome run = Program(dir, "orvanta1_samplegen",
                          {"--mode", "noise", "--frames", "40", "--output", "noise.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_GT(fs::file_size(dir / "noise.txt"), 100U);
    // A log of the other program's frames alone, and one without any frame.
    CopyFixtures(dir, {"gr310_adcs_only.txt"});
    for (const std::string log : {"gr310_adcs_only", "noise"}) {
        for (const ExportMode& mode : kExportModes) {
            SCOPED_TRACE(log + " " + mode.option);
            const fs::path older = dir / (log + mode.extension);
            // An earlier export under the derived name. A run that finds no record must leave it
            // untouched.
            WriteBytes(older, "an older output\n");
            run = Program(dir, "orvanta1_beacon",
                          {mode.option, "--frame-log", "frames.log", log + ".txt"});
            // Exit 1 means there was nothing to write. Usage errors exit 2 instead.
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find("orvanta1_beacon: no record of orvanta1_beacon in the capture "
                                   "logs; nothing has been written\n"),
                      std::string::npos)
                << run.err;
            // The log's own message, then that one alone.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
            EXPECT_EQ(ReadBytes(older), "an older output\n");
            // The frame log is not created either, so the check for records comes before any file
            // is opened for writing.
            EXPECT_FALSE(fs::exists(dir / "frames.log"));
            // Standard output stays empty too.
            run = Program(dir, "orvanta1_beacon", {mode.option, "--output", "-", log + ".txt"});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
        }
    }
    // --summary is the exception. With no record it still exits 0 and prints the table with a
    // count of 0 and all counters at zero.
    run = Program(dir, "orvanta1_beacon", {"--summary", "noise.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "BeaconTable 0\nFrames: 0 read, 0 decoded, 0 of other kinds, 0 incomplete\n");
}

// Both programs derive the same names from one log; neither replaces the other's output under
// a derived name, while --output replaces any file it names.
TEST(CommandLine, ExportsOfBothProgramsOfOneLogKeepEachOther) {
    ScratchDir dir;
    CopyFixtures(dir, {"gr_mixed_pass.txt"});
    // Both orders are run, so each program in turn is the one whose output is in the way.
    const std::vector<std::pair<std::string, std::string>> orders{
        {"orvanta1_adcs", "orvanta1_beacon"}, {"orvanta1_beacon", "orvanta1_adcs"}};
    for (const auto& [first, second] : orders) {
        for (const ExportMode& mode : kExportModes) {
            SCOPED_TRACE(first + " " + mode.option);
            const fs::path path = dir / ("gr_mixed_pass" + mode.extension);
            // The file is removed first so that the first program creates it, rather than finding
            // one from the previous mode or order.
            fs::remove(path);
            Outcome run = Program(dir, first, {mode.option, "gr_mixed_pass.txt"});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::string theirs = ReadBytes(path);
            // The second program refuses the derived name because the file holds the first
            // program's output. The frame log does not appear either, so the refusal happens
            // before anything is written.
            run = Program(dir, second,
                          {mode.option, "--frame-log", "frames.log", "gr_mixed_pass.txt"});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, second + ": " + path.string() + " holds an output of " + first +
                                   " and is not replaced; choose another name with --output\n");
            EXPECT_EQ(ReadBytes(path), theirs);
            EXPECT_FALSE(fs::exists(dir / "frames.log"));

            run =
                Program(dir, second, {mode.option, "--output", path.string(), "gr_mixed_pass.txt"});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_NE(ReadBytes(path), theirs);
            // Its own output under the derived name is replaced as before.
            run = Program(dir, second, {mode.option, "gr_mixed_pass.txt"});
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
    }
}

TEST(CommandLine, SummaryPrintsEveryTableAndWritesNothing) {
    ScratchDir dir;
    CopyFixtures(dir, {"adcs_orbit.txt", "beacon_three.txt"});
    Outcome run = Program(dir, "orvanta1_adcs", {"--summary", "adcs_orbit.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each table line gives its record count and the receive times of its first and last record,
    // or only the count when the table is empty, as with OrbitTable 0 elsewhere. The frame counts
    // add up: 4 read = 3 decoded + 1 of other kinds + 0 incomplete.
    EXPECT_EQ(run.out,
              "AdcsTable 2 2017-07-27 21:14:50 2017-07-27 21:14:58\n"
              "OrbitTable 1 2017-07-27 21:14:52 2017-07-27 21:14:52\n"
              "Frames: 4 read, 3 decoded, 1 of other kinds, 0 incomplete\n");
    EXPECT_EQ(run.err, "");
    run = Program(dir, "orvanta1_beacon", {"--summary", "beacon_three.txt"});
    EXPECT_EQ(run.out,
              "BeaconTable 3 2017-07-27 21:14:50 2017-07-27 21:15:04\n"
              "Frames: 4 read, 3 decoded, 1 of other kinds, 0 incomplete\n");
    // Neither summary leaves a file behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"adcs_orbit.txt", "beacon_three.txt"}));
}

TEST(CommandLine, GeneratedPassExportsOneRowPerFrameToFileAndStandardOutputAlike) {
    ScratchDir dir;
    Outcome run =
        Program(dir, "orvanta1_samplegen",
                {"--mode", "mixed", "--frames", "120", "--seed", "5", "--output", "mix.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Program(dir, "orvanta1_beacon", {"--summary", "mix.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 120 mixed frames with seed 5 give 48 beacon records, the first received at 21:10:00.
    ASSERT_TRUE(run.out.starts_with("BeaconTable 48 2017-07-27 21:10:00 ")) << run.out;

    run = Program(dir, "orvanta1_beacon", {"--csv", "mix.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string csv = ReadBytes(dir / "mix.csv");
    std::size_t lines = 0;
    std::size_t start = 0;
    // Walks the CSV line by line on CRLF. Each line must hold 38 semicolons and end with one, so
    // every line has the same number of fields, each closed by a separator.
    for (std::size_t end = csv.find("\r\n"); end != std::string::npos;
         start = end + 2, end = csv.find("\r\n", start)) {
        const std::string_view line(csv.data() + start, end - start);
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 38) << "line " << lines;
        EXPECT_TRUE(line.ends_with(";"));
        ++lines;
    }
    // start reaching the size means the file ends in CRLF with no partial line after the last one.
    EXPECT_EQ(start, csv.size());
    // 49 lines in all: one for each of the 48 beacon records, plus one more.
    EXPECT_EQ(lines, 49U);

    run = Program(dir, "orvanta1_beacon", {"--csv", "--output", "-", "mix.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Standard output carries exactly the bytes of the file written before.
    EXPECT_EQ(run.out, csv);
}

// A batch of logs large enough to be read in pieces by several threads (with a block left
// unclosed at the end of one log and closed in the next): every output file and message of
// two threads is the same as of one.
TEST(CommandLine, ThreadsWriteWhatOneThreadWrites) {
    ScratchDir dir;
    const std::vector<std::string> logs = {"a.txt", "b.txt", "c.txt"};
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // Three logs of about 4.4 MB each. The middle one is made in adcs mode and the others in
        // mixed mode, each with its own seed, so the batch holds both programs' frames.
        const Outcome gen = Program(dir, "orvanta1_samplegen",
                                    {"--mode", i == 1 ? "adcs" : "mixed", "--size", "4400000",
                                     "--seed", std::to_string(i + 3), "--output", logs[i]});
        ASSERT_EQ(gen.exitCode, 0) << gen.err;
    }
    // a.txt ends inside a block: its closing line is the first line of b.txt.
    std::string a = ReadBytes(dir / "a.txt");
    // Finds the last **** marker of a.txt and backs up to the start of its line. That line and the
    // rest of a.txt move to the front of b.txt, so a block opened in a.txt is closed in b.txt. If
    // no newline comes before the marker, rfind gives npos, the start is 0, and all of a.txt
    // moves.
    const std::size_t cut = a.rfind("****");
    ASSERT_NE(cut, std::string::npos);
    const std::size_t lineStart = a.rfind('\n', cut) + 1;
    WriteBytes(dir / "b.txt", a.substr(lineStart) + ReadBytes(dir / "b.txt"));
    WriteBytes(dir / "a.txt", a.substr(0, lineStart));

    std::map<std::string, std::string> one;
    // The thread counts are strings so they can go straight into args. The first pass, with one
    // thread, fills one, and each later pass is compared with it.
    for (const std::string threads : {"1", "2", "3"}) {
        SCOPED_TRACE(threads + " threads");
        std::map<std::string, std::string> written;
        for (const std::string program : {"orvanta1_adcs", "orvanta1_beacon"}) {
            for (const std::string mode : {"--csv", "--json", "--summary"}) {
                std::vector<std::string> args = {"--threads", threads, mode, "--frame-log",
                                                 "frames.log"};
                // --summary writes no export, so only the export modes get --output out.
                if (mode != "--summary") {
                    args.insert(args.end(), {"--output", "out"});
                }
                args.insert(args.end(), logs.begin(), logs.end());
                const Outcome run = Program(dir, program, args);
                ASSERT_EQ(run.exitCode, 0) << run.err;
                const std::string key = program + " " + mode;
                written[key + " out"] = run.out;
                written[key + " err"] = run.err;
                // Every run rewrites frames.log, so it is read right after the run it belongs to.
                written[key + " frames.log"] = ReadBytes(dir / "frames.log");
                if (mode != "--summary") {
                    written[key + " file"] = ReadBytes(dir / "out");
                }
            }
        }
        // The first pass becomes the reference. It must include orbit records in the ADCS summary,
        // so that table is compared too.
        if (one.empty()) {
            one = std::move(written);
            EXPECT_TRUE(one["orvanta1_adcs --summary out"].find("OrbitTable") != std::string::npos);
            continue;
        }
        for (const auto& [key, bytes] : one) {
            // written[key] uses operator[], so a key missing from a later pass compares as an
            // empty string rather than being skipped.
            EXPECT_TRUE(written[key] == bytes) << key;
        }
    }
}

TEST(CommandLine, UnwritableOutputFailsAndLeavesTheOlderFileIntact) {
    ScratchDir dir;
    CopyFixtures(dir, {"beacon_three.txt"});
    WriteBytes(dir / "plain_file", "not a directory");
    // The output path runs through a regular file, so opening it fails with ENOTDIR. The program
    // reports the system's wording.
    Outcome run = Program(dir, "orvanta1_beacon",
                          {"--csv", "--output", dir / "plain_file/out.csv", "beacon_three.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "orvanta1_beacon: " + (dir / "plain_file/out.csv") +
                           " has not been written: Not a directory\n");

    // The file system refuses the bytes half-way (a file size limit of one block): the older
    // export of that name survives whole and no temporary file is left behind.
    Outcome gen = Program(dir, "orvanta1_samplegen", {"--frames", "40", "--output", "pass.txt"});
    ASSERT_EQ(gen.exitCode, 0) << gen.err;
    WriteBytes(dir / "pass.csv", "older export\r\n");
    // trap '' XFSZ keeps the signal that an over-limit write would raise from ending the program,
    // so the write fails with EFBIG instead. ulimit -f 1 caps files at one block, well below the
    // size of a 40-frame CSV.
    run = Program(dir, "orvanta1_beacon", {"--csv", "pass.txt"}, "LC_ALL=C",
                  "trap '' XFSZ; ulimit -f 1;");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "orvanta1_beacon: " + (dir / "pass.csv") + " has not been written: File too large\n");
    // The earlier export is still whole and the listing shows no other file, so the failed run
    // left nothing behind.
    EXPECT_EQ(ReadBytes(dir / "pass.csv"), "older export\r\n");
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"beacon_three.txt", "pass.csv", "pass.txt", "plain_file"}));
}

TEST(CommandLine, OutputThatIsACaptureLogOfTheBatchIsRefused) {
    ScratchDir dir;
    CopyFixtures(dir, {"beacon_three.txt", "a_first.txt"});
    fs::create_directory(dir / "sub");
    // A capture log whose own name ends in ".csv" would be its own export.
    fs::copy_file(Fixture("beacon_three.txt"), dir / "pass.csv");
    // link.txt resolves to a_first.txt, so writing through it would overwrite that capture log.
    fs::create_symlink(dir / "a_first.txt", dir / "link.txt");
    struct Case {
        std::vector<std::string> args;
        std::string refused;
    };
    // Each case reaches a log of the batch by another spelling: a .csv log whose derived export is
    // itself, a path through sub/.., a symbolic link, and ./ for the frame log. The message
    // repeats the path as given, except for the derived name, which carries the full path.
    const std::vector<Case> cases = {
        {{"--csv", "pass.csv"}, dir / "pass.csv"},
        {{"--csv", "--output", "sub/../a_first.txt", "beacon_three.txt", "a_first.txt"},
         "sub/../a_first.txt"},
        {{"--tlm", "--output", "link.txt", "a_first.txt"}, "link.txt"},
        {{"--summary", "--frame-log", "./beacon_three.txt", "beacon_three.txt"},
         "./beacon_three.txt"},
    };
    for (const Case& c : cases) {
        const Outcome run = Program(dir, "orvanta1_beacon", c.args);
        EXPECT_EQ(run.exitCode, 1) << c.refused;
        EXPECT_EQ(run.err, "orvanta1_beacon: " + c.refused +
                               " has not been written: it is a capture log being read\n");
    }
    // All three logs are unchanged, and the listing shows that no export appeared.
    EXPECT_EQ(ReadBytes(dir / "pass.csv"), ReadBytes(Fixture("beacon_three.txt")));
    EXPECT_EQ(ReadBytes(dir / "a_first.txt"), ReadBytes(Fixture("a_first.txt")));
    EXPECT_EQ(ReadBytes(dir / "beacon_three.txt"), ReadBytes(Fixture("beacon_three.txt")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a_first.txt", "beacon_three.txt", "link.txt",
                                                     "pass.csv", "sub"}));
}

TEST(CommandLine, RecordMustLieWithinTheCounterRange) {
    ScratchDir dir;
    CopyFixtures(dir, {"beacon_three.txt"});
    // A one-line log with no frame in it, so the program finds no beacon record.
    WriteBytes(dir / "empty.txt", "agc: gain 38 dB\r\n");
    struct Case {
        std::string record;
        std::string log;
        int exitCode;
        std::string message;  // part of the error, if any
    };
    // beacon_three.txt holds three beacon records, so 1 and 3 are the bounds. 0, 4 and -1 fall
    // outside and exit 2, as does 2x, which is not a number. On empty.txt any record exits 1,
    // because the missing record is found before the range is checked.
    const std::vector<Case> cases = {
        {"1", "beacon_three.txt", 0, ""},
        {"3", "beacon_three.txt", 0, ""},
        {"0", "beacon_three.txt", 2, "--record 0 is outside 1 to 3"},
        {"4", "beacon_three.txt", 2, "--record 4 is outside 1 to 3"},
        {"-1", "beacon_three.txt", 2, "--record -1 is outside 1 to 3"},
        {"2x", "beacon_three.txt", 2, "invalid record number '2x'"},
        // No record: no report, whatever the record asked for.
        {"1", "empty.txt", 1, "no record of orvanta1_beacon in the capture logs"},
        {"2", "empty.txt", 1, "no record of orvanta1_beacon in the capture logs"},
    };
    for (const Case& c : cases) {
        const Outcome run = Program(dir, "orvanta1_beacon",
                                    {"--tlm", "--output", "-", "--record", c.record, c.log});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.record << " " << c.log << ": " << run.err;
        if (c.exitCode == 0) {
            // A successful --tlm report begins with this title line.
            EXPECT_TRUE(run.out.starts_with("Orvanta OBC A Realtime Telemetry Decoder"));
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
    }
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    ScratchDir dir;
    CopyFixtures(dir, {"beacon_three.txt"});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Only the first line of each message is listed. The check at the end of the loop appends the
    // shared help hint.
    const std::vector<Case> cases = {
        {{"--csv"}, "orvanta1_beacon: no input file\n"},
        {{"--summary", "--", "--csv"}, ""},  // "--csv" after "--" is a capture log: exit 1
        {{"--bogus", "beacon_three.txt"}, "orvanta1_beacon: unrecognized option '--bogus'\n"},
        {{"-x", "beacon_three.txt"}, "orvanta1_beacon: invalid option -- 'x'\n"},
        // The toolkit's options belong to the window.
        {{"--csv", "-style", "Fusion", "beacon_three.txt"},
         "orvanta1_beacon: invalid option -- 'style'\n"},
        {{"-reverse", "--summary", "beacon_three.txt"},
         "orvanta1_beacon: invalid option -- 'reverse'\n"},
        {{"--tlm", "-qwindowgeometry=+0+0", "beacon_three.txt"},
         "orvanta1_beacon: invalid option -- 'qwindowgeometry=+0+0'\n"},
        {{"-reverse=yes", "beacon_three.txt"},
         "orvanta1_beacon: invalid option -- 'reverse=yes'\n"},
        {{"beacon_three.txt", "-platform"},
         "orvanta1_beacon: option '-platform' requires an argument\n"},
        {{"--csv", "--tlm", "beacon_three.txt"},
         "orvanta1_beacon: --csv and --tlm exclude each other\n"},
        {{"--csv", "--output"}, "orvanta1_beacon: option '--output' requires an argument\n"},
        {{"--csv=yes", "beacon_three.txt"},
         "orvanta1_beacon: option '--csv' doesn't allow an argument\n"},
        {{"--csv", "--record", "2", "beacon_three.txt"}, "orvanta1_beacon: --record needs --tlm\n"},
        {{"--summary", "--output", "x.csv", "beacon_three.txt"},
         "orvanta1_beacon: --output needs --csv, --tlm, --json or --influx\n"},
        {{"--csv", "--output", "same.txt", "--frame-log", "./same.txt", "beacon_three.txt"},
         "orvanta1_beacon: same.txt would take both the output and the frame log\n"},
        {{"--tlm", "--frame-log", "beacon_three.tlm", "beacon_three.txt"},
         "orvanta1_beacon: " + (dir / "beacon_three.tlm") +
             " would take both the output and the frame log\n"},
        {{"--plot", "eps_bat_volt,no_such_key", "beacon_three.txt"},
         "orvanta1_beacon: --plot: no field 'no_such_key' (see --list-fields)\n"},
        {{"--plot", "eps_bat_volt,", "beacon_three.txt"},
         "orvanta1_beacon: --plot needs field keys separated by commas\n"},
        {{"--summary", "--threads", "0", "beacon_three.txt"},
         "orvanta1_beacon: invalid number of threads '0'; it takes 1 to 1024\n"},
        {{"--summary", "--threads=2x", "beacon_three.txt"},
         "orvanta1_beacon: invalid number of threads '2x'; it takes 1 to 1024\n"},
        {{"--csv", "--plot", "eps_bat_volt", "beacon_three.txt"},
         "orvanta1_beacon: --plot opens the window; it does not combine with --csv, --tlm, "
         "--summary, --json, --influx, --archive or --sids\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = Program(dir, "orvanta1_beacon", c.args);
        // An empty message marks the one case that is not a usage error. After --, the word --csv
        // is a log name that does not exist, so the run exits 1.
        if (c.message.empty()) {
            EXPECT_EQ(run.exitCode, 1) << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.err, c.message + "Try 'orvanta1_beacon --help' for more information.\n");
        EXPECT_EQ(run.out, "");
    }
    // No case left a file in the scratch directory.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"beacon_three.txt"});
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    ScratchDir dir;
    for (const char* program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        // Both programs are checked, since each has its own help and version text.
        Outcome run = Program(dir, program, {"--help"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.starts_with(std::string("Usage: ") + program + " [--csv | --tlm"))
            << run.out;
        EXPECT_EQ(run.err, "");
        run = Program(dir, program, {"-V"});
        EXPECT_EQ(run.exitCode, 0);
        // GNU style: name, version and release date, then copyright and licence.
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
                  std::string(program) + " " ORVANTA_VERSION " (" ORVANTA_RELEASE_DATE ")");
        EXPECT_NE(run.out.find("\nLicense GPLv3+: GNU GPL version 3 or later"), std::string::npos);
    }
}

// The public key of a caption: lower case, a sign that opens a word spelled out ("+Y" gives
// "plus_y", so that +Y and -Y differ), every other run of characters outside a-z and 0-9 one
// "_", none at either end.
std::string KeyOfCaption(std::string_view caption) {
    std::string key;
    bool gap = false;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        // A sign counts only at the start of the caption or after a space, and only when a letter
        // or digit follows. So the hyphen in KF-Quart is an ordinary separator.
        const bool opensWord = i == 0 || caption[i - 1] == ' ';
        const bool signed_ = (c == '+' || c == '-') && opensWord && i + 1 < caption.size() &&
                             std::isalnum(static_cast<unsigned char>(caption[i + 1])) != 0;
        std::string piece;
        if (signed_) {
            piece = c == '+' ? "plus" : "minus";
            gap = true;
        } else if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            piece = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else {
            gap = true;
            continue;
        }
        // An underscore goes in only between pieces, so runs of separators at either end leave
        // none.
        if (gap && !key.empty()) {
            key.push_back('_');
        }
        key.append(piece);
        // gap takes the value of signed_, so the word after a sign is set off. For +Y: "plus",
        // then gap is true, then "_y", which gives "plus_y".
        gap = signed_;
    }
    return key;
}

// Every field of every kind, one line each: seven columns, keys unique within the program and
// made from the caption (prefixed with the kind where an earlier kind has the same key).
TEST(CommandLine, ListFieldsGivesEveryFieldWithItsKey) {
    ScratchDir dir;
    struct Case {
        const char* program;
        std::size_t fields;
        const char* someLine;
    };
    // The number of --list-fields lines each program prints, and one complete line it must
    // contain. The columns are kind, slot, key, caption, unit, format and description.
    const Case cases[] = {
        {"orvanta1_beacon", 32,
         "beacon\t10\teps_3_3v_curr\tEPS 3.3V Curr\tmA\tplain\tcurrent of the 3.3 V bus"},
        {"orvanta1_adcs", 60,
         "orbit\t103\tposition_x\tPosition X\t\tfixed2\tposition X of the orbit state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Outcome run = Program(dir, c.program, {"--list-fields"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        std::vector<std::vector<std::string>> lines;
        std::istringstream in(run.out);
        // Splits each line on tabs. The last column is whatever follows the final tab.
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string>& columns = lines.emplace_back();
            std::size_t at = 0;
            for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
                columns.push_back(line.substr(at, tab - at));
            }
            columns.push_back(line.substr(at));
            ASSERT_EQ(columns.size(), 7U) << line;
            EXPECT_FALSE(columns[6].empty()) << line;  // a description
        }
        EXPECT_EQ(lines.size(), c.fields);
        EXPECT_NE(run.out.find(std::string(c.someLine) + "\n"), std::string::npos);
        std::set<std::string> keys;
        std::map<std::string, std::string> kindOfKey;
        for (const std::vector<std::string>& line : lines) {
            // The expected key comes from the caption. If an earlier line of another kind already
            // took it, the kind and an underscore go in front. emplace keeps the first kind
            // recorded for a key.
            std::string expected = KeyOfCaption(line[3]);
            if (kindOfKey.contains(expected) && kindOfKey[expected] != line[0]) {
                expected = line[0] + "_" + expected;
            }
            kindOfKey.emplace(expected, line[0]);
            EXPECT_EQ(line[2], expected) << line[3];
            // Keys must also be unique across kinds.
            EXPECT_TRUE(keys.insert(line[2]).second) << "key twice: " << line[2];
        }
        // With --json: the same fields as JSON objects, and the exports' type of each field of
        // the kind's own slots.
        const Outcome json = Program(dir, c.program, {"--list-fields", "--json"});
        EXPECT_EQ(json.exitCode, 0);
        std::istringstream jsonLines(json.out);
        std::size_t n = 0;
        for (std::string text; std::getline(jsonLines, text); ++n) {
            // The JSON list must not hold more lines than the text list.
            ASSERT_LT(n, lines.size());
            const nlohmann::json field = nlohmann::json::parse(text);
            const std::vector<std::string>& line = lines[n];
            EXPECT_EQ(field["kind"], line[0]);
            // The slot is an integer in JSON and is compared as its decimal text.
            EXPECT_EQ(std::to_string(field["slot"].get<int>()), line[1]);
            EXPECT_EQ(field["key"], line[2]);
            EXPECT_EQ(field["caption"], line[3]);
            // An absent unit is null in JSON and an empty column in the text list.
            EXPECT_EQ(field["unit"].is_null() ? "" : field["unit"].get<std::string>(), line[4]);
            EXPECT_EQ(field["format"], line[5]);
            EXPECT_EQ(field["description"], line[6]);
            EXPECT_TRUE(field["type"] == "integer" || field["type"] == "float") << text;
        }
        // The same number of lines, so each text line has its JSON counterpart in the same order.
        EXPECT_EQ(n, lines.size());
    }
    // Worked examples of the key rules: # and the space are one gap, the dot splits 3.3V into 3
    // and 3v, a sign before X becomes minus, and a hyphen inside a word is a gap.
    EXPECT_EQ(KeyOfCaption("ADCS Quart #1"), "adcs_quart_1");
    EXPECT_EQ(KeyOfCaption("EPS 3.3V Curr"), "eps_3_3v_curr");
    EXPECT_EQ(KeyOfCaption("Coarse Sun Temp -X"), "coarse_sun_temp_minus_x");
    EXPECT_EQ(KeyOfCaption("KF-Quart q1"), "kf_quart_q1");
}

TEST(SampleGenerator, TakesAnyStartDateAndTellsItsVersion) {
    ScratchDir dir;
    Outcome run = Program(dir, "orvanta1_samplegen", {"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "orvanta1_samplegen " ORVANTA_VERSION " (" ORVANTA_RELEASE_DATE ")");
    struct Case {
        std::string start;
        bool valid;
    };
    // Years 0001 to 9999 are accepted, with leap days checked: 2024 has a 29 February, 2023 does
    // not. Also refused are 31 April, month 13, hour 24, a negative hour and a two-digit year.
    const std::vector<Case> cases = {
        {"2017-07-27 21:10:00", true},  {"1999-12-31 23:59:58", true},
        {"2031-06-01 00:00:00", true},  {"0001-01-01 00:00:00", true},
        {"9999-12-31 23:00:00", true},  {"2024-02-29 12:00:00", true},
        {"2023-02-29 12:00:00", false}, {"2017-04-31 12:00:00", false},
        {"2017-13-01 00:00:00", false}, {"2017-07-27 24:00:00", false},
        {"2017-07-27 -1:00:00", false}, {"17-07-27 21:10:00", false},
    };
    for (const Case& c : cases) {
        run = Program(dir, "orvanta1_samplegen", {"--frames", "2", "--start", c.start});
        if (!c.valid) {
            EXPECT_EQ(run.exitCode, 2) << c.start;
            EXPECT_TRUE(run.err.starts_with("orvanta1_samplegen: --start needs a time")) << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << c.start << ": " << run.err;
        // The generated log's first line after a newline carries the start time with .000
        // milliseconds before the deframer text.
        EXPECT_NE(run.out.find("\n" + c.start + ".000 deframer: "), std::string::npos) << c.start;
    }
}

TEST(CommandLine, WithoutAModeTheWindowIsNeededAndItIsNotBuiltIn) {
    // The test applies only to builds without the window. Otherwise it is skipped.
    if (ORVANTA_GUI_BUILT) {
        GTEST_SKIP() << "the window is built into the programs";
    }
    ScratchDir dir;
    CopyFixtures(dir, {"beacon_three.txt"});
    const Outcome run = Program(dir, "orvanta1_beacon", {"beacon_three.txt"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("the window is not built into this program"), std::string::npos)
        << run.err;
}

// Capture logs as the message debug block of two generations of the receiving chain's
// software prints them, and one with other debug prints between the frame blocks. They hold
// the same three frames (two beacon frames and an ADCS frame) under the same receive times.
TEST(ReceivingChains, NewAndOldPduPrintsDecodeAlike) {
    ScratchDir dir;
    CopyFixtures(dir, {"gr310_pass.txt", "gr38_pass.txt", "gr_mixed_pass.txt"});
    // All three logs must give these two summaries: two beacon records and one ADCS record, with
    // no orbit record.
    const std::string beaconSummary =
        "BeaconTable 2 2026-12-13 01:15:02 2026-12-13 01:15:07\n"
        "Frames: 3 read, 2 decoded, 1 of other kinds, 0 incomplete\n";
    const std::string adcsSummary =
        "AdcsTable 1 2026-12-13 01:15:04 2026-12-13 01:15:04\n"
        "OrbitTable 0\n"
        "Frames: 3 read, 1 decoded, 2 of other kinds, 0 incomplete\n";
    std::string reference;
    for (const char* name : {"gr310_pass", "gr38_pass", "gr_mixed_pass"}) {
        SCOPED_TRACE(name);
        const std::string log = std::string(name) + ".txt";
        Outcome run = Program(dir, "orvanta1_beacon", {"--summary", log});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, beaconSummary);
        EXPECT_EQ(run.err, "");
        run = Program(dir, "orvanta1_adcs", {"--summary", log});
        EXPECT_EQ(run.out, adcsSummary);

        run = Program(dir, "orvanta1_beacon", {"--csv", "--output", "-", log});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The first log's CSV becomes the reference that the other two must match byte for byte.
        if (reference.empty()) {
            reference = run.out;
        }
        EXPECT_EQ(run.out, reference);
    }
    // The beacon frames are the first two of an older fixture, whose CSV was worked out by
    // hand.
    const std::string fixture = ReadBytes(Fixture("beacon_three.csv"));
    std::vector<std::string> rows;
    // Cuts the fixture into rows that each keep their CRLF.
    for (std::size_t at = 0; at < fixture.size();) {
        const std::size_t end = fixture.find("\r\n", at);
        rows.push_back(fixture.substr(at, end + 2 - at));
        at = end + 2;
    }
    ASSERT_EQ(rows.size(), 4U);
    // The three logs give the fixture's first three rows and nothing more.
    EXPECT_EQ(reference, rows[0] + rows[1] + rows[2]);
}

TEST(ReceivingChains, ReceiveTimesOfEveryYearFrom2000To2099) {
    // The second frame's timestamp line either becomes its receive time or is passed over,
    // leaving the first frame's.
    const std::string blocks = ReadBytes(Fixture("gr310_pass.txt"));
    // firstBlock is the log up to the second frame's timestamp, and thirdBlock starts at the third
    // frame's. body drops the third block's own timestamp line, so each case's line is the only
    // receive time between the first frame and the third frame's data.
    const std::string firstBlock = blocks.substr(0, blocks.find("2026-12-13 01:15:04.750"));
    const std::string thirdBlock = blocks.substr(blocks.find("2026-12-13 01:15:07.000"));
    const std::string body = thirdBlock.substr(thirdBlock.find('\n') + 1);
    struct Case {
        std::string line;
        std::string lastTime;
    };
    const std::string first = "2026-12-13 01:15:02";
    // Years 2000 through 2099 are taken, and a fractional second is dropped in the summary. 1999,
    // 2100 and an unreadable year are passed over, so both records keep the first frame's time.
    const std::vector<Case> cases = {
        {"2009-03-01 10:00:00", "2009-03-01 10:00:00"},
        {"2020-01-01 00:00:00.5", "2020-01-01 00:00:00"},
        {"2026-12-13 09:30:00", "2026-12-13 09:30:00"},
        {"2099-12-31 23:59:59", "2099-12-31 23:59:59"},
        {"1999-12-31 23:59:59", first},
        {"2100-01-01 00:00:00", first},
        {"20x6-12-13 09:30:00", first},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteBytes(dir / "years.txt", firstBlock + c.line + "\r\n" + body);
        const Outcome run = Program(dir, "orvanta1_beacon", {"--summary", "years.txt"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Two frames read and decoded, the second dated by the case's line or by the first frame.
        EXPECT_EQ(run.out, "BeaconTable 2 " + first + " " + c.lastTime +
                               "\nFrames: 2 read, 2 decoded, 0 of other kinds, 0 incomplete\n");
    }
}

TEST(ReceivingChains, StandardInputIsReadToItsEndAndOutputsGoToStandardOutput) {
    ScratchDir dir;
    CopyFixtures(dir, {"gr310_pass.txt"});
    const Outcome fromFile =
        Program(dir, "orvanta1_beacon", {"--csv", "--output", "-", "gr310_pass.txt"});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;

    Outcome run =
        Program(dir, "orvanta1_beacon", {"--csv", "-"}, "LC_ALL=C", "", (dir / "gr310_pass.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, fromFile.out);
    EXPECT_EQ(run.err, "");
    run = Program(dir, "orvanta1_beacon", {"--tlm", "-"}, "LC_ALL=C", "", (dir / "gr310_pass.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The report on standard output keeps its CRLF line ends.
    EXPECT_NE(run.out.find("\r\n"), std::string::npos);
    run =
        Program(dir, "orvanta1_adcs", {"--summary", "-"}, "LC_ALL=C", "", (dir / "gr310_pass.txt"));
    EXPECT_EQ(run.out.substr(0, 10), "AdcsTable ");
    // --output still decides where the export goes.
    run = Program(dir, "orvanta1_beacon", {"--csv", "--output", "piped.csv", "-"}, "LC_ALL=C", "",
                  (dir / "gr310_pass.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With --output, the export from standard input goes to the named file, and standard output
    // stays empty.
    EXPECT_EQ(ReadBytes(dir / "piped.csv"), fromFile.out);
    EXPECT_EQ(run.out, "");
}

TEST(ReceivingChains, LogOfTheOtherProgramNamesIt) {
    ScratchDir dir;
    CopyFixtures(dir, {"gr310_adcs_only.txt"});
    const Outcome run = Program(dir, "orvanta1_beacon", {"--summary", "gr310_adcs_only.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Besides the empty summary, the program names the other program, which the log's three frames
    // belong to.
    EXPECT_EQ(run.err, "orvanta1_beacon: " + (dir / "gr310_adcs_only.txt") +
                           ": no frame of a known kind in this capture log; it holds 3 frames "
                           "for orvanta1_adcs\n");
    EXPECT_EQ(run.out,
              "BeaconTable 0\nFrames: 3 read, 0 decoded, 3 of other kinds, 0 incomplete\n");
}

TEST(ReceivingChains, UnreadableStationSettingsAreSaidAtStart) {
    // A copy of the program in a folder of its own reads the conf.ini beside it.
    ScratchDir dir;
    fs::create_directory(dir / "bin");
    // A copy in its own folder reads the conf.ini next to it, away from the build tree.
    fs::copy_file(ORVANTA_BINARY_DIR "/bin/orvanta1_beacon", dir / "bin/orvanta1_beacon");
    WriteBytes(dir / "bin/conf.ini", "CALLSIGN = DL1ABC\r\nLATITUDE = 91\r\nNORAD_ID=42017\r\n");
    CopyFixtures(dir, {"gr310_pass.txt"});
    const std::string command =
        "cd " + Quote(dir.Path().string()) +
        " && bin/orvanta1_beacon --summary gr310_pass.txt 2>err.txt >/dev/null";
    // A bad setting is reported, but the run still succeeds.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "err.txt"),
              "orvanta1_beacon: " + (dir / "bin/conf.ini") +
                  " line 2: LATITUDE \"91\" cannot be read; it needs decimal degrees from -90 to "
                  "90 (north positive) and is left unset\n");
}

// A settings file is a few lines: past a few lines that cannot be read the rest are counted,
// and a file far larger than any settings file is refused whole.
TEST(ReceivingChains, StationSettingsProblemsAreToldInAFewLines) {
    ScratchDir dir;
    fs::create_directory(dir / "bin");
    fs::copy_file(ORVANTA_BINARY_DIR "/bin/orvanta1_beacon", dir / "bin/orvanta1_beacon");
    CopyFixtures(dir, {"gr310_pass.txt"});
    const std::string command =
        "cd " + Quote(dir.Path().string()) +
        " && bin/orvanta1_beacon --summary gr310_pass.txt 2>err.txt >/dev/null";
    std::string settings;
    // Seventeen unreadable lines. The first ten are reported one by one and the other seven only
    // counted.
    for (int line = 1; line <= 17; ++line) {
        settings += "NORAD_ID = x" + std::to_string(line) + "\n";
    }
    WriteBytes(dir / "bin/conf.ini", settings);
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string expected;
    for (int line = 1; line <= 10; ++line) {
        expected += "orvanta1_beacon: " + (dir / "bin/conf.ini") + " line " + std::to_string(line) +
                    ": NORAD_ID \"x" + std::to_string(line) + "\"";
        expected +=
            " cannot be read; it needs a catalogue number of digits only and is left unset\n";
    }
    expected += "orvanta1_beacon: " + (dir / "bin/conf.ini") + ": 7 more lines cannot be read\n";
    EXPECT_EQ(ReadBytes(dir / "err.txt"), expected);

    // Just over 1 MiB of lines that would each be told.
    std::string large;
    // 14-byte lines are added until the text is over 1 MiB. It is then refused with a single
    // message rather than one per line.
    while (large.size() <= (std::size_t{1} << 20)) {
        large += "LATITUDE = 91\n";
    }
    WriteBytes(dir / "bin/conf.ini", large);
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "err.txt"), "orvanta1_beacon: " + (dir / "bin/conf.ini") +
                                              " is larger than 1 MiB and is not read\n");
}

// Standard output that cannot take the text fails the run.
TEST(CommandLine, FailedWriteToStandardOutputIsAnError) {
    ScratchDir dir;
    fs::create_directory(dir / "bin");
    fs::copy_file(ORVANTA_BINARY_DIR "/bin/orvanta1_adcs", dir / "bin/orvanta1_adcs");
    // A complete station setup, so the --sids-dry-run case has what it needs.
    WriteBytes(dir / "bin/conf.ini",
               "CALLSIGN = DL1ABC\nNORAD_ID = 99999\nLATITUDE = 49.7\nLONGITUDE = 8.9\n"
               "SIDS_URL = http://127.0.0.1:9/\n");
    CopyFixtures(dir, {"adcs_orbit.txt"});
    for (const std::string args :
         {"--list-fields", "--list-fields --json", "--sids-dry-run adcs_orbit.txt"}) {
        SCOPED_TRACE(args);
        // Writes to /dev/null succeed, and writes to /dev/full fail with ENOSPC. Only the second
        // may fail the run.
        for (const std::string sink : {"/dev/null", "/dev/full"}) {
            // XDG_STATE_HOME is a relative folder, so it resolves inside the scratch directory.
            const std::string command = "cd " + Quote(dir.Path().string()) +
                                        " && XDG_STATE_HOME=state bin/orvanta1_adcs " + args +
                                        " >" + sink + " 2>err.txt";
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            const bool full = sink == "/dev/full";
            EXPECT_EQ(WEXITSTATUS(status), full ? 1 : 0) << ReadBytes(dir / "err.txt");
            // 15 is the length of "orvanta1_adcs: ", so the failure message must be the first
            // thing on standard error.
            EXPECT_EQ(ReadBytes(dir / "err.txt").find("standard output has not been written"),
                      full ? 15U : std::string::npos)
                << ReadBytes(dir / "err.txt");
        }
    }
}

// A replaced output keeps the permissions of the file it replaces.
TEST(CommandLine, ReplacedOutputKeepsItsPermissions) {
    ScratchDir dir;
    CopyFixtures(dir, {"beacon_three.txt"});
    // Includes 0444: a read-only older export is still replaced and stays read-only.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0444)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        WriteBytes(dir / "beacon_three.csv", "an older export\r\n");
        fs::permissions(dir / "beacon_three.csv", mode);
        const Outcome run = Program(dir, "orvanta1_beacon", {"--csv", "beacon_three.txt"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadBytes(dir / "beacon_three.csv"), ReadBytes(Fixture("beacon_three.csv")));
        EXPECT_EQ(fs::status(dir / "beacon_three.csv").permissions(), mode);
        // The file is made writable again and removed, so the next mode starts with a fresh file.
        fs::permissions(dir / "beacon_three.csv", fs::perms(0600));
        fs::remove(dir / "beacon_three.csv");
    }
}

TEST(RecordExports, JsonLinesAndLineProtocolOfEveryTableUnderTheListedKeys) {
    ScratchDir dir;
    CopyFixtures(dir, {"gr310_pass.txt", "adcs_orbit.txt"});
    // The keys --list-fields gives each kind.
    const Outcome list = Program(dir, "orvanta1_adcs", {"--list-fields"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::map<std::string, std::set<std::string>> keys;
    std::istringstream rows(list.out);
    for (std::string row; std::getline(rows, row);) {
        // The first tab ends the kind, and the key lies between the second and third tabs.
        const std::size_t tab1 = row.find('\t');
        const std::size_t tab2 = row.find('\t', tab1 + 1);
        const std::size_t tab3 = row.find('\t', tab2 + 1);
        keys[row.substr(0, tab1)].insert(row.substr(tab2 + 1, tab3 - tab2 - 1));
    }
    // The ADCS program lists exactly two kinds, adcs and orbit.
    ASSERT_EQ(keys.size(), 2U);

    Outcome run = Program(dir, "orvanta1_adcs", {"--json", "adcs_orbit.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, Written("orvanta1_adcs", dir / "adcs_orbit.jsonl"));
    std::istringstream lines(ReadBytes(dir / "adcs_orbit.jsonl"));
    std::map<std::string, int> perTable;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        const std::string table = record["table"];
        ++perTable[table];
        // Record numbers count from 1 within each table.
        EXPECT_EQ(record["record"], perTable[table]);
        const std::string kind = table == "AdcsTable" ? "adcs" : "orbit";
        std::set<std::string> fields;
        // Everything except these row details must be one of the kind's listed keys, no more and
        // no fewer.
        for (const auto& [key, value] : record.items()) {
            if (key != "table" && key != "record" && key != "rx_time" && key != "rx_line" &&
                key != "sat_time" && key != "frame") {
                fields.insert(key);
            }
        }
        EXPECT_EQ(fields, keys[kind]) << table;
        // Only orbit records carry sat_time.
        EXPECT_EQ(record.contains("sat_time"), kind == "orbit");
        EXPECT_TRUE(record["rx_time"].is_string());
    }
    EXPECT_EQ(perTable, (std::map<std::string, int>{{"AdcsTable", 2}, {"OrbitTable", 1}}));

    // Standard input goes to standard output; the measurement and station come from conf.ini.
    fs::create_directory(dir / "bin");
    fs::copy_file(ORVANTA_BINARY_DIR "/bin/orvanta1_beacon", dir / "bin/orvanta1_beacon");
    WriteBytes(dir / "bin/conf.ini", "CALLSIGN = DL1ABC\nINFLUX_MEASUREMENT = orvanta one\n");
    // The shell redirects the log into standard input, and --influx - writes the points to
    // standard output.
    const std::string command = "cd " + Quote(dir.Path().string()) +
                                " && bin/orvanta1_beacon --influx - < gr310_pass.txt > points.lp";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string points = ReadBytes(dir / "points.lp");
    // rfind(head, 0) == 0 tests that the output starts with head. The space in the measurement is
    // escaped, kind and station are tags, and the integer field carries the i suffix.
    EXPECT_EQ(points.rfind("orvanta\\ one,kind=beacon,station=DL1ABC com_payload_mode=165i,", 0),
              0U)
        << points;
    // The point lies in the hundredth of a second its receive line "...02.25" stands for.
    const std::size_t lineEnd = points.find('\n');
    // The last space-separated token of the first line is the timestamp in nanoseconds.
    const std::int64_t time = std::stoll(points.substr(points.rfind(' ', lineEnd) + 1));
    // The two bounds are 10,000,000 ns apart, which is one hundredth of a second.
    EXPECT_GE(time, 1797124502250000000);
    EXPECT_LT(time, 1797124502260000000);
    // Two lines, one point per beacon frame of the log.
    EXPECT_EQ(std::count(points.begin(), points.end(), '\n'), 2);
}

TEST(Cli, LineProtocolNamesAreEscapedAndAMeasurementThatCannotBeWrittenIsRefused) {
    const ScratchDir dir;
    fs::create_directory(dir / "bin");
    fs::copy_file(ORVANTA_BINARY_DIR "/bin/orvanta1_beacon", dir / "bin/orvanta1_beacon");
    fs::copy_file(Fixture("gr310_pass.txt"), dir / "pass.txt");
    // Writes conf.ini and removes any earlier pass.lp, then returns the exit code, or -1 if the
    // run did not exit normally.
    const auto run = [&](const std::string& settings) {
        WriteBytes(dir / "bin/conf.ini", settings);
        fs::remove(dir / "pass.lp");
        const std::string command = "cd " + Quote(dir.Path().string()) +
                                    " && bin/orvanta1_beacon --influx pass.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // A backslash that would escape the separator after it is escaped itself.
    const struct {
        std::string settings, head;
    } written[] = {
        {"CALLSIGN = DL1ABC\\\n", "orvanta1,kind=beacon,station=DL1ABC\\\\ "},
        {"CALLSIGN = a\\,b\\c\nINFLUX_MEASUREMENT = m\\ x\n",
         "m\\\\\\ x,kind=beacon,station=a\\\\\\,b\\c "},
    };
    for (const auto& c : written) {
        ASSERT_EQ(run(c.settings), 0) << ReadBytes(dir / "err.txt");
        EXPECT_EQ(ReadBytes(dir / "pass.lp").rfind(c.head, 0), 0U) << ReadBytes(dir / "pass.lp");
    }
    // A line that begins with "#" is a comment to the server; a final backslash would escape
    // the comma after the name.
    for (const std::string measurement : {"#m", "m\\"}) {
        EXPECT_EQ(run("INFLUX_MEASUREMENT = " + measurement + "\n"), 1) << measurement;
        EXPECT_NE(ReadBytes(dir / "err.txt")
                      .find("no points are written: " + (dir / "bin/conf.ini") +
                            " line 1: INFLUX_MEASUREMENT cannot be read"),
                  std::string::npos)
            << ReadBytes(dir / "err.txt");
        // A refused measurement leaves no .lp file behind.
        EXPECT_FALSE(fs::exists(dir / "pass.lp"));
    }
}

}  // namespace
}  // namespace orvanta
