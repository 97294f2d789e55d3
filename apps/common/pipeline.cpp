/*
 * Wires a run's inputs, decoder and frame outputs together. The constructor picks the loader (a
 * Viewer for the window, a plain InputBatch otherwise); SelectBatch or SelectFollowed then set the
 * decoder's input format and selection. StartSharing must come before ConnectFrameSinks, which
 * reads `sharing`: the archive first makes its import the decoder's sink, then RouteDecodedFrames
 * puts the sharing ahead of it.
 */
#include "apps/common/pipeline.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "apps/common/general_options.h"
#include "core/decimal_separator.h"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// Once sharing has started and ArchiveRun::Begin has given the decoder the archive import (if
// any): the decoded frames go to the sharing, then to the import.
void RouteDecodedFrames(FileDecoder& decoder, DecodedFrameSinks& sinks, SharingRun* sharing) {
    // The sharing is added first, so it comes before whatever sink the decoder already had.
    sinks.Add(sharing != nullptr ? sharing->Sink() : nullptr);
    sinks.Add(decoder.decodedFrames);
    // With nothing added the decoder gets null rather than an empty list.
    decoder.decodedFrames = sinks.Empty() ? nullptr : &sinks;
}

// Standard input's name is kept, as is a path that cannot be made absolute; otherwise
// "/data/./logs/../a.log" becomes "/data/a.log".
std::string FullPath(const std::string& path) {
    if (path == kStandardInputName) {
        return path;
    }
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

// Members are made in declaration order: decimalSeparator before the Viewer that takes it, loader_
// before `loader`; archive holds loader.currentPath by reference.
Pipeline::Pipeline(const TelemetryProfile& profile, const std::string& programDir,
                   const SiblingProfiles& siblings, bool window)
    : decimalSeparator(DecimalSeparatorFromEnvironment()),
      loader_(window ? std::make_unique<Viewer>(profile, decimalSeparator, programDir)
                     : std::make_unique<InputBatch>(profile)),
      loader(*loader_),
      archive(profile, loader.currentPath) {
    loader.Decoder().siblings = siblings;
}

std::vector<std::string> Pipeline::Inputs(const CommandLine& line) {
    std::vector<std::string> inputs;
    inputs.reserve(line.logs.size());
    for (const std::string& log : line.logs) {
        // The SatNOGS DB's "satnogs:NORAD_ID" names no file.
        inputs.push_back(line.fromSatnogs ? log : FullPath(log));
    }
    return inputs;
}

void Pipeline::SelectBatch(const CommandLine& line) {
    loader.Decoder().inputFormat = InputFormatOf(line);
    loader.BeginOpen();
    loader.SetSelection(Inputs(line));
}

std::string Pipeline::SelectFollowed(const CommandLine& line) {
    const std::optional<KissAddress> kiss = KissAddressOf(line);
    // Only the first log is followed; with --kiss the server's HOST:PORT is used.
    const std::string log = kiss ? kiss->Text() : FullPath(line.logs.front());
    loader.Decoder().inputFormat = InputFormatOf(line);
    loader.BeginOpen();
    loader.SetSelection({log});
    loader.BeginFile(log);
    return log;
}

void Pipeline::DecodeHeadless() {
    // No window shows the frame log; --frame-log takes every line on its own path.
    loader.Decoder().keepFrameLog = false;
    loader.Decoder().makeChartRows = false;
}

// nullopt means go on (not asked for, or started); otherwise the status SharingRun::Start set.
std::optional<int> Pipeline::StartSharing(const CommandLine& line, const Settings& settings,
                                          bool stdoutTaken, const Messages& messages) {
    if (!SharingRun::Asked(line)) {
        return std::nullopt;
    }
    int status = kExitOk;
    sharing = SharingRun::Start(
        line, settings, stdoutTaken, [messages](std::string_view text) { messages.Say(text); },
        status);
    if (!sharing) {
        return status;
    }
    return std::nullopt;
}

bool Pipeline::ConnectFrameSinks(const CommandLine& line, std::string& error) {
    if (!archive.Begin(line, loader.Decoder(), error)) {
        return false;
    }
    RouteDecodedFrames(loader.Decoder(), frameSinks_, sharing.get());
    return true;
}

}  // namespace orvanta
