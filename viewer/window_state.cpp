/*
 * Formats chart rows as plain text and keeps the frame log capped to its newest lines.
 */
#include "viewer/window_state.h"

#include <utility>

namespace orvanta {

std::string ChartModel::DataText(std::size_t row, char decimalSeparator) const {
    // at() throws std::out_of_range for any row at or past RowCount().
    return FormatValue(values.at(row), DisplayFormat::Plain, decimalSeparator);
}

void WindowState::AppendFrameLogLine(std::string line) {
    frameLog.push_back(std::move(line));
    // Drops the oldest lines first, so at most kFrameLogLimit remain.
    while (frameLog.size() > kFrameLogLimit) {
        frameLog.pop_front();
    }
}

}  // namespace orvanta
