// --sids and --sids-dry-run through the real program against the loopback recorder: a copy
// of the program with its own conf.ini, and a state folder of the test's own.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/child.h"
#include "tests/common/http_recorder.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Child;
using testing::ExitCode;
using testing::HttpRecorder;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

std::map<std::string, std::string> FormFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::istringstream pairs(body);
    for (std::string pair; std::getline(pairs, pair, '&');) {
        const std::size_t equals = pair.find('=');
        std::string value;
        for (std::size_t i = equals + 1; i < pair.size(); ++i) {
            if (pair[i] == '%' && i + 2 < pair.size()) {
                value.push_back(static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                value.push_back(pair[i] == '+' ? ' ' : pair[i]);
            }
        }
        fields[pair.substr(0, equals)] = value;
    }
    return fields;
}

// A station: the program copied into bin/ beside its conf.ini, the fixture logs, a state
// folder.
class Station {
  public:
    explicit Station(const std::string& settings) {
        fs::create_directory(dir / "bin");
        fs::copy_file(ORVANTA_BINARY_DIR "/bin/orvanta1_adcs", dir / "bin/orvanta1_adcs");
        WriteBytes(dir / "bin/conf.ini", settings);
        fs::copy_file(ORVANTA_SOURCE_DIR "/tests/fixtures/cli/adcs_orbit.txt", dir / "pass.txt");
    }
    // Names of files (arguments that are not options) are taken from the station's folder.
    std::unique_ptr<Child> Start(std::vector<std::string> args) const {
        for (std::string& arg : args) {
            if (!arg.starts_with("-")) {
                arg = dir / arg;
            }
        }
        return std::make_unique<Child>(
            dir, dir / "bin/orvanta1_adcs", args,
            std::vector<std::string>{"XDG_STATE_HOME=" + (dir / "state"), "LC_ALL=C"});
    }
    struct Run {
        int exit;
        std::string out, err;
    };
    Run Program(const std::vector<std::string>& args) const {
        const std::unique_ptr<Child> child = Start(args);
        const int status = child->Wait();
        return {ExitCode(status), child->Out(), child->Err()};
    }
    ScratchDir dir;
};

std::string Settings(const std::string& urls, const std::string& position = "") {
    return "CALLSIGN = DL1ABC\nNORAD_ID = 99999\n" +
           (position.empty() ? std::string("LATITUDE = 49.73145\nLONGITUDE = 8.95564\n")
                             : position) +
           "SIDS_URL = " + urls + "\n";
}

// The frames of a capture log as upper-case hex, read from its dump lines ("0010: 00 c0 ...");
// frames of `skipLength` (the other program's) are left out.
std::vector<std::string> DumpedFrames(const std::string& path, std::size_t skipLength) {
    std::vector<std::string> frames;
    std::istringstream lines(ReadBytes(path));
    std::string hex;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("****")) {
            if (hex.size() != skipLength * 2) {
                frames.push_back(hex);
            }
            hex.clear();
        } else if (line.size() > 6 && line[4] == ':' && std::isxdigit(line[0]) != 0) {
            for (const char c : line.substr(5)) {
                if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
                    hex.push_back(static_cast<char>(std::toupper(c)));
                }
            }
        }
    }
    return frames;
}

const std::vector<std::string> kTimes = {"2017-07-27T21:14:50.120Z", "2017-07-27T21:14:52.310Z",
                                         "2017-07-27T21:14:58.500Z"};

