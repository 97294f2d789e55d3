// --summary: per record table its record count and first and last receive time, then the
// frames; printed by the run once the batch is read.
#include "outputs/summary/summary_output.h"

namespace orvanta {

namespace {

constexpr std::size_t kTimeLength = 19;  // "YYYY-MM-DD HH:MM:SS"

// The first 19 characters of a receive-timestamp line; "-" for a record without one.
std::string_view TimeOf(std::string_view rxTimeLine) {
    std::string_view time = rxTimeLine.substr(0, kTimeLength);
    time = time.substr(0, time.find_first_of("\r\n"));
    return time.empty() ? std::string_view("-") : time;
}

}  // namespace

std::string SummaryText(const TableSet& tables) {
    std::string text;
    for (const RecordTable& table : tables) {
        text.append(table.Name()).append(" ").append(std::to_string(table.Count()));
        if (table.Count() > 0) {
            text.append(" ").append(TimeOf(table.RxTimeLine(1)));
            text.append(" ").append(TimeOf(table.RxTimeLine(table.Count())));
        }
        text.push_back('\n');
    }
    return text;
}

extern const OutputDescriptor kSummaryOutput{
    .key = "summary",
    .options = {{.name = "--summary",
                 .helpOrder = 30,
                 .help = "print per record table its name, record count and the first and\n"
                         "last receive time, then a line \"Frames: N read, N decoded,\n"
                         "N of other kinds, N incomplete\"; write nothing",
                 .mode = RunMode::Summary}},
};

}  // namespace orvanta
