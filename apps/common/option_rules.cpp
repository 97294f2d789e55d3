#include "apps/common/option_rules.h"

#include <algorithm>

namespace orvanta {

namespace {

using Kind = OptionRule::Kind;

constexpr std::string_view kFollowNeeds =
    "--follow needs --csv, --json, --influx, --archive, --sids or --sids-dry-run";
constexpr std::string_view kSinceUntil = "--since and --until need --from-archive";

bool Has(const std::vector<std::string_view>& given, std::string_view name) {
    return std::find(given.begin(), given.end(), name) != given.end();
}

std::string Listed(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text.append(i + 1 == names.size() ? " or " : ", ");
        }
        text.append(names[i]);
    }
    return text;
}

}  // namespace

const std::vector<OptionRule>& OptionRules() {
    // Every output that makes a run without the window.
    static const std::vector<std::string_view> kHeadless = {"--csv",  "--tlm",         "--summary",
                                                            "--json", "--influx",      "--archive",
                                                            "--sids", "--sids-dry-run"};
    static const std::vector<OptionRule> rules = {
        {Kind::Needs, "--influx-url", {"--influx"}},
        {Kind::Excludes, "--influx-url", {"--output"}},
        {Kind::Needs, "--record", {"--tlm"}},
        {Kind::Excludes, "--sids", {"--sids-dry-run"}},
        {Kind::Needs, "--output", {"--csv", "--tlm", "--json", "--influx"}},
        {Kind::Needs, "--frame-log", kHeadless,
         "--frame-log needs --csv, --tlm, --summary, --json or --influx"},
        {Kind::Excludes,
         "--from-archive",
         {kCaptureLogs},
         "--from-archive takes the place of capture logs"},
        {Kind::Excludes,
         "--from-archive",
         {"--follow"},
         "--follow does not combine with --from-archive"},
        {Kind::Excludes,
         "--from-archive",
         {"--sids"},
         "--sids does not combine with --from-archive: frames read back from an archive were "
         "shared, or not, when they were received"},
        {Kind::Excludes,
         "--from-archive",
         {"--sids-dry-run"},
         "--sids-dry-run does not combine with --from-archive: frames read back from an "
         "archive were shared, or not, when they were received"},
        {Kind::Needs, "--since", {"--from-archive"}, kSinceUntil},
        {Kind::Needs, "--until", {"--from-archive"}, kSinceUntil},
        {Kind::Value,
         "--since",
         {},
         "--since must come before --until",
         [](const CommandLine& line) {
             return line.since && line.until && *line.since >= *line.until;
         }},
        {Kind::Excludes, "--plot", kHeadless,
         "--plot opens the window; it does not combine with --csv, --tlm, --summary, --json, "
         "--influx, --archive or --sids"},
        {Kind::Needs, "--stamp-arrival", {"--follow"}},
        {Kind::Needs,
         "--follow",
         {"--csv", "--json", "--influx", "--archive", "--sids", "--sids-dry-run"},
         kFollowNeeds},
        {Kind::Excludes, "--follow", {"--tlm", "--summary"}, kFollowNeeds},
        {Kind::Excludes, "--follow", {"--frame-log"}, "--follow does not combine with --frame-log"},
        {Kind::Value,
         "--follow",
         {},
         "--follow takes exactly one capture log or -",
         [](const CommandLine& line) { return line.logs.size() > 1; }},
    };
    return rules;
}

std::string CheckOptionRules(const CommandLine& line, const std::vector<std::string_view>& given) {
    for (const OptionRule& rule : OptionRules()) {
        if (!Has(given, rule.option)) {
            continue;
        }
        switch (rule.kind) {
            case Kind::Needs:
                if (std::none_of(rule.others.begin(), rule.others.end(),
                                 [&](std::string_view other) { return Has(given, other); })) {
                    return rule.message.empty()
                               ? std::string(rule.option) + " needs " + Listed(rule.others)
                               : std::string(rule.message);
                }
                break;
            case Kind::Excludes:
                for (std::string_view other : rule.others) {
                    if (Has(given, other)) {
                        return rule.message.empty() ? std::string(rule.option) + " and " +
                                                          std::string(other) + " exclude each other"
                                                    : std::string(rule.message);
                    }
                }
                break;
            case Kind::Value:
                if (rule.broken(line)) {
                    return std::string(rule.message);
                }
                break;
        }
    }
    return {};
}

}  // namespace orvanta
