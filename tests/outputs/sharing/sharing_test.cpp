// Sharing frames: the fields of the requests, the state file that keeps them across runs,
// and the uploader's answers to servers that fail, refuse or hang, against the loopback
// recorder.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/version.h"
#include "outputs/sharing/frame_uploader.h"
#include "outputs/sharing/share_state.h"
#include "outputs/sharing/sids_request.h"
#include "tests/common/http_recorder.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using testing::HttpRecorder;
using testing::ScratchDir;

// The fields of a form-encoded body, decoded.
std::map<std::string, std::string> FormFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at <= body.size()) {
        const std::size_t end = std::min(body.find('&', at), body.size());
        const std::string pair = body.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        std::string value;
        for (std::size_t i = equals + 1; i < pair.size(); ++i) {
            if (pair[i] == '+') {
                value.push_back(' ');
            } else if (pair[i] == '%' && i + 2 < pair.size()) {
                value.push_back(static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                value.push_back(pair[i]);
            }
        }
        fields[pair.substr(0, equals)] = value;
        at = end + 1;
    }
    return fields;
}

// A frame as the reader hands it on.
struct Frame {
    FrameBytes bytes{};
    std::int16_t length = 0;
    std::string rxLine;
    bool complete = true;
    bool ownTime = true;

    Frame(int size, std::uint8_t first, std::string line)
        : length(static_cast<std::int16_t>(size)), rxLine(std::move(line)) {
        for (int i = 0; i < size; ++i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(first + i);
        }
    }
    FrameContext Context() const { return {bytes, length, rxLine, complete, ownTime}; }
};

SharingStation Station(std::vector<std::string> urls) {
    SharingStation station;
    station.callsign = "DL1ABC/P";
    station.latitude = 49.73145;
    station.longitude = 8.95564;
    station.noradId = 99999;
    station.urls = std::move(urls);
    return station;
}

// A port of 127.0.0.1 that nothing listens on.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Fast retries for the tests.
UploaderOptions Quick() {
    UploaderOptions options;
    options.firstBackoff = 100ms;
    options.maxBackoff = 400ms;
    options.timeoutSeconds = 2;
    options.connectTimeoutSeconds = 1;
    options.lookAgain = 200ms;
    return options;
}

// Messages of an uploader, kept for the test.
struct Said {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Attach(FrameUploader& uploader) {
        uploader.onMessage = [this](const std::string& text) {
            const std::lock_guard lock(mutex);
            lines.push_back(text);
        };
    }
    std::string All() {
        const std::lock_guard lock(mutex);
        std::string all;
        for (const std::string& line : lines) {
            all.append(line).push_back('\n');
        }
        return all;
    }
};

