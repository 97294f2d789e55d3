/*
 * Recognizes a file that another program of the family wrote from its first line alone. FirstLine
 * reads at most 64 KiB of a regular file. For the output kind, OtherProgramOf builds what each
 * sibling profile would put at the start: the CSV header row, the report title prefix, a table
 * name or a point kind. It claims the file for the first sibling that matches while the own
 * profile does not. OtherProgramText words the refusal.
 */
#include "outputs/other_program_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "outputs/csv_export.h"
#include "outputs/text_sink.h"
#include "outputs/tlm_report.h"

namespace orvanta {

namespace {

// A header row or a record is far shorter; a longer first line is nobody's.
constexpr std::size_t kFirstLineLimit = 1 << 16;

// The first line of a regular file, without its line end; nothing when it cannot be read.
std::optional<std::string> FirstLine(const std::string& path) {
    // stat rejects missing paths, directories and devices before opening, so only a regular file
    // is read.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Reads up to kFirstLineLimit bytes and keeps what arrived. When no '\n' is among them the
    // whole read is the line, and an empty file gives an empty line rather than nothing.
    std::string line(kFirstLineLimit, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t end = line.find('\n');
    if (end != std::string::npos) {
        line.resize(end);
    }
    // The '\r' of a CRLF file is dropped so its line compares equal to a header built by
    // CsvHeaderLine.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::string CsvHeaderLine(const TelemetryProfile& profile) {
    std::string header;
    StringSink sink(header);
    // The header is written the way the CSV export writes it, but into a string; its CRLF ending
    // is removed to match FirstLine's result.
    WriteCsvHeader(sink, profile, profile.Captions('.'));
    if (header.ends_with("\r\n")) {
        header.resize(header.size() - 2);
    }
    return header;
}

// The report's title up to the three spaces before its byline, and those three spaces.
std::string ReportTitlePrefix(const TelemetryProfile& profile) {
    std::string title = profile.ReportTitle();
    // Without three spaces the whole title is kept. Either way three spaces follow, so "T   by X"
    // gives "T   ".
    const std::size_t gap = title.find("   ");
    if (gap != std::string::npos) {
        title.resize(gap);
    }
    return title + "   ";
}

std::vector<std::string> TableNames(const TelemetryProfile& profile) {
    std::vector<std::string> names;
    for (const RecordTable& table : profile.MakeTables()) {
        names.push_back(table.Name());
    }
    return names;
}

std::vector<std::string> KindKeys(const TelemetryProfile& profile) {
    std::vector<std::string> keys;
    for (const FrameKind& kind : profile.Kinds()) {
        keys.emplace_back(kind.key);
    }
    return keys;
}

// {"table":"<name>", ... : the name, or nothing.
std::optional<std::string> JsonTable(std::string_view line) {
    // The line must begin exactly with this text, with no spaces: {"table":"hk",... gives hk, and
    // the name ends at the next quote.
    constexpr std::string_view kStart = "{\"table\":\"";
    if (!line.starts_with(kStart)) {
        return std::nullopt;
    }
    line.remove_prefix(kStart.size());
    const std::size_t end = line.find('"');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(line.substr(0, end));
}

// <measurement>,<tag>=<value>,... <fields>: the value of the tag "kind", or nothing. A
// backslash escapes the next character.
std::optional<std::string> PointKind(std::string_view line) {
    // parts[0] is the measurement and each later part is a tag. Scanning stops at the first
    // unescaped space, where the fields begin, and escaped characters are kept without their
    // backslash. For m,x=1,kind=hk v=2 the parts are m, x=1 and kind=hk, and the result is hk.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            parts.back().push_back(line[++i]);
        } else if (c == ' ') {
            break;
        } else if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].starts_with("kind=")) {
            return parts[i].substr(5);
        }
    }
    return std::nullopt;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<std::string> OtherProgramOf(const std::string& path, std::string_view extension,
                                          const TelemetryProfile& own,
                                          const SiblingProfiles& others) {
    if (others.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> line = FirstLine(path);
    if (!line) {
        return std::nullopt;
    }
    for (const TelemetryProfile* other : others) {
        if (other == nullptr) {
            continue;
        }
        bool theirs = false;
        if (extension == kCsvExtension) {
            // The own check means a file whose start both programs would write is never claimed
            // for the sibling.
            theirs = *line == CsvHeaderLine(*other) && *line != CsvHeaderLine(own);
        } else if (extension == kTlmExtension) {
            const std::string title = ReportTitlePrefix(*other);
            theirs = line->starts_with(title) && !line->starts_with(ReportTitlePrefix(own));
        } else if (extension == ".jsonl") {
            const std::optional<std::string> table = JsonTable(*line);
            theirs =
                table && Contains(TableNames(*other), *table) && !Contains(TableNames(own), *table);
        } else if (extension == ".lp") {
            const std::optional<std::string> kind = PointKind(*line);
            theirs = kind && Contains(KindKeys(*other), *kind) && !Contains(KindKeys(own), *kind);
        }
        // The first sibling in the list that matches wins. Null entries are skipped, and an
        // extension not handled above matches none.
        if (theirs) {
            return std::string(other->ProgramName());
        }
    }
    return std::nullopt;
}

std::string OtherProgramText(const std::string& path, std::string_view program,
                             std::string_view hint) {
    std::string text =
        path + " holds an output of " + std::string(program) + " and is not replaced";
    if (!hint.empty()) {
        text.append("; ").append(hint);
    }
    return text;
}

}  // namespace orvanta
