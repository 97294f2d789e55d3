// The loopback stand-in of the SatNOGS DB's telemetry API (tests/common/satnogs_db_server.py),
// started and stopped by a test: it gives its answers in turn and records every request. The
// HTTP recorder (tests/common/http_recorder.h) serving pages.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/common/http_recorder.h"
#include "tests/common/scratch_dir.h"

namespace orvanta::testing {

// The stand-in DB, serving `answers` in turn; Url() is its root.
class SatnogsDb : public HttpRecorder {
  public:
    explicit SatnogsDb(const nlohmann::json& answers)
        : HttpRecorder("orvanta-satnogs-", "satnogs_db_server.py",
                       [&](const ScratchDir& dir, const std::string& log) {
                           WriteBytes(dir / "answers.json", answers.dump());
                           return std::vector<std::string>{log, dir / "answers.json"};
                       }) {}
};

}  // namespace orvanta::testing