TEST(Sharing, OneRequestPerWholeFrameWithTheStationsFieldsAndNoneAgain) {
    const struct {
        std::string position;
        std::string latitude, longitude;
    } cases[] = {
        {"LATITUDE = 49.73145\nLONGITUDE = 8.95564\n", "49.73145N", "8.95564E"},
        {"LATITUDE = -33.8688\nLONGITUDE = -70.6693\n", "33.86880S", "70.66930W"},
    };
    for (const auto& c : cases) {
        HttpRecorder server;
        const Station station(Settings(server.Url("/api/telemetry/"), c.position));
        Station::Run run = station.Program({"--sids", "pass.txt"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_NE(run.err.find("sharing: 3 sent, 0 refused, 0 waiting"), std::string::npos)
            << run.err;
        const std::vector<std::string> frames = DumpedFrames(station.dir / "pass.txt", 80);
        const std::vector<nlohmann::json> requests = server.Requests();
        ASSERT_EQ(requests.size(), frames.size());
        ASSERT_EQ(requests.size(), kTimes.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i]["path"], "/api/telemetry/");
            const auto fields = FormFields(requests[i]["body"]);
            EXPECT_EQ(fields, (std::map<std::string, std::string>{{"noradID", "99999"},
                                                                  {"source", "DL1ABC"},
                                                                  {"timestamp", kTimes[i]},
                                                                  {"frame", frames[i]},
                                                                  {"locator", "longLat"},
                                                                  {"longitude", c.longitude},
                                                                  {"latitude", c.latitude},
                                                                  {"version", ORVANTA_VERSION}}));
        }
        // ADCS frames go whole (108 bytes), not only the bytes the records keep.
        EXPECT_EQ(FormFields(requests[0]["body"])["frame"].size(), 216U);
        EXPECT_TRUE(fs::exists(station.dir / "state/orvanta1/sharing.sqlite"));

        // A rerun, also as an add-on to an export, sends nothing again.
        run = station.Program({"--csv", "--sids", "pass.txt"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_NE(run.err.find("sharing: 0 sent, 0 refused, 0 waiting"), std::string::npos)
            << run.err;
        EXPECT_TRUE(fs::exists(station.dir / "pass.csv"));
        EXPECT_EQ(server.Requests().size(), 3U);
    }
}

TEST(Sharing, NothingIsSentUnlessAskedForAndADryRunOnlyPrints) {
    HttpRecorder server;
    const Station station(Settings(server.Url("/")));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--csv", "pass.txt"},
                                                 {"--summary", "pass.txt"},
                                                 {"--json", "pass.txt"}}) {
        const Station::Run run = station.Program(args);
        EXPECT_EQ(run.exit, 0) << run.err;
    }
    Station::Run run = station.Program({"--sids-dry-run", "pass.txt"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);) {
        printed.push_back(line);
    }
    ASSERT_EQ(printed.size(), 3U) << run.out;
    const std::string prefix = "POST " + server.Url("/") + " ";
    for (std::size_t i = 0; i < printed.size(); ++i) {
        ASSERT_EQ(printed[i].substr(0, prefix.size()), prefix);
        EXPECT_EQ(FormFields(printed[i].substr(prefix.size()))["timestamp"], kTimes[i]);
    }
    EXPECT_NE(run.err.find("sharing dry run: 3 requests printed, nothing sent"), std::string::npos)
        << run.err;
    // The dry run's lines and an export cannot share standard output.
    run = station.Program({"--json", "--output", "-", "--sids-dry-run", "pass.txt"});
    EXPECT_EQ(run.exit, 2) << run.err;
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(station.dir / "state"));
}

