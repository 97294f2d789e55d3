/*
 * Writes a chart row's value as Plain text, picks the longest text among a field's edge values,
 * and keeps the frame log within its limit by dropping the oldest lines.
 */
#include "core/window_state.h"

#include <utility>

namespace orvanta {

std::string ChartModel::DataText(std::size_t row, char decimalSeparator) const {
    return FormatValue(Values.at(row), DisplayFormat::Plain, decimalSeparator);
}

std::string FieldSpec::WidestValueText(char decimalSeparator) const {
    std::string widest;
    for (const double value : edgeValues) {
        std::string text = FormatValue(value, format, decimalSeparator);
        // Only a strictly longer text replaces the kept one, so the first of equally long texts
        // wins.
        if (text.size() > widest.size()) {
            widest = std::move(text);
        }
    }
    return widest;
}

void WindowState::AppendFrameLogLine(std::string line) {
    FrameLog.push_back(std::move(line));
    while (FrameLog.size() > kFrameLogLimit) {
        FrameLog.pop_front();
    }
}

}  // namespace orvanta
