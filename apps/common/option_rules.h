// Which options go together: one table, checked once every option is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outputs/run_options.h"

namespace orvanta {

// The name that stands for capture logs on the line in a rule.
inline constexpr std::string_view kCaptureLogs = "CAPTURE_LOG";

struct OptionRule {
    enum class Kind {
        Needs,     // the option needs one of the others
        Excludes,  // the option excludes each of the others
        Value,     // the option's value, with the line, is wrong when `broken` says so
    };
    Kind kind = Kind::Needs;
    std::string_view option{};
    std::vector<std::string_view> others{};
    // The usage error; when empty, "OPTION needs A, B or C" or "OPTION and OTHER exclude each
    // other".
    std::string_view message{};
    bool (*broken)(const CommandLine& line) = nullptr;
};

// The rules in the order they are checked: the first one broken is the error given.
const std::vector<OptionRule>& OptionRules();

// The error of the first rule the line breaks, then of what an option's descriptor says it
// needs or excludes, or empty. `given` names the options the line
// gives (and kCaptureLogs when it has capture logs).
std::string CheckOptionRules(const CommandLine& line, const std::vector<std::string_view>& given);

}  // namespace orvanta
