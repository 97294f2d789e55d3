// --from-satnogs through the real program against a loopback stand-in of the SatNOGS DB's
// telemetry API (tests/common/satnogs_db_stub.h): pages followed by their Link headers and put in
// receive-time order decode as the capture log of the same passes does; the token goes in the
// Authorization header and nowhere else; waits, retries, refusals and bad pages end as they
// should. And the DB's export file of the same passes, read by content.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/child.h"
#include "tests/common/satnogs_db_stub.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::Child;
using testing::ExitCode;
using testing::ReadBytes;
using testing::SatnogsDb;
using testing::ScratchDir;
using testing::WriteBytes;

constexpr const char* kToken = "s3cret-Token-4711";

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A copy of the beacon program in dir/bin with a conf.ini naming the stand-in DB.
void InstallBeacon(const ScratchDir& dir, const std::string& confIni) {
    fs::create_directories(dir / "bin");
    fs::copy_file(ORVANTA_BINARY_DIR "/bin/orvanta1_beacon", dir / "bin/orvanta1_beacon",
                  fs::copy_options::overwrite_existing);
    WriteBytes(dir / "bin/conf.ini", confIni);
}

Outcome RunProgram(const ScratchDir& dir, const std::string& program,
                   const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {std::string("SATNOGS_DB_TOKEN=") +
                                                          kToken}) {
    std::vector<std::string> environment{"LC_ALL=C"};
    environment.insert(environment.end(), env.begin(), env.end());
    Child child(dir, program, args, environment);
    const int status = child.Wait();
    return {ExitCode(status), child.Out(), child.Err()};
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex field(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), field);
         it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

// The frames of the generated passes as the API gives them, oldest first: ISO time, hex and
// an observer.
json Items(const std::string& hexLines) {
    json items = json::array();
    std::istringstream in(hexLines);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t bar = line.find('|');
        std::string time = line.substr(0, bar);
        time[10] = 'T';
        std::string hex;
        for (const char c : line.substr(bar + 1)) {
            if (c != ' ') {
                hex.push_back(c);
            }
        }
        items.push_back({{"norad_cat_id", 44444},
                         {"transmitter", "abc"},
                         {"app_source", "network"},
                         {"schema", ""},
                         {"decoded", ""},
                         {"frame", hex},
                         {"observer", "DL" + std::to_string(n++ % 3) + "AB-JO62"},
                         {"timestamp", time + "Z"}});
    }
    return items;
}

// Pages of `perPage` items, newest first as the DB gives them, linked by rel="next".
json Pages(const json& items, std::size_t perPage) {
    json newest = json::array();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        newest.push_back(*it);
    }
    json answers = json::array();
    for (std::size_t start = 0, page = 1; start < newest.size(); start += perPage, ++page) {
        json body = json::array();
        for (std::size_t i = start; i < std::min(newest.size(), start + perPage); ++i) {
            body.push_back(newest[i]);
        }
        json answer = {{"body", body.dump()}};
        if (start + perPage < newest.size()) {
            answer["headers"] = {
                {"Link", "<http://127.0.0.1:{port}/api/telemetry/?format=json&page=" +
                             std::to_string(page + 1) +
                             "&satellite=44444>; rel=\"next\", <http://127.0.0.1:{port}/api/"
                             "telemetry/?page=1>; rel=\"prev\""}};
        }
        answers.push_back(answer);
    }
    return answers;
}

class FromSatnogs : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* format : {"log", "hex", "satnogs"}) {
            const Outcome made = RunProgram(dir_, ORVANTA_BINARY_DIR "/bin/orvanta1_samplegen",
                                            {"--frames", "30", "--seed", "5", "--format", format,
                                             "--output", dir_ / (std::string("pass.") + format)});
            ASSERT_EQ(made.exitCode, 0) << made.err;
        }
        items_ = Items(ReadBytes(dir_ / "pass.hex"));
    }
    Outcome Beacon(const SatnogsDb& db, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {std::string("SATNOGS_DB_TOKEN=") +
                                                          kToken},
                   const std::string& moreConf = "") {
        InstallBeacon(dir_, "SATNOGS_DB_URL = " + db.Url() + "/\r\n" + moreConf);
        return RunProgram(dir_, dir_ / "bin/orvanta1_beacon", args, env);
    }

    ScratchDir dir_;
    json items_;
};

