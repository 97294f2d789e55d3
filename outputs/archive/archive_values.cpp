/*
 * Turns a frame's receive line, time, identity and field values into the forms the archive keeps,
 * and builds the SQL its views use to give them back. KeepLine splits a line into nanoseconds,
 * fraction digits and tail, using NanosecondsOf to refuse times that do not fit. FormOf chooses
 * how a field is kept, and FieldViewSql rebuilds scaled values in SQL with ExactSqlReal, so the
 * view divides and multiplies by the very doubles the decoder uses.
 */
#include "outputs/archive/archive_values.h"

#include <sqlite3.h>

#include <cmath>

#include "outputs/archive/archive_layout.h"
#include "outputs/record_exports.h"

namespace orvanta::archive_detail {

namespace {

// Hashes the line, one line feed byte and the frame with FrameLineFnv, then mixes the bits.
std::uint64_t IdentityHash(std::string_view line, std::span<const std::uint8_t> frame) {
    // A line feed between line and frame: no receive line holds one.
    std::uint64_t hash = FrameLineFnv(line, 0x0a, frame);
    // A final avalanche so that near lines spread over the whole key range.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace

std::int64_t IdentOf(std::string_view line, std::span<const std::uint8_t> frame) {
    // Keeps the low 32 bits and reads them as signed: low bits 0xFFFFFFFF give -1, and the high
    // half is dropped.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(IdentityHash(line, frame)));
}

std::optional<std::int64_t> NanosecondsOf(const std::optional<ReceiveTime>& time) {
    // kLimit is the largest second count whose nanoseconds fit: seconds at most kLimit - 1, plus
    // any fraction below one second, stay below kLimit * 1e9, which does not exceed the int64
    // maximum.
    constexpr std::int64_t kLimit =
        std::numeric_limits<std::int64_t>::max() / kNanosecondsPerSecond;
    if (!time || time->seconds >= kLimit || time->seconds <= -kLimit) {
        return std::nullopt;
    }
    return time->Nanoseconds();
}

KeptLine KeepLine(std::string_view line) {
    KeptLine kept;
    kept.time = ParseReceiveTime(line);
    kept.nanoseconds = NanosecondsOf(kept.time);
    // Without nanoseconds the digits are 0 and the tail is the whole line, so the row keeps no
    // time.
    kept.digits = kept.nanoseconds ? kept.time->fractionDigits : 0;
    // The tail skips the 19 characters of time text and, when there is a fraction, its dot and
    // digits: with 3 digits it starts at 19 + 1 + 3 = 23.
    kept.tail = kept.nanoseconds
                    ? line.substr(kTimeTextLength + (kept.digits > 0 ? 1 + kept.digits : 0))
                    : line;
    return kept;
}

std::optional<std::int64_t> SatTimeSeconds(std::string_view text) {
    // Only the bare 19-character form passes, so a time with a fraction gives nothing.
    if (text.size() != kTimeTextLength) {
        return std::nullopt;
    }
    const std::optional<ReceiveTime> time = ParseReceiveTime(text);
    if (!time) {
        return std::nullopt;
    }
    return time->seconds;
}

// Doubles k until it is whole, counting the doublings: 0.375 becomes 3 after three doublings,
// giving "(3.0 / 8)". Gives nothing after 62 doublings or when the whole number reaches 2^53.
std::optional<std::string> ExactSqlReal(double k) {
    if (!std::isfinite(k) || k == 0) {
        return std::nullopt;
    }
    double whole = k;
    int shift = 0;
    while (whole != std::trunc(whole)) {
        if (shift == 62) {
            return std::nullopt;
        }
        whole *= 2;
        ++shift;
    }
    if (std::abs(whole) >= 0x1p53) {
        return std::nullopt;
    }
    const std::string digits = std::to_string(static_cast<std::int64_t>(whole));
    std::string text = std::abs(whole) < 0x1p49 ? digits + ".0" : "(" + digits + " * 1.0)";
    if (shift > 0) {
        text = "(" + text + " / " + std::to_string(std::int64_t{1} << shift) + ")";
    }
    return text;
}

// Whole always wins. Outside the compact layout, and for unread, FloatLE or finished fields, the
// form stays Real. Leading Times steps are skipped because they stay in the kept integer. From the
// first other step on, every step that is not None is kept, and a factor with no exact SQL text
// makes the field Real. With no kept steps the form stays Real.
FieldForm FormOf(const FieldRow& row, bool whole, bool compact) {
    FieldForm form;
    if (whole) {
        form.kind = FieldForm::Kind::Whole;
        return form;
    }
    if (!compact || row.read == ReadAs::None || row.read == ReadAs::FloatLE ||
        row.finish != nullptr) {
        return form;
    }
    // The leading whole-number products stay in the kept number; the rest is the view's.
    bool leading = true;
    for (const Step& step : row.calibration.steps) {
        if (step.op == Step::Op::None || (leading && step.op == Step::Op::Times)) {
            continue;
        }
        leading = false;
        if (!ExactSqlReal(step.k)) {
            return form;
        }
        form.steps.push_back(step);
    }
    if (!form.steps.empty()) {
        form.kind = FieldForm::Kind::Scaled;
    }
    return form;
}

// The view's column of a field kept in `form`.
std::string FieldViewSql(const std::string& key, const FieldForm& form) {
    const std::string column = Quoted(key);
    if (form.kind != FieldForm::Kind::Scaled) {
        return column;
    }
    // The steps as the decoder applies them, in double precision as SQLite computes.
    const std::string value = FoldSteps(
        form.steps, column,
        [](const std::string& v, double k) { return "(" + v + " * " + *ExactSqlReal(k) + ")"; },
        [](const std::string& v, double k) { return "(" + v + " / " + *ExactSqlReal(k) + ")"; });
    // Only integer values go through the steps; a REAL already stored, one BindField could not
    // keep whole, is passed on as it stands.
    return "CASE WHEN typeof(" + column + ") = 'integer' THEN " + value + " ELSE " + column +
           " END AS " + column;
}

}  // namespace orvanta::archive_detail