TEST(Sharing, RefusesToStartWithoutTheStationKeys) {
    HttpRecorder server;
    const Station station("CALLSIGN = DL1ABC\nLATITUDE = 91\nSIDS_URL = " + server.Url("/") + "\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--sids", "pass.txt"},
                                                 {"--csv", "--sids", "pass.txt"},
                                                 {"--sids-dry-run", "pass.txt"}}) {
        const Station::Run run = station.Program(args);
        EXPECT_EQ(run.exit, 1);
        EXPECT_NE(run.err.find("orvanta1_adcs: sharing frames needs LATITUDE, LONGITUDE and "
                               "NORAD_ID in " +
                               (station.dir / "bin/conf.ini") + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(station.dir / "pass.csv"));
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Sharing, UsageErrors) {
    HttpRecorder server;
    const Station station(Settings(server.Url("/")));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--sids", "--sids-dry-run", "pass.txt"}, "--sids and --sids-dry-run exclude each other"},
        {{"--sids", "--output", "x.csv", "pass.txt"}, "--output needs"},
        {{"--summary", "--follow", "--sids", "pass.txt"},
         "--follow needs --csv, --json, --influx, --archive, --sids"},
    };
    for (const auto& c : cases) {
        const Station::Run run = station.Program(c.args);
        EXPECT_EQ(run.exit, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Sharing, AnUnusableSidsUrlOrFramesOfAnArchiveAreNeverShared) {
    // A SIDS_URL that was set but cannot be used is not taken for the default server. (The dry
    // run, which sends nothing, shows where frames would go.)
    for (const std::string urls : {"file:///etc/passwd", "htps://db.example.org/"}) {
        const Station station(Settings(urls));
        const Station::Run run = station.Program({"--sids-dry-run", "pass.txt"});
        EXPECT_EQ(run.exit, 1) << urls;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("frames are not shared: " + (station.dir / "bin/conf.ini") +
                               " line 5: SIDS_URL cannot be read"),
                  std::string::npos)
            << run.err;
    }
    // Frames read back from an archive were shared, or not, when they were received.
    HttpRecorder server;
    const Station station(Settings(server.Url("/")));
    for (const std::string option : {"--sids", "--sids-dry-run"}) {
        const Station::Run run = station.Program({option, "--from-archive", "station.sqlite"});
        EXPECT_EQ(run.exit, 2) << run.err;
        EXPECT_NE(run.err.find(option + " does not combine with --from-archive"), std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(station.dir / "state"));
}

TEST(Sharing, AServerErrorIsTriedAgainAndARefusalIsReportedOnce) {
    HttpRecorder flaky({"503", "204"});
    HttpRecorder refusing({"400:unknown satellite"});
    const Station station(Settings(flaky.Url("/") + "  " + refusing.Url("/team")));
    const Station::Run run = station.Program({"--sids", "pass.txt"});
    EXPECT_EQ(run.exit, 1) << run.err;
    ASSERT_EQ(flaky.Requests().size(), 4U) << run.err;
    EXPECT_EQ(flaky.Requests()[0]["body"], flaky.Requests()[1]["body"]);
    EXPECT_EQ(refusing.Requests().size(), 3U) << run.err;
    EXPECT_NE(run.err.find(refusing.Url("/team") + " refused the frame received " + kTimes[0] +
                           ": answer 400 unknown satellite"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("sharing: 3 sent, 3 refused, 0 waiting"), std::string::npos) << run.err;
}

// Appends `count` blocks of the pass's first ADCS frame with new receive times.
void AppendFrames(const std::string& log, int from, int count) {
    std::string pass = ReadBytes(ORVANTA_SOURCE_DIR "/tests/fixtures/cli/adcs_orbit.txt");
    const std::size_t start = pass.find("2017-07-27 21:14:50.120");
    const std::size_t end = pass.find("***", start);
    const std::string block = pass.substr(start, pass.find('\n', end) + 1 - start);
    std::string text;
    for (int i = from; i < from + count; ++i) {
        std::string own = block;
        own.replace(0, 23, "2026-12-13 04:38:" + std::to_string(10 + i) + ".000");
        text += own;
    }
    std::ofstream(log, std::ios::app | std::ios::binary) << text;
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

TEST(Sharing, AFollowSendsEachFrameAsItArrives) {
    HttpRecorder server;
    const Station station(Settings(server.Url("/")));
    WriteBytes(station.dir / "live.txt", "");
    const std::unique_ptr<Child> child = station.Start({"--sids", "--follow", "live.txt"});
    for (int i = 0; i < 3; ++i) {
        AppendFrames(station.dir / "live.txt", i, 1);
        ASSERT_TRUE(WaitFor([&] {
            return server.Requests().size() == static_cast<std::size_t>(i + 1);
        })) << child->Err();
    }
    child->Signal(SIGTERM);
    EXPECT_EQ(ExitCode(child->Wait()), 0) << child->Err();
    EXPECT_NE(child->Err().find("sharing: 3 sent, 0 refused, 0 waiting"), std::string::npos)
        << child->Err();
}

TEST(Sharing, AHangingServerDoesNotHoldTheFollowOrItsEnd) {
    HttpRecorder server({"hang"});
    const Station station(Settings(server.Url("/")));
    WriteBytes(station.dir / "live.txt", "");
    const std::unique_ptr<Child> child =
        station.Start({"--csv", "--follow", "--sids", "--output", "-", "live.txt"});
    AppendFrames(station.dir / "live.txt", 0, 1);
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; })) << child->Err();
    // The request hangs; the rows of further frames still come as they arrive.
    AppendFrames(station.dir / "live.txt", 1, 2);
    const auto rows = [&] {
        const std::string out = child->Out();
        return std::count(out.begin(), out.end(), '\n');
    };
    ASSERT_TRUE(WaitFor([&] { return rows() == 4; })) << child->Out();
    const auto end = std::chrono::steady_clock::now();
    child->Signal(SIGTERM);
    EXPECT_EQ(ExitCode(child->Wait()), 0) << child->Err();
    // The 5 s the end gives the servers, then the request under way its time-out (10 s).
    EXPECT_LT(std::chrono::steady_clock::now() - end, 17s);
    EXPECT_NE(child->Err().find("3 frames wait to be shared"), std::string::npos) << child->Err();
}

TEST(Sharing, ARequestUnderWayWhenAFollowEndsIsLetFinishAndNotSentAgain) {
    // The server answers after 7 s: after the 5 s the end of a follow gives the servers.
    HttpRecorder server({"delay=7|204"});
    const Station station(Settings(server.Url("/")));
    WriteBytes(station.dir / "live.txt", "");
    const std::unique_ptr<Child> child = station.Start({"--sids", "--follow", "live.txt"});
    AppendFrames(station.dir / "live.txt", 0, 1);
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; })) << child->Err();
    child->Signal(SIGTERM);
    EXPECT_EQ(ExitCode(child->Wait()), 0) << child->Err();
    EXPECT_NE(child->Err().find("sharing: 1 sent, 0 refused, 0 waiting"), std::string::npos)
        << child->Err();
    const Station::Run again = station.Program({"--sids", "live.txt"});
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(server.Requests().size(), 1U);
}

