/*
 * Builds the list of frame sources from the entries of source_list.inc and chooses among them by
 * file content. Choose skips the first entry, the default, and returns it only when no later
 * source matches. Followable asks every entry, the default included. The dialog filter strings are
 * joined with ";;" in the list's order.
 */
#include "sources/frame_sources.h"

namespace orvanta {

// Each entry of the list expands twice, here into a factory declaration and below into a call, so
// both follow the same order.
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
    // Index 0 is the fallback, read through front(), so the list must not be empty.
    for (std::size_t i = 1; i < sources.size(); ++i) {
        FrameSource& source = *sources[i];
        if ((!follow || source.CanFollow()) && source.Recognises(path)) {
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

// Unlike Choose, this also checks the default: if the default recognises the path but cannot
// follow it, the answer is false.
bool Followable(const FrameSources& sources, const std::string& path) {
    for (const auto& source : sources) {
        if (!source->CanFollow() && source->Recognises(path)) {
            return false;
        }
    }
    return true;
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
