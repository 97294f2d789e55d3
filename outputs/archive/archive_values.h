// The archive's value codec: how a frame's receive line, satellite time, identity and field
// values are kept in its columns and given back by its views.
#pragma once

#include <sqlite3.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/calibration.h"
#include "core/frame_table.h"
#include "core/receive_time.h"

namespace orvanta::archive_detail {

// "YYYY-MM-DD HH:MM:SS", the start of every line with a receive time.
inline constexpr std::size_t kTimeTextLength = 19;
inline constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The identity of a frame: a hash of its receive line and bytes, as the `ident` column keeps
// it (its low 32 bits, signed).
std::int64_t IdentOf(std::string_view line, std::span<const std::uint8_t> frame);

// The receive time in nanoseconds since 1970, when it fits in 64 bits (1677 to 2262).
std::optional<std::int64_t> NanosecondsOf(const std::optional<ReceiveTime>& time);

// The time text a receive line starts with (ReceiveTimeLine of its nanoseconds and the
// digits of its fraction) in SQL, for the views of the compact layout (rx_digits set).
inline constexpr std::string_view kTimeHeadSql =
    "datetime((rx_unix_ns - ((rx_unix_ns % 1000000000) + 1000000000) % 1000000000)"
    " / 1000000000, 'unixepoch') || CASE WHEN rx_digits > 0 THEN '.' ||"
    " substr(printf('%09d', ((rx_unix_ns % 1000000000) + 1000000000) % 1000000000), 1,"
    " rx_digits) ELSE '' END";

// A receive line as the compact layout keeps it: its time in nanoseconds and the digits of
// its fraction, and the line after its time text (the whole line when it has no time).
struct KeptLine {
    std::optional<ReceiveTime> time;
    std::optional<std::int64_t> nanoseconds;
    int digits = 0;
    std::string_view tail;
};
KeptLine KeepLine(std::string_view line);

// The satellite time as seconds since 1970 when `text` is exactly what datetime() writes.
std::optional<std::int64_t> SatTimeSeconds(std::string_view text);

// A real number as SQL text that every SQLite reads as exactly that double: whole numbers
// below 2^49 with ".0", others as a whole number over a power of two. Empty when there is no
// such text (zero, not finite).
std::optional<std::string> ExactSqlReal(double k);

// How a field's values are kept.
struct FieldForm {
    enum class Kind { Whole, Real, Scaled };
    Kind kind = Kind::Real;
    // Scaled: the steps that turn the kept whole number into the value, in their order.
    std::vector<Step> steps;
};

// How a field of `row` is kept; `whole`: its values are whole numbers. Only the compact
// layout keeps scaled numbers.
FieldForm FormOf(const FieldRow& row, bool whole, bool compact);

// The view's column of a field kept in `form`.
std::string FieldViewSql(const std::string& key, const FieldForm& form);

// Binds a field's value at `index` as `form` keeps it: NULL for NaN, a whole number where the
// form keeps one, else a REAL.
inline void BindField(sqlite3_stmt* stmt, int index, double value, const FieldForm& form) {
    if (std::isnan(value)) {
        sqlite3_bind_null(stmt, index);
    } else if (form.kind == FieldForm::Kind::Whole && std::isfinite(value) &&
               std::abs(value) < 9.0e18 && value == std::trunc(value)) {
        sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(value));
    } else if (const std::optional<std::int64_t> number = form.kind == FieldForm::Kind::Scaled
                                                              ? ExactWholeSource(form.steps, value)
                                                              : std::nullopt) {
        sqlite3_bind_int64(stmt, index, *number);
    } else {
        sqlite3_bind_double(stmt, index, value);
    }
}

}  // namespace orvanta::archive_detail