TEST_F(FromSatnogs, PagesDecodeInReceiveTimeOrderAsTheCaptureLogDoes) {
    const Outcome log = RunProgram(dir_, ORVANTA_BINARY_DIR "/bin/orvanta1_beacon",
                                   {"--csv", "--output", "-", dir_ / "pass.log"});
    ASSERT_EQ(log.exitCode, 0) << log.err;
    const Outcome logJson = RunProgram(dir_, ORVANTA_BINARY_DIR "/bin/orvanta1_beacon",
                                       {"--json", "--output", "-", dir_ / "pass.log"});
    ASSERT_EQ(items_.size(), 30U);

    {
        const SatnogsDb db(Pages(items_, 12));
        const Outcome csv = Beacon(db, {"--csv", "--from-satnogs", "44444"});
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        EXPECT_TRUE(csv.out == log.out) << csv.out.substr(0, 400);
        EXPECT_EQ(csv.err, "");
        const std::vector<json> requests = db.Requests();
        ASSERT_EQ(requests.size(), 3U);
        EXPECT_EQ(requests[0]["path"], "/api/telemetry/");
        EXPECT_EQ(requests[0]["query"], "satellite=44444&format=json");
        EXPECT_EQ(requests[2]["query"], "format=json&page=3&satellite=44444");
        for (const json& request : requests) {
            EXPECT_EQ(request["headers"]["authorization"], std::string("Token ") + kToken);
        }
    }
    {
        const SatnogsDb db(Pages(items_, 12));
        const Outcome lines = Beacon(db, {"--json", "--from-satnogs", "44444"});
        ASSERT_EQ(lines.exitCode, 0) << lines.err;
        const std::string rxTime = "\"rx_time\":\"([^\"]*)\"";
        EXPECT_EQ(Matches(lines.out, rxTime), Matches(logJson.out, rxTime));
        std::vector<std::string> stations;
        for (const json& item : items_) {
            stations.push_back(item["observer"]);
        }
        EXPECT_EQ(Matches(lines.out, "\"station\":\"([^\"]*)\""), stations);
        EXPECT_EQ(lines.out.find(kToken), std::string::npos);
    }
    {
        // --since and --until ask the DB for the range and keep to it.
        const SatnogsDb db(Pages(items_, 100));
        const std::string since = items_[10]["timestamp"];
        const Outcome lines = Beacon(db, {"--json", "--from-satnogs", "44444", "--since",
                                          since.substr(0, 19) + "Z", "--until", "2030-01-01"});
        ASSERT_EQ(lines.exitCode, 0) << lines.err;
        EXPECT_NE(db.Requests().at(0)["query"].get<std::string>().find(
                      "&start=" + since.substr(0, 13) + "%3A"),
                  std::string::npos);
        EXPECT_EQ(Matches(lines.out, "\"station\":\"([^\"]*)\"").size(), 20U);
    }
    {
        // The line protocol tags each point with the station that received it.
        const SatnogsDb db(Pages(items_, 100));
        const Outcome points =
            Beacon(db, {"--influx", "--from-satnogs", "44444"},
                   {std::string("SATNOGS_DB_TOKEN=") + kToken}, "CALLSIGN = DL9XYZ\r\n");
        ASSERT_EQ(points.exitCode, 0) << points.err;
        EXPECT_NE(points.out.find(",station=DL1AB-JO62 "), std::string::npos);
        EXPECT_EQ(points.out.find("DL9XYZ"), std::string::npos);
    }
}

