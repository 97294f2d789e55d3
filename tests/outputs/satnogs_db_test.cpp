// The SatNOGS DB's pages as read: the list forms, the items passed over, the text refused, and
// the next page named by a Link header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outputs/net/http_client.h"
#include "sources/satnogs/satnogs_page.h"

namespace orvanta {
namespace {

TEST(SatnogsPage, ListsItemsAndRefusals) {
    // Each case gives the page text, whether ReadSatnogsPage accepts it, and, for accepted pages
    // only, the frames kept, the items passed over and the next-page URL.
    struct Case {
        std::string text;
        bool ok;
        std::size_t frames;
        std::size_t passedOver;
        std::string next;
    };
    // Accepted: a bare array, an empty array, and an object whose results hold the items and whose
    // next names the following page. The fourth page is accepted even though every item is passed
    // over: one has no frame, one has an odd hex length, one has an unreadable time and one has a
    // null frame. Refused: a trailing comma, an object without results, HTML, text after the
    // array, 100 nested brackets, and text cut off inside a string.
    const std::vector<Case> cases = {
        {R"([{"frame":"0102","timestamp":"2024-05-01T12:00:07Z","observer":"DL1AB-JO62",
             "decoded":{"a":[1,2.5e3,null,true]},"norad_cat_id":44444}])",
         true, 1, 0, ""},
        {"[]", true, 0, 0, ""},
        {R"({"next":"http://x/api/telemetry/?cursor=ab","previous":null,
             "results":[{"frame":"ff","timestamp":"2024-05-01T12:00:07.5+00:00"}]})",
         true, 1, 0, "http://x/api/telemetry/?cursor=ab"},
        {R"([{"timestamp":"2024-05-01T12:00:07Z"},{"frame":"010","timestamp":"2024-05-01T12:00:07Z"},
             {"frame":"01","timestamp":"yesterday"},{"frame":null,"timestamp":"2024-05-01T12:00:07Z"}])",
         true, 0, 4, ""},
        // Times beyond what 64-bit nanoseconds since 1970 hold (1677 to 2262) are passed over.
        {R"([{"frame":"01","timestamp":"1012-05-01T12:00:07.250Z"},
             {"frame":"01","timestamp":"9999-12-31T23:59:59Z"},
             {"frame":"01","timestamp":"1700-01-01T00:00:00Z"},
             {"frame":"01","timestamp":"2262-01-01T00:00:00Z"}])",
         true, 2, 2, ""},
        {R"([{"frame":"01","timestamp":"2024-05-01T12:00:07Z"},])", false, 0, 0, ""},
        {R"({"detail":"Invalid token."})", false, 0, 0, ""},
        {"<html>Bad gateway</html>", false, 0, 0, ""},
        {R"([{"frame":"01","timestamp":"2024-05-01T12:00:07Z"}] x)", false, 0, 0, ""},
        {std::string(100, '[') + std::string(100, ']'), false, 0, 0, ""},
        {R"([{"frame":"01","timestamp":"2024-05-01T12:00:07Z","observer":"\u00e9\ud83d\ude00)",
         false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        std::vector<SatnogsFrame> frames;
        std::string next, error;
        std::size_t passedOver = 0;
        EXPECT_EQ(ReadSatnogsPage(c.text, frames, next, passedOver, error), c.ok) << error;
        // A refused page must give its reason in error; its counts are not checked.
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(frames.size(), c.frames);
        EXPECT_EQ(passedOver, c.passedOver);
        EXPECT_EQ(next, c.next);
    }
}

TEST(SatnogsPage, KeepsTimeBytesAndObserver) {
    std::vector<SatnogsFrame> frames;
    std::string next, error;
    std::size_t passedOver = 0;
    ASSERT_TRUE(ReadSatnogsPage(
        R"([{"frame":"0A0b","timestamp":"2024-05-01T12:00:07.250Z","observer":"SP\u00e9-\"x\""}])",
        frames, next, passedOver, error));
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].rxUnixNs, 1'714'564'807'250'000'000);
    EXPECT_EQ(frames[0].fractionDigits, 3);
    EXPECT_EQ(frames[0].bytes, (std::vector<std::uint8_t>{0x0A, 0x0B}));
    EXPECT_EQ(frames[0].observer, "SP\xC3\xA9-\"x\"");
}

TEST(SatnogsPage, NextLinkOfALinkHeader) {
    // NextLink takes the bracketed URL of the entry marked rel="next", wherever it stands among
    // the comma-separated entries. It gives an empty string when there is no such entry or the
    // bracket is never closed.
    EXPECT_EQ(NextLink(R"(<https://db/api/telemetry/?page=2>; rel="next")"),
              "https://db/api/telemetry/?page=2");
    EXPECT_EQ(NextLink(R"(<https://db/?page=1>; rel="prev", <https://db/?page=3>; rel="next")"),
              "https://db/?page=3");
    EXPECT_EQ(NextLink(R"(<https://db/?page=1>; rel="prev")"), "");
    EXPECT_EQ(NextLink(""), "");
    EXPECT_EQ(NextLink("<https://db/?page=2"), "");
}

}  // namespace
}  // namespace orvanta
