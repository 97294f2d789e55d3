/*
 * Builds the summary of the lines a text read skipped, and tells whether the first bytes of an
 * input look like lines of a given format.
 */
#include "core/text_lines.h"

namespace orvanta {

std::string SkippedLinesText(std::int64_t bad, std::int64_t firstBad, std::int64_t tooLong) {
    std::string text;
    if (bad > 0) {
        text = "skipped " + std::to_string(bad) + (bad == 1 ? " bad line" : " bad lines") +
               " (the first: line " + std::to_string(firstBad) + ")";
    }
    // The too-long count either opens the text or follows the bad-line part after a comma.
    if (tooLong > 0) {
        text += (text.empty() ? "skipped " : ", ") + std::to_string(tooLong) +
                (tooLong == 1 ? " frame longer than 513 bytes" : " frames longer than 513 bytes");
    }
    return text;
}

bool HeadLinesShaped(std::string_view head, bool (*holdsNothing)(std::string_view line),
                     bool (*shaped)(std::string_view line)) {
    bool any = false;
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t lf = head.find('\n', start);
        // A last line without a line feed may be cut short, so it is weighed only when no earlier
        // line was shaped: in the head "a\nb", once "a" passes, "b" is never checked.
        if (lf == std::string_view::npos) {
            if (any) {
                break;
            }
            lf = head.size();
        }
        const std::string_view line = head.substr(start, lf - start);
        start = lf + 1;
        if (holdsNothing(line)) {
            continue;
        }
        if (!shaped(line)) {
            return false;
        }
        any = true;
    }
    return any;
}

}  // namespace orvanta
