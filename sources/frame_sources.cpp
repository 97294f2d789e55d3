#include "sources/frame_sources.h"

#include "sources/capture_log/capture_log_source.h"
#ifdef ORVANTA_HAVE_ARCHIVE
#include "sources/archive/archive_source.h"
#endif

namespace orvanta {

FrameSources MakeFrameSources() {
    FrameSources sources;
    // The list of sources, one line each. The first is the default: it reads every file that
    // no other source recognises. The dialogs list the sources' filters in this order.
    sources.push_back(std::make_unique<CaptureLogSource>());
#ifdef ORVANTA_HAVE_ARCHIVE
    sources.push_back(std::make_unique<ArchiveSource>());
#endif
    return sources;
}

namespace {

FrameSource& Choose(const FrameSources& sources, const std::string& path, bool follow) {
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
