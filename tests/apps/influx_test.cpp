// --influx-url through the real program: a real InfluxDB 1.x server (Debian's influxd, started
// here on loopback ports with its own data folder) takes the points of a generated log once,
// also when the log or an overlapping one is written again; the 2.x form, the refusals and the
// retries against the loopback recorder; and the points of a follow as they arrive.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

const std::string kBeacon = ORVANTA_BINARY_DIR "/bin/orvanta1_beacon";

// Runs the beacon program to its end; exit code, standard output and standard error.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};
Outcome Beacon(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const ScratchDir dir("orvanta-run-");
    std::vector<std::string> environment{"LC_ALL=C"};
    environment.insert(environment.end(), env.begin(), env.end());
    Child child(dir, kBeacon, args, environment);
    const int status = child.Wait();
    return {ExitCode(status), child.Out(), child.Err()};
}

// A generated beacon log whose frames come three to a second without fractions (as from a
// chain that prints whole seconds), so that frames share receive seconds. Split into blocks.
std::vector<std::string> Blocks(const ScratchDir& dir, int frames, int seed,
                                std::int64_t firstSecond) {
    const std::string path = dir / "generated.txt";
    Outcome gen;
    {
        Child child(
            dir, ORVANTA_BINARY_DIR "/bin/orvanta1_samplegen",
            {"--frames", std::to_string(frames), "--seed", std::to_string(seed), "--output", path},
            {});
        EXPECT_EQ(ExitCode(child.Wait()), 0);
    }
    const std::string text = ReadBytes(path);
    fs::remove(path);
    std::vector<std::string> blocks(1);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 23 && line[4] == '-' && line[19] == '.') {
            const std::int64_t second = firstSecond + static_cast<std::int64_t>(blocks.size()) / 3;
            const std::time_t t = static_cast<std::time_t>(second);
            std::tm tm{};
            gmtime_r(&t, &tm);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
            line = stamp + line.substr(23);
        }
        blocks.back() += line + "\n";
        if (line.starts_with("****")) {
            blocks.emplace_back();
        }
    }
    blocks.pop_back();  // what follows the last frame
    return blocks;
}

std::string Join(const std::vector<std::string>& blocks, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        text += blocks[i];
    }
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A point of line protocol read back: its time and its fields as numbers.
using Fields = std::map<std::string, double>;
std::map<std::int64_t, Fields> PointsOf(const std::vector<std::string>& lines) {
    std::map<std::int64_t, Fields> points;
    for (const std::string& line : lines) {
        const std::size_t fieldsAt = line.find(' ') + 1;
        const std::size_t timeAt = line.rfind(' ');
        Fields& fields = points[std::stoll(line.substr(timeAt + 1))];
        std::istringstream in(line.substr(fieldsAt, timeAt - fieldsAt));
        for (std::string pair; std::getline(in, pair, ',');) {
            const std::size_t equals = pair.find('=');
            fields[pair.substr(0, equals)] = std::stod(pair.substr(equals + 1));
        }
    }
    return points;
}

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

std::string InfluxdPath() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/usr/sbin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / "influxd";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