TEST(Sharing, TheFramesOfAKilledRunAreSentAtOnceByTheNext) {
    std::unique_ptr<HttpRecorder> hanging =
        std::make_unique<HttpRecorder>(std::vector<std::string>{"hang"});
    const int port = hanging->Port();
    const Station station(Settings(hanging->Url("/")));
    WriteBytes(station.dir / "live.txt", "");
    const std::unique_ptr<Child> child = station.Start({"--sids", "--follow", "live.txt"});
    AppendFrames(station.dir / "live.txt", 0, 1);
    ASSERT_TRUE(WaitFor([&] { return hanging->Requests().size() == 1; })) << child->Err();
    child->Signal(SIGKILL);
    child->Wait();
    hanging.reset();
    // The killed run held its frame; the next run sends it at once, not after the hold.
    HttpRecorder server({"204"}, port);
    const Station::Run run = station.Program({"--sids", "live.txt"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("sharing: 1 sent, 0 refused, 0 waiting"), std::string::npos) << run.err;
    EXPECT_EQ(server.Requests().size(), 1U);
}

TEST(Sharing, ARedirectIsReportedAndRetryAfterIsHonoured) {
    // A redirect is not followed and refuses nothing: the frames wait for a SIDS_URL that
    // names the server itself.
    HttpRecorder moved({"Location=http://127.0.0.1:1/new?key=k|301"});
    Station::Run run = Station(Settings(moved.Url("/"))).Program({"--sids", "pass.txt"});
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_EQ(moved.Requests().size(), 1U);
    EXPECT_NE(run.err.find(moved.Url("/") +
                           ": answer 301 redirects to http://127.0.0.1:1/new, which is not "
                           "followed"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("sharing: 0 sent, 0 refused, 3 waiting"), std::string::npos) << run.err;

    // The server asks for 3 s before the next try (the program's own first pause is 1 s).
    HttpRecorder busy({"Retry-After=3|503", "204"});
    run = Station(Settings(busy.Url("/"))).Program({"--sids", "pass.txt"});
    EXPECT_EQ(run.exit, 0) << run.err;
    const std::vector<nlohmann::json> requests = busy.Requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_GE(requests[1]["time"].get<double>() - requests[0]["time"].get<double>(), 2.9);
}

TEST(Sharing, ServerTextIsShownEscapedAndWithoutTheSecretsOfTheUrl) {
    HttpRecorder server({"400:\x1b[2J\norvanta1_adcs: fake line key=SECRET123", "echo|400"});
    const std::string url =
        "http://station:pw0rd@127.0.0.1:" + std::to_string(server.Port()) + "/t?key=SECRET123";
    const Station::Run run = Station(Settings(url)).Program({"--sids", "pass.txt"});
    EXPECT_EQ(run.exit, 1) << run.err;
    for (const std::string secret : {"SECRET123", "pw0rd", "\x1b", "\norvanta1_adcs: fake"}) {
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
    EXPECT_NE(run.err.find(server.Url("/t") + " refused the frame received " + kTimes[0] +
                           ": answer 400 \\e[2J\\norvanta1_adcs: fake line ***"),
              std::string::npos)
        << run.err;
    // The headers the server echoes carry the user and password, which are left out too.
    EXPECT_NE(run.err.find("\"Authorization\": \"Basic ***\""), std::string::npos) << run.err;
}

}  // namespace
}  // namespace orvanta
