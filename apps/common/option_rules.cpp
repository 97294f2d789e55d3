/*
 * Holds the table of how options combine and checks a command line against it. OptionRules first
 * derives groups of output options from the registered outputs, once. It then lists rules of three
 * kinds: an option that needs one of others, one that excludes others, and one whose values must
 * agree. CheckOptionRules looks only at rules whose option was given, by long name or as
 * kCaptureLogs, and returns the first broken rule's message, so table order decides which error is
 * said. After the table it checks each descriptor's own needs and excludes.
 */
#include "apps/common/option_rules.h"

#include <algorithm>

#include "apps/common/general_options.h"

namespace orvanta {

namespace {

using Kind = OptionRule::Kind;

// Said of a mode that a follow cannot write: the same as when none is given.
constexpr std::string_view kFollowNeeds =
    "--follow needs --csv, --json, --influx, --archive, --sids or --sids-dry-run";
constexpr std::string_view kKissNeeds =
    "--kiss needs --csv, --json, --influx, --archive, --sids, --sids-dry-run or --summary";
constexpr std::string_view kSinceUntil = "--since and --until need --from-archive";

bool Has(const std::vector<std::string_view>& given, std::string_view name) {
    return std::find(given.begin(), given.end(), name) != given.end();
}

// Joins names for a message: one name stands alone, two give "a or b", and three give "a, b or c".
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

// The options of the outputs that make a run without the window (a mode, or an output that
// is the run's only one when given alone) and have `property`, in --help order.
template <typename Property>
std::vector<std::string_view> HeadlessOptions(Property property) {
    // An option belongs to an output when it is one of that output's descriptors by address;
    // general options belong to none and are never listed.
    std::vector<std::string_view> names;
    for (const OptionDescriptor* option : AllOptions()) {
        for (const OutputDescriptor* output : RegisteredOutputs()) {
            const bool own = std::any_of(output->options.begin(), output->options.end(),
                                         [&](const OptionDescriptor& o) { return &o == option; });
            if (own && (option->mode != RunMode::Window || option->aloneMode != RunMode::Window) &&
                property(*option, *output)) {
                names.push_back(option->name);
            }
        }
    }
    return names;
}

}  // namespace

const std::vector<OptionRule>& OptionRules() {
    // Every output that makes a run without the window; those that write a file; those a
    // follow writes as records arrive, and the modes it cannot.
    static const std::vector<std::string_view> kHeadless =
        HeadlessOptions([](const OptionDescriptor&, const OutputDescriptor&) { return true; });
    // Options that set a mode whose output has a file extension; --output needs one of these.
    static const std::vector<std::string_view> kToFile =
        HeadlessOptions([](const OptionDescriptor& option, const OutputDescriptor& output) {
            return option.mode != RunMode::Window && !output.extension.empty();
        });
    // Output options whose output can write records as they arrive, with or without a mode of
    // their own.
    static const std::vector<std::string_view> kFollowing = HeadlessOptions(
        [](const OptionDescriptor&, const OutputDescriptor& output) { return output.follows; });
    // Only options that set a mode are listed, so an option with just an alone mode does not stop
    // --follow.
    static const std::vector<std::string_view> kNotFollowing =
        HeadlessOptions([](const OptionDescriptor& option, const OutputDescriptor& output) {
            return option.mode != RunMode::Window && !output.follows;
        });
    // What --kiss writes: what a follow writes, and the summary at the end.
    static const std::vector<std::string_view> kKissOutputs = [] {
        // The follow outputs plus --summary, which --kiss writes at the end.
        std::vector<std::string_view> names = kFollowing;
        names.push_back("--summary");
        return names;
    }();
    // The first rule broken is the one said, so the more specific messages for an option come
    // before its general ones, as --kiss's exclusions do before its needs.
    static const std::vector<OptionRule> rules = {
        {Kind::Needs, "--influx-url", {"--influx"}},
        {Kind::Excludes, "--influx-url", {"--output"}},
        {Kind::Needs, "--record", {"--tlm"}},
        {Kind::Excludes, "--sids", {"--sids-dry-run"}},
        {Kind::Needs, "--output", kToFile},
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
             // Looked at only when --since is given; equal times are refused as well, since from
             // TIME on and before the same TIME holds no frames.
             return line.since && line.until && *line.since >= *line.until;
         }},
        {Kind::Excludes, "--plot", kHeadless,
         "--plot opens the window; it does not combine with --csv, --tlm, --summary, --json, "
         "--influx, --archive or --sids"},
        {Kind::Excludes, "--plot", {"--check-limits"}},
        {Kind::Excludes, "--kiss", {kCaptureLogs}, "--kiss takes the place of capture logs"},
        {Kind::Excludes,
         "--kiss",
         {"--follow", "--from-archive", "--input-format", "--stamp-arrival"},
         "--kiss does not combine with --follow, --from-archive, --input-format or "
         "--stamp-arrival: it follows the server and marks frames without a timestamp with "
         "their arrival time itself"},
        {Kind::Excludes,
         "--kiss",
         {"--tlm", "--frame-log"},
         "--kiss does not combine with --tlm or --frame-log"},
        {Kind::Needs, "--kiss", kKissOutputs, kKissNeeds},
        {Kind::Needs, "--stamp-arrival", {"--follow"}},
        {Kind::Needs, "--follow", kFollowing},
        {Kind::Excludes, "--follow", kNotFollowing, kFollowNeeds},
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
        // Rules of options not given are skipped entirely, so a Value rule is tested only when its
        // option appears.
        if (!Has(given, rule.option)) {
            continue;
        }
        switch (rule.kind) {
            case Kind::Needs:
                // Needs is met by any one of the others; the default message lists them all.
                if (std::none_of(rule.others.begin(), rule.others.end(),
                                 [&](std::string_view other) { return Has(given, other); })) {
                    return rule.message.empty()
                               ? std::string(rule.option) + " needs " + Listed(rule.others)
                               : std::string(rule.message);
                }
                break;
            case Kind::Excludes:
                // The first of the others that was given names the conflict in the default
                // message.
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
    // What an option's own descriptor says it needs and excludes.
    for (const OptionDescriptor* option : AllOptions()) {
        // Reached only after every table rule passes, so a table message comes before a
        // descriptor's.
        if (!Has(given, option->name)) {
            continue;
        }
        // Empty needs mean no requirement; otherwise one of them must be given.
        if (!option->needs.empty() &&
            std::none_of(option->needs.begin(), option->needs.end(),
                         [&](std::string_view other) { return Has(given, other); })) {
            return std::string(option->name) + " needs " + Listed(option->needs);
        }
        for (std::string_view other : option->excludes) {
            if (Has(given, other)) {
                return std::string(option->name) + " and " + std::string(other) +
                       " exclude each other";
            }
        }
    }
    return {};
}

}  // namespace orvanta
