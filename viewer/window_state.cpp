#include "viewer/window_state.h"

#include <utility>

namespace orvanta {

std::string ChartModel::DataText(std::size_t row, char decimalSeparator) const {
    return FormatValue(Values.at(row), DisplayFormat::Plain, decimalSeparator);
}

void WindowState::AppendFrameLogLine(std::string line) {
    FrameLog.push_back(std::move(line));
    while (FrameLog.size() > kFrameLogLimit) {
        FrameLog.pop_front();
    }
}

}  // namespace orvanta
