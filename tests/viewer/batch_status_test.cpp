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
        viewer.Decoder().Siblings = {&adcs};
        viewer.BeginOpen();
        viewer.SetSelection(c.logs);
        ASSERT_TRUE(viewer.LoadList());
        EXPECT_EQ(viewer.State().Status, c.status);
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
    EXPECT_EQ(viewer.State().Status, adcsOnly);
}

}  // namespace
}  // namespace orvanta::test
