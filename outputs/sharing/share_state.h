// The sharing state file: which frames each server has accepted or refused, and which still
// wait for it. A small SQLite database in the user's state folder, shared by every run of
// both programs (the window and the command line may run at once): a frame is taken for
// sending by one run at a time, and each change is one transaction, so that a frame is sent
// once and is never lost when a run ends or breaks off.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/settings/program_places.h"
#include "outputs/sharing/sids_request.h"

struct sqlite3;

namespace orvanta {

inline constexpr std::string_view kSharingStateName = "sharing.sqlite";

// $XDG_STATE_HOME/orvanta1/sharing.sqlite, else ~/.local/state/orvanta1/sharing.sqlite
// (a relative XDG_STATE_HOME is ignored); empty when neither folder can be named.
std::string SharingStatePath(const EnvironmentReader& env);
std::string SharingStatePath();

// A frame waiting for one server.
struct WaitingFrame {
    std::int64_t id = 0;
    SharedFrame frame;
};

class ShareState {
  public:
    // Opens the file, making it and its folder when missing; none with `error` on failure.
    static std::unique_ptr<ShareState> Open(const std::string& path, std::string& error);
    ~ShareState();
    ShareState(const ShareState&) = delete;
    ShareState& operator=(const ShareState&) = delete;

    // Records the frames as waiting for every server that has not had them yet (whatever
    // became of them there). One transaction; the number of deliveries added, or -1.
    std::int64_t Add(const std::vector<SharedFrame>& frames,
                     const std::vector<std::string>& servers);
    // Takes the oldest frame waiting for `server` that no run holds, and holds it for
    // `holdSeconds` (a run that breaks off frees its frames when the time runs out, or as
    // soon as another run finds that it no longer exists).
    std::optional<WaitingFrame> Take(const std::string& server, std::int64_t holdSeconds);
    bool Accepted(std::int64_t id, const std::string& server);
    bool Refused(std::int64_t id, const std::string& server, const std::string& answer);
    // Lets go of a taken frame, which waits again.
    bool Release(std::int64_t id, const std::string& server);
    // Frames waiting for the servers; -1 when the file cannot be read.
    std::int64_t Waiting(const std::vector<std::string>& servers);
    // Of one server: frames it accepted.
    std::int64_t AcceptedCount(const std::string& server);

    // The last error of the database.
    std::string Error() const;

  private:
    explicit ShareState(sqlite3* db) : db_(db) {}
    bool Execute(const char* sql);
    bool AddHolder();
    void FreeHoldsOfEndedRuns(const std::string& server, std::int64_t now);
    bool SetState(std::int64_t id, const std::string& server, const char* state,
                  const std::string* answer);
    std::int64_t Count(const std::string& sql, const std::vector<std::string>& values);

    sqlite3* db_ = nullptr;
};

}  // namespace orvanta
