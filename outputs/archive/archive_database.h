// The archive's SQLite connection: a connection that any file may come into safely, waits
// for another program that writes the file, and finalizes its statements itself.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orvanta::archive_detail {

// A prepared statement that finalizes itself.
class Statement {
  public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) {
        sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(stmt_, other.stmt_);
        return *this;
    }
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// How long an import waits for another program that writes the archive before it gives up,
// and after how long it says that it waits.
inline constexpr auto kBusyLimit = std::chrono::minutes(5);
inline constexpr auto kBusyNotice = std::chrono::seconds(3);
// A follow's attempt to write waits this long at most; its frames wait for the next attempt.
inline constexpr auto kLiveAttempt = std::chrono::milliseconds(250);
// What one file may cost: the largest text or blob SQLite makes or reads (a frame is 513
// bytes, a receive line a line of a log), and the memory SQLite may take in all.
inline constexpr int kValueLimit = 16 << 20;
inline constexpr sqlite3_int64 kHeapLimit = sqlite3_int64{1} << 30;

// The path as a SQLite URI that names exactly that file: a path is never read as a URI of
// its own (file:..., ?mode=memory), whatever it holds.
std::string FileUri(const std::string& path);

class Database {
  public:
    using Clock = std::chrono::steady_clock;

    ~Database() { Close(); }
    // `immutable`: the file is read as it stands, without locks or SQLite's files beside it.
    bool Open(const std::string& path, int flags, std::string& error, bool immutable = false);
    void Close() {
        // With statements still open the connection closes when the last is finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* get() const { return db_; }
    bool Exec(const std::string& sql, std::string& error) const;
    // Exec that also waits where SQLite does not call the busy handler (a change of the
    // journal mode).
    bool ExecWaiting(const std::string& sql, std::string& error);
    bool IsBusy() const { return (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY; }

    // How long a statement waits for another connection's lock.
    Clock::duration busyLimit = kBusyLimit;
    // Said once a statement has waited kBusyNotice.
    std::function<void()> onWait;

  private:
    // SQLite's busy handler: waits up to busyLimit, and says once that it waits.
    static int Busy(void* self, int count);
    void Notice() const {
        if (onWait) {
            onWait();
        }
    }

    sqlite3* db_ = nullptr;
    Clock::time_point waitStart_{};
    bool told_ = false;
};

// Bound texts and blobs are read during sqlite3_step only; the callers keep them until then.
inline void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

inline std::string_view ColumnBytes(sqlite3_stmt* stmt, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    return bytes != nullptr
               ? std::string_view(bytes,
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
               : std::string_view();
}

// Whether the blob in `column` holds exactly `frame`.
inline bool SameFrame(sqlite3_stmt* stmt, int column, std::span<const std::uint8_t> frame) {
    const std::string_view held = ColumnBytes(stmt, column);
    return held.size() == frame.size() &&
           (frame.empty() || std::equal(frame.begin(), frame.end(),
                                        reinterpret_cast<const std::uint8_t*>(held.data())));
}

}  // namespace orvanta::archive_detail
