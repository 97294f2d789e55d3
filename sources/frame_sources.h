// The registered frame sources, and the choices made over them: which source reads a file,
// which follows it, and the filters of the File > Open and File > Follow dialogs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_source.h"

namespace orvanta {

using FrameSources = std::vector<std::unique_ptr<FrameSource>>;

// One of every registered source, the default (the capture log) first. Each holds its own
// reader state, so every decoder makes its own set.
FrameSources MakeFrameSources();

// The source that reads `path`: the first that recognises its content, else the default.
FrameSource& SourceFor(const FrameSources& sources, const std::string& path);
// The source that follows `path`: the first that can follow and recognises its content, else
// the default (which may not be able to follow here; its MakeFollower then says why).
FrameSource& FollowSourceFor(const FrameSources& sources, const std::string& path);
// Whether `path` may be followed: no source that cannot follow recognises it.
bool Followable(const FrameSources& sources, const std::string& path);

// The source whose Key() is `key`, or none.
FrameSource* SourceNamed(const FrameSources& sources, std::string_view key);
// Every source's key in the order of the list, `separator` between them.
std::string SourceKeys(const FrameSources& sources, std::string_view separator);

// "the formats read are capture logs, KISS files, ... and station archives": the sources' names
// in the order of the list, for a message about a file that gave no frame.
std::string ReadFormatsText(const FrameSources& sources);

// The filters of File > Open, ";;" apart: every file first (sources know their files by
// content, whatever their names), then each source's own filter.
std::string OpenDialogFilters(const FrameSources& sources);
// The filters of File > Follow: for each source that can follow, all files under its name,
// then its own filter.
std::string FollowDialogFilters(const FrameSources& sources);

}  // namespace orvanta
