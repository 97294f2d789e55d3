// The registered sources: which one reads or follows a file, the dialogs' filters made from
// them, and the station archive read back as a source that gives the receive time as a value.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/receive_time.h"
#include "profiles/beacon/beacon_profile.h"
#include "sources/frame_sources.h"
#include "tests/common/capture_logs.h"
#include "tests/common/scratch_dir.h"
#include "viewer/file_decoder.h"
#ifdef ORVANTA_HAVE_ARCHIVE
#include "outputs/archive/archive.h"
#include "sources/archive/archive_source.h"
#endif

namespace orvanta::test {
namespace {

const std::string kSqliteHead = std::string("SQLite format 3\0", 16) + std::string(84, '\0');

TEST(FrameSources, EachFileGoesToTheSourceThatKnowsItsContent) {
    const testing::ScratchDir dir;
    const std::string log = (dir.Path() / "pass.db").string();  // a log, whatever its name
    const std::string archive = (dir.Path() / "station.txt").string();
    testing::WriteBytes(log, FrameBlock(RxTime(1, 2), BeaconFrame(1, 2, 3)));
    testing::WriteBytes(archive, kSqliteHead);
    const FrameSources sources = MakeFrameSources();
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources.front()->Name(), "Capture Logs") << "the default stands first";

    const std::string missing = (dir.Path() / "missing").string();
    for (const std::string& path : {log, missing, std::string(kStandardInputName)}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SourceFor(sources, path).Name(), "Capture Logs");
        EXPECT_EQ(FollowSourceFor(sources, path).Name(), "Capture Logs");
        EXPECT_TRUE(Followable(sources, path));
    }
#ifdef ORVANTA_HAVE_ARCHIVE
    EXPECT_EQ(SourceFor(sources, archive).Name(), "Station Archives");
    EXPECT_EQ(SourceFor(sources, archive).Origin(), FrameOrigin::StationArchive);
    EXPECT_FALSE(Followable(sources, archive));
    // A follow of an archive reads it as a capture log, as it always did.
    EXPECT_EQ(FollowSourceFor(sources, archive).Name(), "Capture Logs");
    EXPECT_EQ(OpenDialogFilters(sources),
              "All Files (*);;Text Files (*.txt);;KISS Files (*.kiss *.kss *.bin);;SatNOGS "
              "Exports (*.csv *.txt);;Hex Frame Lines (*.hex *.txt);;Station Archives (*.db "
              "*.sqlite *.sqlite3)");
#else
    EXPECT_EQ(SourceFor(sources, archive).Name(), "Capture Logs");
    EXPECT_EQ(OpenDialogFilters(sources),
              "All Files (*);;Text Files (*.txt);;KISS Files (*.kiss *.kss *.bin);;SatNOGS "
              "Exports (*.csv *.txt);;Hex Frame Lines (*.hex *.txt)");
#endif
    // KISS files and hex frame lines by their content, whatever their names; neither follows.
    const std::string kiss = dir.Write("pass.txt.1", std::string("\xC0\x00\x01\xC0", 4));
    const std::string hex = dir.Write("frames.kiss", "# frames\n01 02 03\n");
    EXPECT_EQ(SourceFor(sources, kiss).Name(), "KISS Files");
    EXPECT_EQ(SourceFor(sources, hex).Name(), "Hex Frame Lines");
    EXPECT_FALSE(Followable(sources, kiss));
    EXPECT_EQ(FollowSourceFor(sources, hex).Name(), "Capture Logs");
    EXPECT_EQ(SourceNamed(sources, "hex"), &SourceFor(sources, hex));
    EXPECT_EQ(SourceNamed(sources, "nothing"), nullptr);
    EXPECT_EQ(FollowDialogFilters(sources), "Capture Logs (*);;Text Files (*.txt)");
    for (const auto& source : sources) {
        EXPECT_FALSE(source->HelpLine().empty()) << source->Name();
    }
}

#ifdef ORVANTA_HAVE_ARCHIVE

struct Seen {
    std::string line;
    std::optional<ReceiveTime> time;
    FrameOrigin origin = FrameOrigin::ThisStation;
    std::string lineRead;  // RxLineOf
};

class Recorder final : public FrameHandler {
  public:
    void OnFrame(const FrameContext& context) override {
        std::string room;
        seen.push_back({std::string(context.RxTimeLine), context.RxTime, context.Origin,
                        std::string(RxLineOf(context, room))});
    }
    std::vector<Seen> seen;
};

// Frames whose receive lines are the time alone (with 0, 3 and 6 digits of fraction), and one
// whose line goes on after the time: the archive keeps the time as a value and the rest apart,
// and gives back the time as a value, with a line only where there is more than the time.
TEST(ArchiveSource, GivesTheReceiveTimeAsAValueAndReadsBackAsTheLogDid) {
    const testing::ScratchDir dir;
    const std::vector<std::string> lines = {"2017-07-27 21:14:48", "2017-07-27 21:14:49.125",
                                            "2017-07-27 21:14:50.000250",
                                            "2017-07-27 21:14:51.500 arrival"};
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto k = static_cast<std::uint8_t>(i + 1);
        text += FrameBlock(lines[i], BeaconFrame(k, k, static_cast<std::int16_t>(k)));
    }
    const std::string log = (dir.Path() / "pass.txt").string();
    const std::string db = (dir.Path() / "station.db").string();
    testing::WriteBytes(log, text);

    const BeaconProfile profile;
    FileDecoder decoder(profile);
    const std::string source = log;
    ArchiveImport import(profile, source);
    std::string error;
    ASSERT_TRUE(import.Open(db, error)) << error;
    decoder.decodedFrames = &import;
    const DecodedFile fromLog = decoder.Decode(log);
    ASSERT_TRUE(fromLog.result.ok) << fromLog.result.error;
    ASSERT_TRUE(import.Commit(error)) << error;
    decoder.decodedFrames = nullptr;

    ArchiveSource archive;
    Recorder recorder;
    const ReadResult read = archive.Read(db, recorder, SourceRead{profile, {}, {}});
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(recorder.seen.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const Seen& seen = recorder.seen[i];
        EXPECT_EQ(seen.origin, FrameOrigin::StationArchive);
        ASSERT_TRUE(seen.time.has_value());
        EXPECT_EQ(*seen.time, *ParseReceiveTime(lines[i]));
        EXPECT_EQ(seen.line, i + 1 < lines.size() ? std::string() : lines[i]);
        EXPECT_EQ(seen.lineRead, lines[i]);
    }

    // Through the decoder the records of the archive hold the lines of the log's records.
    const DecodedFile fromArchive = decoder.Decode(db);
    ASSERT_TRUE(fromArchive.result.ok) << fromArchive.result.error;
    EXPECT_EQ(fromArchive.origin, FrameOrigin::StationArchive);
    EXPECT_EQ(fromLog.origin, FrameOrigin::ThisStation);
    ASSERT_EQ(fromArchive.tables.size(), fromLog.tables.size());
    for (std::size_t t = 0; t < fromLog.tables.size(); ++t) {
        const RecordTable& a = fromArchive.tables[t];
        const RecordTable& b = fromLog.tables[t];
        ASSERT_EQ(a.Count(), b.Count());
        for (std::int32_t n = 1; n <= a.Count(); ++n) {
            EXPECT_EQ(a.RxTimeLine(n), WithoutLineEnd(b.RxTimeLine(n))) << n;
        }
    }
}

#endif

}  // namespace
}  // namespace orvanta::test