// influxd on loopback ports with its data in a scratch folder, no reporting, no other
// listeners.
class Influxd {
  public:
    explicit Influxd(const std::string& binary)
        : dir_("orvanta-influxd-"), port_(FreePort()), rpcPort_(FreePort()) {
        WriteBytes(dir_ / "influxdb.conf",
                   "reporting-disabled = true\n"
                   "bind-address = \"127.0.0.1:" +
                       std::to_string(rpcPort_) +
                       "\"\n"
                       "[meta]\n  dir = \"" +
                       dir_ / "meta" +
                       "\"\n"
                       "[data]\n  dir = \"" +
                       dir_ / "data" + "\"\n  wal-dir = \"" + dir_ / "wal" +
                       "\"\n  query-log-enabled = false\n"
                       "[monitor]\n  store-enabled = false\n"
                       "[retention]\n  enabled = false\n"
                       "[continuous_queries]\n  enabled = false\n"
                       "[subscriber]\n  enabled = false\n"
                       "[http]\n  enabled = true\n  bind-address = \"127.0.0.1:" +
                       std::to_string(port_) + "\"\n  log-enabled = false\n");
        server_ = std::make_unique<Child>(
            dir_, binary, std::vector<std::string>{"-config", dir_ / "influxdb.conf"},
            std::vector<std::string>{});
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (Query("SHOW DATABASES", false).is_null()) {
            if (!server_->Running() || std::chrono::steady_clock::now() > until) {
                throw std::runtime_error("influxd did not start: " + server_->Err());
            }
            std::this_thread::sleep_for(100ms);
        }
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Runs a query (POST /query); the JSON answer, or null when there was no good answer.
    // (libcurl itself: the answers are larger than the program's client keeps.)
    nlohmann::json Query(const std::string& query, bool must = true) {
        CURL* curl = curl_easy_init();
        const std::string body = "q=" + Encoded(query);
        std::string answer;
        curl_easy_setopt(curl, CURLOPT_URL, Url("/query?db=station&epoch=ns").c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Keep);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK || status != 200) {
            if (must) {
                ADD_FAILURE() << query << ": " << status << " " << curl_easy_strerror(code)
                              << answer;
            }
            return nullptr;
        }
        return nlohmann::json::parse(answer);
    }
    // The stored points of the measurement: time and fields.
    std::map<std::int64_t, Fields> Points() {
        const nlohmann::json answer = Query("SELECT * FROM orvanta1");
        std::map<std::int64_t, Fields> points;
        const nlohmann::json& result = answer["results"][0];
        if (!result.contains("series")) {
            return points;
        }
        const nlohmann::json& series = result["series"][0];
        const std::vector<std::string> columns = series["columns"];
        for (const nlohmann::json& row : series["values"]) {
            Fields& fields = points[row[0].get<std::int64_t>()];
            for (std::size_t i = 1; i < columns.size(); ++i) {
                if (row[i].is_number()) {
                    fields[columns[i]] = row[i].get<double>();
                }
            }
        }
        return points;
    }
    void Stop() {
        server_->Signal(SIGTERM);
        server_->Wait();
    }

