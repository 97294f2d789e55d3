#include "sources/frame_sources.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/input_head.h"

namespace orvanta {

#define ORVANTA_SOURCE(name) std::unique_ptr<FrameSource> Make##name##Source();
#include "sources/source_list.inc"
#undef ORVANTA_SOURCE

FrameSources MakeFrameSources() {
    FrameSources sources;
#define ORVANTA_SOURCE(name) sources.push_back(Make##name##Source());
#include "sources/source_list.inc"
#undef ORVANTA_SOURCE
    return sources;
}

namespace {

FrameSource& Choose(const FrameSources& sources, const std::string& path, bool follow) {
    // Standard input's head is looked at once, and only when a source may take it.
    std::optional<std::string> head;
    for (std::size_t i = 1; i < sources.size(); ++i) {
        FrameSource& source = *sources[i];
        if (follow && !source.CanFollow()) {
            continue;
        }
        if (path == kStandardInputName) {
            if (!head) {
                head = StandardInputHead();
            }
            if (source.RecognisesHead(*head)) {
                return source;
            }
        } else if (source.Recognises(path)) {
            return source;
        }
    }
    return *sources.front();
}

}  // namespace

FrameSource& SourceFor(const FrameSources& sources, const std::string& path) {
    return Choose(sources, path, false);
}

FrameSource& FollowSourceFor(const FrameSources& sources, const std::string& path) {
    return Choose(sources, path, true);
}

bool Followable(const FrameSources& sources, const std::string& path) {
    for (const auto& source : sources) {
        if (!source->CanFollow() && source->Recognises(path)) {
            return false;
        }
    }
    return true;
}

FrameSource* SourceNamed(const FrameSources& sources, std::string_view key) {
    for (const auto& source : sources) {
        if (source->Key() == key) {
            return source.get();
        }
    }
    return nullptr;
}

std::string SourceKeys(const FrameSources& sources, std::string_view separator) {
    std::string keys;
    for (const auto& source : sources) {
        if (!keys.empty()) {
            keys.append(separator);
        }
        keys.append(source->Key());
    }
    return keys;
}

std::string ReadFormatsText(const FrameSources& sources) {
    std::string text = "the formats read are ";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i > 0) {
            text.append(i + 1 == sources.size() ? " and " : ", ");
        }
        // "Capture Logs" reads "capture logs", "KISS Files" "KISS files".
        const std::string_view name = sources[i]->Name();
        std::size_t start = 0;
        while (start <= name.size()) {
            const std::size_t end = std::min(name.find(' ', start), name.size());
            std::string word(name.substr(start, end - start));
            if (word.size() > 1 && std::all_of(word.begin() + 1, word.end(),
                                               [](char c) { return c < 'A' || c > 'Z'; })) {
                word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
            }
            text.append(start > 0 ? " " : "").append(word);
            start = end + 1;
        }
    }
    return text;
}

std::string OpenDialogFilters(const FrameSources& sources) {
    std::string filters = "All Files (*)";
    for (const auto& source : sources) {
        filters.append(";;").append(source->DialogFilter());
    }
    return filters;
}

std::string FollowDialogFilters(const FrameSources& sources) {
    std::string filters;
    for (const auto& source : sources) {
        if (!source->CanFollow()) {
            continue;
        }
        if (!filters.empty()) {
            filters.append(";;");
        }
        filters.append(source->Name()).append(" (*);;").append(source->DialogFilter());
    }
    return filters;
}

}  // namespace orvanta
