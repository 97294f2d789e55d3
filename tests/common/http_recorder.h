// The loopback HTTP server of tests/common/http_recorder.py, started and stopped by a test:
// it answers as told and records every request, which the test reads back. Other stand-in
// servers (tests/common/satnogs_db_stub.h) are the recorder with a script of their own.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/scratch_dir.h"

extern char** environ;

namespace orvanta::testing {

class HttpRecorder {
  public:
    // `port` 0 takes any free port of 127.0.0.1.
    explicit HttpRecorder(const std::vector<std::string>& answers = {"204"}, int port = 0)
        : HttpRecorder("orvanta-http-", "http_recorder.py",
                       [&](const ScratchDir&, const std::string& log) {
                           std::vector<std::string> args;
                           if (port != 0) {
                               args.push_back("--port=" + std::to_string(port));
                           }
                           args.push_back(log);
                           args.insert(args.end(), answers.begin(), answers.end());
                           return args;
                       }) {}
    ~HttpRecorder() { Stop(); }
    HttpRecorder(const HttpRecorder&) = delete;
    HttpRecorder& operator=(const HttpRecorder&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Every request so far, oldest first.
    std::vector<nlohmann::json> Requests() const {
        std::vector<nlohmann::json> requests;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line)) {
            requests.push_back(nlohmann::json::parse(line));
        }
        return requests;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  protected:
    // The hook of other stand-in servers built on the recorder's frame: runs `script` of
    // tests/common/ with the arguments `args` gives, from the scratch folder and the path of
    // the request log; the script prints its port on its first line and serves until killed.
    using Arguments =
        std::function<std::vector<std::string>(const ScratchDir& dir, const std::string& log)>;
    HttpRecorder(std::string_view prefix, const std::string& script, const Arguments& args)
        : dir_(prefix), log_(dir_ / "requests.jsonl") {
        Start(script, args(dir_, log_));
    }

  private:
    void Start(const std::string& script, const std::vector<std::string>& scriptArgs) {
        int out[2];
        if (pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        std::vector<std::string> args = {"python3", ORVANTA_SOURCE_DIR "/tests/common/" + script};
        args.insert(args.end(), scriptArgs.begin(), scriptArgs.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int failed = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (failed != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start python3");
        }
        std::FILE* stream = fdopen(out[0], "r");
        char line[32] = {};
        if (stream == nullptr || std::fgets(line, sizeof line, stream) == nullptr) {
            throw std::runtime_error(script + " did not start");
        }
        std::fclose(stream);
        port_ = std::stoi(line);
    }

    ScratchDir dir_;
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace orvanta::testing