  private:
    static std::size_t Keep(char* data, std::size_t size, std::size_t count, void* into) {
        static_cast<std::string*>(into)->append(data, size * count);
        return size * count;
    }
    static std::string Encoded(const std::string& text) {
        std::string out;
        char hex[4];
        for (const unsigned char c : text) {
            if (std::isalnum(c) != 0) {
                out.push_back(static_cast<char>(c));
            } else {
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    }

    ScratchDir dir_;
    int port_;
    int rpcPort_;
    std::unique_ptr<Child> server_;
};

TEST(InfluxServer, StoresEveryFrameOnceWhateverIsWrittenAgainAndSaysWhenItIsGone) {
    const std::string binary = InfluxdPath();
    if (binary.empty()) {
        GTEST_SKIP() << "influxd is not installed (Debian package influxdb)";
    }
    Influxd server(binary);
    server.Query("CREATE DATABASE station");
    const ScratchDir dir;
    // 7,000 frames: two requests of 5,000 lines and fewer. The overlapping log starts in the
    // middle of a second (block 4,000 shares its second with 3,999) and goes on with new
    // frames.
    const std::vector<std::string> blocks = Blocks(dir, 7000, 5, 1'500'000'000);
    const std::vector<std::string> later = Blocks(dir, 500, 6, 1'500'000'000 + 7000 / 3);
    ASSERT_EQ(blocks.size(), 7000U);
    WriteBytes(dir / "pass.txt", Join(blocks, 0, blocks.size()));
    WriteBytes(dir / "overlap.txt", Join(blocks, 4000, blocks.size()) + Join(later, 0, 500));
    const std::string url = server.Url("/write?db=station");

    Outcome run = Beacon({"--influx", "--influx-url", url, dir / "pass.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "orvanta1_beacon: 7000 points written to " + server.Url("/write") + "\n");
    const std::vector<std::string> passLines =
        Lines(Beacon({"--influx", "--output", "-", dir / "pass.txt"}).out);
    const std::map<std::int64_t, Fields> expected = PointsOf(passLines);
    ASSERT_EQ(expected.size(), 7000U);  // no two frames share a point
    std::map<std::int64_t, Fields> stored = server.Points();
    EXPECT_EQ(stored.size(), 7000U);
    EXPECT_TRUE(stored == expected);  // every time and every value (integers and floats)

    // The same log again, then the overlapping one: nothing doubles, nothing is overwritten.
    run = Beacon({"--influx", "--influx-url", url, dir / "pass.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(server.Points() == expected);
    run = Beacon({"--influx", "--influx-url", url, dir / "overlap.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::int64_t, Fields> both = expected;
    const std::map<std::int64_t, Fields> overlap =
        PointsOf(Lines(Beacon({"--influx", "--output", "-", dir / "overlap.txt"}).out));
    both.insert(overlap.begin(), overlap.end());
    EXPECT_EQ(both.size(), 7500U);
    stored = server.Points();
    EXPECT_EQ(stored.size(), 7500U);
    EXPECT_TRUE(stored == both);

    // The server gone: the connection is refused, tried again a few times, then given up.
    server.Stop();
    run = Beacon({"--influx", "--influx-url", url, dir / "pass.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the points could not be written to " + server.Url("/write") + " ("),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("onnect"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("trying again in"), std::string::npos) << run.err;
}

TEST(InfluxServer, VersionTwoUrlCarriesBucketTokenAndGzipAndRefusalsNameTheReason) {
    const ScratchDir dir;
    // 5,500 frames: a batch of 5,000 lines (ending with the piece of text that reaches them),
    // then the rest.
    WriteBytes(dir / "pass.txt", Join(Blocks(dir, 5500, 7, 1'600'000'000), 0, 5500));
    const std::string points = Beacon({"--influx", "--output", "-", dir / "pass.txt"}).out;
    const std::string token = "s3cret-t0ken";

    // A server error first: the batch is sent again.
    HttpRecorder server({"503", "204"});
    Outcome run =
        Beacon({"--influx", "--influx-url",
                server.Url("/api/v2/write?org=ground%20station&bucket=passes"), dir / "pass.txt"},
               {"ORVANTA_INFLUX_TOKEN=" + token});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<nlohmann::json> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3U);
    for (const nlohmann::json& request : requests) {
        EXPECT_EQ(request["path"], "/api/v2/write");
        EXPECT_EQ(request["query"], "org=ground%20station&bucket=passes&precision=ns");
        EXPECT_EQ(request["headers"]["authorization"], "Token " + token);
        EXPECT_EQ(request["headers"]["content-encoding"], "gzip");
    }
    // Bodies decompressed by the recorder: the refused batch again, then the rest.
    const std::string first = requests[0]["body"];
    EXPECT_EQ(requests[1]["body"], first);
    const auto lines = std::count(first.begin(), first.end(), '\n');
    EXPECT_GE(lines, 5000);
    EXPECT_LT(lines, 5200);
    EXPECT_EQ(first + requests[2]["body"].get<std::string>(), points);
    EXPECT_EQ(run.err.substr(run.err.rfind("orvanta1_beacon: ")),
              "orvanta1_beacon: 5500 points written to " + server.Url("/api/v2/write") + "\n");
    EXPECT_NE(run.err.find("HTTP 503; trying again in 0.25 s"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(token), std::string::npos);

    // A refusal is not sent again; the reason the server gave is named.
    HttpRecorder refusing({R"(401:{"code":"unauthorized","message":"unauthorized access"})"});
    run = Beacon({"--influx", "--influx-url", refusing.Url("/api/v2/write?org=o&bucket=b"),
                  dir / "pass.txt"},
                 {"ORVANTA_INFLUX_TOKEN=" + token});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "orvanta1_beacon: " + refusing.Url("/api/v2/write") +
                           " refused the points (HTTP 401: unauthorized access); 0 points "
                           "written to " +
                           refusing.Url("/api/v2/write") + "\n");
    EXPECT_EQ(refusing.Requests().size(), 1U);
    EXPECT_EQ(run.err.find(token), std::string::npos);

    // URLs that cannot be a write endpoint, and the option without --influx.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"--influx", "--influx-url", "http://127.0.0.1:1/query?db=x"}, "the write endpoint"},
        {{"--influx", "--influx-url", "http://127.0.0.1:1/write"}, "needs db=DATABASE"},
        {{"--influx", "--influx-url", "http://127.0.0.1:1/api/v2/write?bucket=b"},
         "needs org=ORG and bucket=BUCKET"},
        {{"--influx", "--influx-url", "http://127.0.0.1:1/write?db=x&precision=s"}, "precision=ns"},
        {{"--influx", "--influx-url", "ftp://127.0.0.1/write?db=x"}, "http:// or https://"},
        {{"--json", "--influx-url", "http://127.0.0.1:1/write?db=x"},
         "--influx-url needs --influx"},
        {{"--influx", "--output", "-", "--influx-url", "http://127.0.0.1:1/write?db=x"},
         "exclude each other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.push_back(dir / "pass.txt");
        run = Beacon(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(InfluxServer, FollowSendsEachFrameAsItArrives) {
    const ScratchDir dir;
    const std::vector<std::string> blocks = Blocks(dir, 6, 8, 1'600'000'000);
    WriteBytes(dir / "live.txt", blocks[0]);
    HttpRecorder server;
    Child follow(
        dir, kBeacon,
        {"--influx", "--follow", "--influx-url", server.Url("/write?db=station"), dir / "live.txt"},
        {"LC_ALL=C"});
    // Each frame appended reaches the server within a second or two (the busy test machine
    // gets a generous bound; the program sends at once).
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) {
            std::FILE* log = std::fopen((dir / "live.txt").c_str(), "ab");
            std::fwrite(blocks[i].data(), 1, blocks[i].size(), log);
            std::fclose(log);
        }
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (server.Requests().size() < i + 1 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(server.Requests().size(), i + 1) << follow.Err();
    }
    follow.Signal(SIGTERM);
    EXPECT_EQ(ExitCode(follow.Wait()), 0) << follow.Err();
    std::string sent;
    for (const nlohmann::json& request : server.Requests()) {
        sent += request["body"].get<std::string>();
    }
    WriteBytes(dir / "whole.txt", Join(blocks, 0, blocks.size()));
    EXPECT_EQ(sent, Beacon({"--influx", "--output", "-", dir / "whole.txt"}).out);
    EXPECT_NE(follow.Err().find("6 points written to " + server.Url("/write")), std::string::npos)
        << follow.Err();
}

TEST(InfluxServer, AnswersAreShownEscapedWithoutTheTokenAndRetryAfterIsHonoured) {
    const ScratchDir dir;
    WriteBytes(dir / "pass.txt", Join(Blocks(dir, 3, 9, 1'600'000'000), 0, 3));
    const std::string token = "SECRET123";
    const struct {
        std::string answer, shown;
    } cases[] = {
        // A server that echoes the request's headers gets no token printed.
        {"echo|400", "\"Authorization\": \"Token ***\""},
        // Control characters cannot clear the screen or forge a line of the program's own.
        {"400:\x1b[2J\norvanta1_beacon: fake line",
         "HTTP 400: \\e[2J\\norvanta1_beacon: fake line)"},
    };
    for (const auto& c : cases) {
        HttpRecorder server({c.answer});
        const Outcome run = Beacon({"--influx", "--influx-url",
                                    server.Url("/write?db=station&u=me&p=pw0rd"), dir / "pass.txt"},
                                   {"ORVANTA_INFLUX_TOKEN=" + token});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        for (const std::string& secret : {token, std::string("pw0rd"), std::string("\x1b"),
                                          std::string("\norvanta1_beacon: fake")}) {
            EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
        }
    }
    // The server asks for 2 s before the next try (the program's own first pause is 0.25 s).
    HttpRecorder busy({"Retry-After=2|503", "204"});
    const Outcome run =
        Beacon({"--influx", "--influx-url", busy.Url("/write?db=station"), dir / "pass.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("HTTP 503; trying again in 2 s"), std::string::npos) << run.err;
    const std::vector<nlohmann::json> requests = busy.Requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_GE(requests[1]["time"].get<double>() - requests[0]["time"].get<double>(), 1.9);
}

TEST(InfluxServer, ASignalEndsAFollowSoonWhateverTheServerDoes) {
    const ScratchDir dir;
    const std::vector<std::string> blocks = Blocks(dir, 1, 10, 1'600'000'000);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The server takes the request and never answers.
        HttpRecorder server({"hang"});
        WriteBytes(dir / "live.txt", "");
        Child follow(dir, kBeacon,
                     {"--influx", "--follow", "--influx-url", server.Url("/write?db=station"),
                      dir / "live.txt"},
                     {"LC_ALL=C"});
        WriteBytes(dir / "live.txt", blocks[0]);
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (server.Requests().empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(server.Requests().size(), 1U) << follow.Err();
        const auto signalled = std::chrono::steady_clock::now();
        follow.Signal(signal);
        // Its last delivery is cut short after a few seconds, not after the retries of a
        // running follow (six time-outs of 30 s).
        EXPECT_EQ(ExitCode(follow.Wait()), 1) << follow.Err();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 20s);
        EXPECT_NE(follow.Err().find("the points could not be written to " + server.Url("/write") +
                                    " before the end"),
                  std::string::npos)
            << follow.Err();
    }
}

}  // namespace
}  // namespace orvanta