TEST_F(FromSatnogs, TheExportOfTheSamePassesIsReadByItsContent) {
    const std::string frame = "\"frame\":\"([0-9A-F]*)\"";
    const Outcome log = RunProgram(dir_, ORVANTA_BINARY_DIR "/bin/orvanta1_beacon",
                                   {"--json", "--output", "-", dir_ / "pass.log"});
    const Outcome exported = RunProgram(dir_, ORVANTA_BINARY_DIR "/bin/orvanta1_beacon",
                                        {"--json", "--output", "-", dir_ / "pass.satnogs"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(Matches(exported.out, frame), Matches(log.out, frame));
    EXPECT_EQ(exported.out.find("\"station\""), std::string::npos);  // the export names none
    // Other stations' frames are never shared.
    const Outcome shared = RunProgram(dir_, ORVANTA_BINARY_DIR "/bin/orvanta1_beacon",
                                      {"--sids-dry-run", dir_ / "pass.satnogs"});
    EXPECT_EQ(shared.out, "");
}

TEST_F(FromSatnogs, WaitsRetriesRefusalsAndBadPages) {
    const json page = json::array({items_[0], items_[1]});
    json missing = page;
    missing[1].erase("frame");
    struct Case {
        const char* name;
        json answers;
        int exitCode;
        std::string err;  // a part of standard error
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {"429",
         {{{"status", 429}, {"headers", {{"Retry-After", "1"}}}, {"body", "{}"}},
          {{"body", page.dump()}}},
         0,
         "HTTP 429; trying again in 1 s",
         2},
        {"a server error, then recovery",
         {{{"status", 503}, {"body", "down"}}, {{"body", page.dump()}}},
         0,
         "HTTP 503; trying again in 1 s",
         2},
        {"401 echoing the token",
         {{{"status", 401}, {"body", "{\"detail\": \"Invalid token: {auth}\"}"}}},
         1,
         "refused the request: HTTP 401: Invalid token: Token ***",
         1},
        {"404",
         {{{"status", 404}, {"body", "{\"detail\":\"Not found.\"}"}}},
         1,
         "HTTP 404: Not found.",
         1},
        {"a missing field", {{{"body", missing.dump()}}}, 0, "passed over 1 item", 1},
        {"invalid JSON", {{{"body", "[{\"frame\": \"0102\","}}}, 1, "cannot be read: not JSON", 1},
        {"an enormous page",
         {{{"body", "          "}, {"repeat", 3500000}}},
         1,
         "is larger than 32 MiB",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SatnogsDb db(c.answers);
        const Outcome run = Beacon(db, {"--json", "--from-satnogs", "44444"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(db.Requests().size(), c.requests);
        EXPECT_EQ(run.out.find(kToken), std::string::npos);
        EXPECT_EQ(run.err.find(kToken), std::string::npos);
    }
}

TEST_F(FromSatnogs, AServerThatNeverAnswersIsLeftAfterTheTimeout) {
    const SatnogsDb db(json::array({{{"hang", true}}}));
    InstallBeacon(dir_, "SATNOGS_DB_URL = " + db.Url() + "\r\nSATNOGS_DB_TIMEOUT = 1\r\n");
    Child child(dir_, dir_ / "bin/orvanta1_beacon", {"--json", "--from-satnogs", "44444"},
                {"LC_ALL=C", std::string("SATNOGS_DB_TOKEN=") + kToken});
    const auto start = std::chrono::steady_clock::now();
    while (db.Requests().size() < 2 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(db.Requests().size(), 2U);  // the first request was given up and tried again
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(child.Running());
    EXPECT_NE(child.Err().find("trying again"), std::string::npos) << child.Err();
}

TEST_F(FromSatnogs, UsageAndAMissingToken) {
    const SatnogsDb db(json::array({{{"body", "[]"}}}));
    Outcome run = Beacon(db, {"--json", "--from-satnogs", "44444", "--sids"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("frames of other stations are never shared"), std::string::npos);
    run = Beacon(db, {"--json", "--from-satnogs", "44x"});
    EXPECT_EQ(run.exitCode, 2);
    run = Beacon(db, {"--json", "--from-satnogs", "44444"}, {"SATNOGS_DB_TOKEN="});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("SATNOGS_DB_TOKEN"), std::string::npos);
    EXPECT_TRUE(db.Requests().empty());
}

}  // namespace
}  // namespace orvanta
