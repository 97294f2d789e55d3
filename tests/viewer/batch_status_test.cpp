// The status line after a batch: the last file's path, then what was not decoded; or, when a
// batch holds only the other program's frames, which program that is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/scratch_dir.h"
#include "viewer/viewer.h"

namespace orvanta::test {
namespace {

std::string Fixture(const std::string& name) {
    return testing::ReadBytes(std::string(ORVANTA_SOURCE_DIR "/tests/fixtures/cli/") + name);
}

TEST(BatchStatus, StatusLineSaysWhatWasNotDecoded) {
    const BeaconProfile beacon;
    const AdcsProfile adcs;
    testing::ScratchDir scratch;
    const std::string pass = (scratch.Path() / "pass.txt").string();
    const std::string adcsOnly = (scratch.Path() / "adcs_only.txt").string();
    // The last frame block of the pass again, with its second dump line missing.
    std::string text = Fixture("gr310_pass.txt");
    const std::string last = text.substr(text.rfind("2026-12-13"));
    std::string stale = last;
    stale.erase(stale.find("0010: "), stale.find("0020: ") - stale.find("0010: "));
    testing::WriteBytes(pass, text + stale);
    testing::WriteBytes(adcsOnly, Fixture("gr310_adcs_only.txt"));

    struct Case {
        std::vector<std::string> logs;
        std::string status;
        FrameCounts counts;
    };
    const std::vector<Case> cases = {
        {{pass},
         pass + "  (1 frames of other kinds, 1 incomplete)",
         {4, 3, 1, 1, 1, "orvanta1_adcs"}},
        {{adcsOnly},
         adcsOnly + ": no frame of a known kind in this capture log; it holds 3 frames for "
                    "orvanta1_adcs",
         {3, 0, 3, 0, 3, "orvanta1_adcs"}},
        {{adcsOnly, pass},
         pass + "  (4 frames of other kinds, 1 incomplete)",
         {7, 3, 4, 1, 4, "orvanta1_adcs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Viewer viewer(beacon, '.', ".");
        viewer.Decoder().siblings = {&adcs};
        viewer.BeginOpen();
        viewer.SetSelection(c.logs);
        ASSERT_TRUE(viewer.LoadList());
        EXPECT_EQ(viewer.State().statusLine, c.status);
        const FrameCounts& got = viewer.BatchCounts();
        EXPECT_EQ(got.handedOn, c.counts.handedOn);
        EXPECT_EQ(got.decoded, c.counts.decoded);
        EXPECT_EQ(got.other, c.counts.other);
        EXPECT_EQ(got.incomplete, c.counts.incomplete);
        EXPECT_EQ(got.foreign, c.counts.foreign);
        // A new batch starts counting afresh.
        viewer.BeginOpen();
        EXPECT_EQ(viewer.BatchCounts().handedOn, 0);
    }
    // Every frame decoded and complete: the path alone, as before.
    Viewer viewer(adcs, '.', ".");
    viewer.BeginOpen();
    viewer.SetSelection({adcsOnly});
    ASSERT_TRUE(viewer.LoadList());
    EXPECT_EQ(viewer.State().statusLine, adcsOnly);
}

// The window decodes each file of a batch on a worker thread and hands it back between the
// steps that LoadList runs on one thread: driven by hand, the steps give what LoadList gives,
// and a file that cannot be read ends the batch without the closing note.
TEST(BatchStatus, StepsDrivenFileByFileEndAsLoadListEnds) {
    const BeaconProfile beacon;
    testing::ScratchDir scratch;
    const std::string first = (scratch.Path() / "a.txt").string();
    const std::string second = (scratch.Path() / "b.txt").string();
    const std::string missing = (scratch.Path() / "ab_missing.txt").string();
    testing::WriteBytes(first, Fixture("gr310_pass.txt"));
    testing::WriteBytes(second, Fixture("gr310_pass.txt"));

    Viewer whole(beacon, '.', ".");
    whole.BeginOpen();
    whole.SetSelection({second, first});
    ASSERT_TRUE(whole.LoadList());

    Viewer stepped(beacon, '.', ".");
    stepped.BeginOpen();
    stepped.SetSelection({second, first});
    stepped.StartBatch();
    ASSERT_EQ(stepped.BatchSize(), 2U);
    std::vector<std::string> begun;
    while (const std::string* path = stepped.NextBatchFile()) {
        begun.push_back(*path + " " + std::to_string(stepped.BatchFileNumber()));
        EXPECT_EQ(stepped.State().statusLine, *path) << "the status line names the file being read";
        ASSERT_TRUE(stepped.FinishFile(stepped.Decoder().Decode(*path, {}, nullptr)));
    }
    EXPECT_EQ(begun, (std::vector<std::string>{first + " 1", second + " 2"}));
    EXPECT_EQ(stepped.BatchSize(), 0U);
    EXPECT_EQ(stepped.State().statusLine, whole.State().statusLine);
    EXPECT_EQ(stepped.State().counter, whole.State().counter);
    EXPECT_EQ(stepped.BatchCounts().decoded, whole.BatchCounts().decoded);
    EXPECT_EQ(stepped.Tables()[0].Count(), whole.Tables()[0].Count());

    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "by hand" : "LoadList");
        Viewer viewer(beacon, '.', ".");
        viewer.BeginOpen();
        viewer.SetSelection({first, missing, second});
        if (byHand) {
            viewer.StartBatch();
            const std::string* path = viewer.NextBatchFile();
            ASSERT_TRUE(viewer.FinishFile(viewer.Decoder().Decode(*path, {}, nullptr)));
            path = viewer.NextBatchFile();
            ASSERT_EQ(*path, missing);
            EXPECT_FALSE(viewer.FinishFile(viewer.Decoder().Decode(*path, {}, nullptr)));
            viewer.StopBatch();
        } else {
            EXPECT_FALSE(viewer.LoadList());
        }
        EXPECT_EQ(viewer.BatchSize(), 0U);
        EXPECT_NE(viewer.State().statusLine.find("ab_missing.txt"), std::string::npos);
        EXPECT_EQ(viewer.State().statusLine.find("frames of other kinds"), std::string::npos);
        EXPECT_EQ(viewer.Tables()[0].Count(), whole.Tables()[0].Count() / 2)
            << "the file read before the failure stays loaded";
    }
}

}  // namespace
}  // namespace orvanta::test
