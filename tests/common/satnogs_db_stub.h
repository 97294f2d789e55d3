// The loopback stand-in of the SatNOGS DB's telemetry API (tests/common/satnogs_db_server.py),
// started and stopped by a test: it gives its answers in turn and records every request.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/scratch_dir.h"

extern char** environ;

namespace orvanta::testing {

// The stand-in DB, serving `answers` in turn.
class SatnogsDb {
  public:
    explicit SatnogsDb(const nlohmann::json& answers)
        : dir_("orvanta-satnogs-"), log_(dir_ / "log.jsonl") {
        WriteBytes(dir_ / "answers.json", answers.dump());
        std::vector<std::string> args = {"python3",
                                         ORVANTA_SOURCE_DIR "/tests/common/satnogs_db_server.py",
                                         log_, dir_ / "answers.json"};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int failed = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (failed != 0) {
            throw std::runtime_error("cannot start python3");
        }
        std::FILE* stream = fdopen(out[0], "r");
        char line[32] = {};
        if (stream == nullptr || std::fgets(line, sizeof line, stream) == nullptr) {
            throw std::runtime_error("the stand-in DB did not start");
        }
        std::fclose(stream);
        port_ = std::stoi(line);
    }
    ~SatnogsDb() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SatnogsDb(const SatnogsDb&) = delete;
    SatnogsDb& operator=(const SatnogsDb&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<nlohmann::json> Requests() const {
        std::vector<nlohmann::json> requests;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            requests.push_back(nlohmann::json::parse(line));
        }
        return requests;
    }

  private:
    ScratchDir dir_;
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace orvanta::testing
