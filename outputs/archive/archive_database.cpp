/*
 * Opens the archive's SQLite connection and runs SQL on it, waiting while another connection holds
 * a lock. FileUri turns the path into the URI that Open passes to sqlite3_open_v2, and Open then
 * sets the connection's limits and options and installs Busy as its busy handler. Busy and
 * ExecWaiting are two separate wait paths: Busy keeps its clock in waitStart_ and told_, while
 * ExecWaiting keeps its own for each call. Both give up after busyLimit and call Notice once after
 * kBusyNotice.
 */
#include "outputs/archive/archive_database.h"

#include <algorithm>

namespace orvanta::archive_detail {

std::string FileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || c == '/' || c == '.' || c == '-' || c == '_' ||
            c == '~') {
            uri.push_back(c);
        } else {
            // The high and low nibbles of the byte pick the two hex digits: a space, 0x20, gives
            // "%20".
            uri += {'%', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return uri;
}

bool Database::Open(const std::string& path, int flags, std::string& error, bool immutable) {
    // The parameter is appended after escaping, so it is the only query parameter the URI has.
    const std::string uri = FileUri(path) + (immutable ? "?immutable=1" : "");
    // One connection per thread: SQLite's own mutexes are not needed.
    if (sqlite3_open_v2(uri.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
        // The message is read through db_, which sqlite3_open_v2 normally sets even when it fails;
        // Close releases it later.
        error = path + ": " + sqlite3_errmsg(db_);
        return false;
    }
    // Any file may come in by its content: its schema runs no function with side effects,
    // its triggers never fire, it cannot be made corrupt through SQL, and no value it holds
    // grows past the limit.
    static const bool heapLimited = (sqlite3_hard_heap_limit64(kHeapLimit), true);
    (void)heapLimited;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kValueLimit);
    // Busy receives this object and reads its busyLimit and onWait at every wait.
    sqlite3_busy_handler(db_, &Database::Busy, this);
    return true;
}

bool Database::Exec(const std::string& sql, std::string& error) const {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message from sqlite3_exec is preferred and then released with sqlite3_free, which
        // accepts null.
        error = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool Database::ExecWaiting(const std::string& sql, std::string& error) {
    const Clock::time_point start = Clock::now();
    bool told = false;
    while (!Exec(sql, error)) {
        // The low byte masks extended codes such as SQLITE_BUSY_SNAPSHOT down to SQLITE_BUSY; any
        // other error, or a wait past busyLimit, returns the last attempt's error.
        if ((sqlite3_errcode(db_) & 0xff) != SQLITE_BUSY || Clock::now() - start > busyLimit) {
            return false;
        }
        if (!told && Clock::now() - start >= kBusyNotice) {
            told = true;
            Notice();
        }
        sqlite3_sleep(20);
    }
    return true;
}

int Database::Busy(void* self, int count) {
    auto& db = *static_cast<Database*>(self);
    const Clock::time_point now = Clock::now();
    // SQLite passes 0 on the first call of each wait, so the clock and the notice restart there;
    // returning 0 makes the statement fail with SQLITE_BUSY.
    if (count == 0) {
        db.waitStart_ = now;
        db.told_ = false;
    }
    if (now - db.waitStart_ > db.busyLimit) {
        return 0;
    }
    if (!db.told_ && now - db.waitStart_ >= kBusyNotice) {
        db.told_ = true;
        db.Notice();
    }
    // The sleep grows by one millisecond per call (1, 2, 3 ms...) and stays at 50 ms from the
    // fiftieth call on.
    sqlite3_sleep(std::min(count + 1, 50));
    return 1;
}

}  // namespace orvanta::archive_detail