TEST(SidsRequest, PositionsInDegreesWithTheHemisphereLetter) {
    const struct {
        double latitude, longitude;
        const char* lat;
        const char* lon;
    } cases[] = {
        {49.73145, 8.95564, "49.73145N", "8.95564E"},
        {-33.8688, -70.6693, "33.86880S", "70.66930W"},
        {0.0, 0.0, "0.00000N", "0.00000E"},
        {-0.000001, -179.999999, "0.00000N", "180.00000W"},
        {90.0, 180.0, "90.00000N", "180.00000E"},
        {-12.345678, 151.2093, "12.34568S", "151.20930E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SidsLatitude(c.latitude), c.lat) << c.latitude;
        EXPECT_EQ(SidsLongitude(c.longitude), c.lon) << c.longitude;
    }
}

TEST(SidsRequest, OnlyCompleteFramesWithTheirOwnReceiveTimeAreShared) {
    const struct {
        const char* line;
        const char* timestamp;  // nullptr: not shared
    } cases[] = {
        {"2026-12-13 04:38:15", "2026-12-13T04:38:15.000Z"},
        {"2026-12-13 04:38:15.5 deframer: pdu received", "2026-12-13T04:38:15.500Z"},
        {"2026-12-13 04:38:15.123456789", "2026-12-13T04:38:15.123Z"},
        {"2026-12-31 23:59:59.999 arrival", "2026-12-31T23:59:59.999Z"},
        {"2024-02-29 00:00:00.04", "2024-02-29T00:00:00.040Z"},
        {"2026-02-29 00:00:00", nullptr},
        {"13.12.2026 04:38:15", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const Frame frame(80, 0xF0, c.line);
        const std::optional<SharedFrame> shared = SharedFrameOf(frame.Context());
        ASSERT_EQ(shared.has_value(), c.timestamp != nullptr) << c.line;
        if (shared) {
            EXPECT_EQ(shared->timestamp, c.timestamp);
        }
    }
    // The whole frame in upper-case hex, however long.
    const Frame adcs(108, 0xA0, "2026-12-13 04:38:15");
    const std::string hex = SharedFrameOf(adcs.Context())->frameHex;
    EXPECT_EQ(hex.size(), 216U);
    EXPECT_EQ(hex.substr(0, 8), "A0A1A2A3");
    EXPECT_EQ(hex.substr(212), "0A0B");
    Frame incomplete(80, 0, "2026-12-13 04:38:15");
    incomplete.complete = false;
    EXPECT_FALSE(SharedFrameOf(incomplete.Context()));
    Frame stale(80, 0, "2026-12-13 04:38:15");
    stale.ownTime = false;
    EXPECT_FALSE(SharedFrameOf(stale.Context()));
}

TEST(SidsRequest, BodyHoldsTheFieldsInOrder) {
    const SharedFrame frame{"2026-12-13T04:38:15.120Z", "0A1BFF"};
    SharingStation station = Station({"http://127.0.0.1:1/"});
    station.latitude = -49.73145;
    station.longitude = -8.95564;
    const std::string body = SidsFormBody(station, frame);
    EXPECT_EQ(body, std::string("noradID=99999&source=DL1ABC%2FP&timestamp=2026-12-13T04%3A38%3A15."
                                "120Z&frame=0A1BFF&locator=longLat&longitude=8.95564W&latitude="
                                "49.73145S&version=") +
                        kVersion);
}

TEST(SidsRequest, MissingKeysAreNamedAndTheDefaultServerIsSatnogs) {
    StationSettings settings;
    settings.Callsign = "DL1ABC";
    EXPECT_EQ(MissingKeysText(MissingStationKeys(settings), "conf.ini"),
              "sharing frames needs LATITUDE, LONGITUDE and NORAD_ID in conf.ini");
    EXPECT_FALSE(SharingStationOf(settings));
    settings.Latitude = 1;
    settings.Longitude = 2;
    settings.NoradId = 3;
    EXPECT_EQ(SharingStationOf(settings)->urls,
              std::vector<std::string>{"https://db.satnogs.org/api/telemetry/"});
    settings.SidsUrls = {"http://a.example/", "http://b.example/"};
    EXPECT_EQ(SharingStationOf(settings)->urls, settings.SidsUrls);
}

TEST(SharingState, LivesInTheUsersStateFolder) {
    const auto env = [](std::map<std::string, std::string> values) {
        return [values](const char* name) -> std::optional<std::string> {
            const auto found = values.find(name);
            return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
    };
    EXPECT_EQ(SharingStatePath(env({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})),
              "/s/orvanta1/sharing.sqlite");
    EXPECT_EQ(SharingStatePath(env({{"XDG_STATE_HOME", "rel"}, {"HOME", "/h"}})),
              "/h/.local/state/orvanta1/sharing.sqlite");
    EXPECT_EQ(SharingStatePath(env({{"HOME", "/h"}})), "/h/.local/state/orvanta1/sharing.sqlite");
    EXPECT_EQ(SharingStatePath(env({})), "");
}

TEST(FrameUploader, EachFrameOnceToEveryServerAcrossRuns) {
    ScratchDir dir;
    const std::string state = dir / "state/sharing.sqlite";
    HttpRecorder first;
    HttpRecorder second({"201"});
    const SharingStation station = Station({first.Url("/api/telemetry/"), second.Url("/team")});
    const Frame a(80, 1, "2026-12-13 04:38:15.120");
    const Frame b(80, 2, "2026-12-13 04:38:16.120");
    const Frame sameBytesLater(80, 1, "2026-12-13 04:38:17.120");
    for (int run = 0; run < 2; ++run) {
        FrameUploader uploader(state, station, Quick());
        std::string error;
        ASSERT_TRUE(uploader.Start(error)) << error;
        for (const Frame* frame : {&a, &b, &a, &sameBytesLater}) {
            uploader.OnDecodedFrame(frame->Context(), 0, 1);
        }
        EXPECT_TRUE(uploader.WaitUntilShared(5s));
        uploader.Stop();
        EXPECT_EQ(uploader.Counts().sent, run == 0 ? 6 : 0);
        EXPECT_EQ(uploader.Counts().waiting, 0);
    }
    for (HttpRecorder* server : {&first, &second}) {
        const std::vector<nlohmann::json> requests = server->Requests();
        ASSERT_EQ(requests.size(), 3U);
        std::vector<std::string> times;
        for (const nlohmann::json& request : requests) {
            EXPECT_EQ(request["headers"]["content-type"], "application/x-www-form-urlencoded");
            const auto fields = FormFields(request["body"]);
            times.push_back(fields.at("timestamp"));
            EXPECT_EQ(fields.at("frame").substr(0, 4), times.size() == 2 ? "0203" : "0102");
            EXPECT_EQ(fields.at("source"), "DL1ABC/P");
            EXPECT_EQ(fields.at("noradID"), "99999");
        }
        EXPECT_EQ(times,
                  (std::vector<std::string>{"2026-12-13T04:38:15.120Z", "2026-12-13T04:38:16.120Z",
                                            "2026-12-13T04:38:17.120Z"}));
    }
}

TEST(FrameUploader, ServerErrorsAreTriedAgainAndRefusalsAreNot) {
    ScratchDir dir;
    HttpRecorder server({"503", "204", "400:frame rejected: unknown satellite", "204"});
    FrameUploader uploader(dir / "sharing.sqlite", Station({server.Url("/")}), Quick());
    Said said;
    said.Attach(uploader);
    std::string error;
    ASSERT_TRUE(uploader.Start(error)) << error;
    const Frame a(80, 1, "2026-12-13 04:38:15");
    uploader.OnDecodedFrame(a.Context(), 0, 1);
    ASSERT_TRUE(uploader.WaitUntilShared(5s));
    const Frame b(80, 2, "2026-12-13 04:38:16");
    uploader.OnDecodedFrame(b.Context(), 0, 2);
    ASSERT_TRUE(uploader.WaitUntilShared(5s));
    const Frame c(80, 3, "2026-12-13 04:38:17");
    uploader.OnDecodedFrame(c.Context(), 0, 3);
    ASSERT_TRUE(uploader.WaitUntilShared(5s));
    uploader.Stop();

    const std::vector<nlohmann::json> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_EQ(requests[0]["body"], requests[1]["body"]);  // the 503 was tried again
    EXPECT_NE(requests[2]["body"], requests[3]["body"]);  // the 400 was not
    const UploaderCounts counts = uploader.Counts();
    EXPECT_EQ(counts.sent, 2);
    EXPECT_EQ(counts.refused, 1);
    EXPECT_EQ(counts.retried, 1);
    EXPECT_EQ(counts.waiting, 0);
    const std::string messages = said.All();
    EXPECT_NE(messages.find(server.Url("/") + ": answer 503"), std::string::npos) << messages;
    EXPECT_NE(messages.find(server.Url("/") +
                            " refused the frame received 2026-12-13T04:38:16.000Z: answer 400 "
                            "frame rejected: unknown satellite"),
              std::string::npos)
        << messages;
}

TEST(FrameUploader, ARefusedConnectionIsTriedAgainUntilTheServerIsUp) {
    ScratchDir dir;
    const int port = FreePort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    FrameUploader uploader(dir / "sharing.sqlite", Station({url}), Quick());
    std::string error;
    ASSERT_TRUE(uploader.Start(error)) << error;
    const Frame a(80, 1, "2026-12-13 04:38:15");
    uploader.OnDecodedFrame(a.Context(), 0, 1);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (uploader.Counts().retried < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(uploader.Counts().retried, 2);
    EXPECT_EQ(uploader.Counts().waiting, 1);
    HttpRecorder server({"204"}, port);
    EXPECT_TRUE(uploader.WaitUntilShared(5s));
    uploader.Stop();
    EXPECT_EQ(server.Requests().size(), 1U);
    EXPECT_EQ(uploader.Counts().sent, 1);
}

TEST(FrameUploader, GivesUpAfterTheGivenTimeOfFailuresAndALaterRunSends) {
    ScratchDir dir;
    const int port = FreePort();
    const SharingStation station = Station({"http://127.0.0.1:" + std::to_string(port) + "/"});
    {
        HttpRecorder failing({"503"}, port);
        FrameUploader uploader(dir / "sharing.sqlite", station, Quick());
        std::string error;
        ASSERT_TRUE(uploader.Start(error)) << error;
        const Frame a(80, 1, "2026-12-13 04:38:15");
        const Frame b(80, 2, "2026-12-13 04:38:16");
        uploader.OnDecodedFrame(a.Context(), 0, 1);
        uploader.OnDecodedFrame(b.Context(), 0, 2);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(uploader.WaitUntilShared(700ms));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, 700ms);
        EXPECT_LT(waited, 3s);
        uploader.Stop();
        EXPECT_EQ(uploader.Counts().waiting, 2);
        EXPECT_GE(failing.Requests().size(), 2U);
    }
    HttpRecorder server({"204"}, port);
    FrameUploader later(dir / "sharing.sqlite", station, Quick());
    std::string error;
    ASSERT_TRUE(later.Start(error)) << error;
    EXPECT_TRUE(later.WaitUntilShared(5s));
    later.Stop();
    EXPECT_EQ(later.Counts().sent, 2);
    EXPECT_EQ(server.Requests().size(), 2U);
}

TEST(FrameUploader, AHangingServerBlocksNeitherTheDecoderNorTheEnd) {
    ScratchDir dir;
    HttpRecorder server({"hang"});
    UploaderOptions options = Quick();
    options.timeoutSeconds = 3;
    auto uploader = std::make_unique<FrameUploader>(dir / "sharing.sqlite",
                                                    Station({server.Url("/")}), options);
    std::string error;
    ASSERT_TRUE(uploader->Start(error)) << error;
    const Frame first(80, 1, "2026-12-13 04:38:15");
    uploader->OnDecodedFrame(first.Context(), 0, 1);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (server.Requests().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(server.Requests().size(), 1U);
    // The request hangs; further frames are taken at once, and the end waits for it no longer
    // than its time-out.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        const Frame more(80, static_cast<std::uint8_t>(i),
                         "2026-12-13 04:39:" + std::to_string(10 + i % 50));
        uploader->OnDecodedFrame(more.Context(), 0, 2);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    uploader->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
    EXPECT_EQ(uploader->Counts().sent, 0);
    // Nothing was lost: what was taken waits in the state file.
    std::unique_ptr<ShareState> state = ShareState::Open(dir / "sharing.sqlite", error);
    ASSERT_TRUE(state) << error;
    EXPECT_EQ(state->Waiting({server.Url("/")}), 101);
}

}  // namespace
}  // namespace orvanta
