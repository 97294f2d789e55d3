// The interface every input source implements, and what reading one gives back.
//
// A source is a kind of file (or stream) that frames come from: the capture log of this
// station's receiving chain, the station archive, and whatever comes next. It recognises its
// files by their content, reads one into a FrameHandler, says whether it can be followed while
// it grows (and makes the follower), and names itself for the File > Open dialog and --help.
//
// Adding a source: a folder sources/<name>/ with a class implementing FrameSource (and its
// tests under tests/sources/<name>/), and one registration line in sources/frame_sources.cpp.
// FileDecoder, File > Open and File > Follow then ask it like every other source; see
// sources/README.md.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/frame_context.h"

namespace orvanta {

class TelemetryProfile;
class FollowStop;

// The capture log name that stands for standard input.
inline constexpr std::string_view kStandardInputName = "-";

struct ReadResult {
    bool ok = false;
    std::string error;      // names the path and the reason when !ok
    std::string debugText;  // "<length> | <number of the last line>"
    std::uint64_t bytes = 0;
    std::int64_t lastLine = -1;
    bool cancelled = false;
    // What the source passed over in a read that went on (frames cut short, bad escapes, bad
    // lines), as one sentence for the user; empty when nothing was.
    std::string skipped;
};

// A read's debug text: "<bytes> | <lines or frames>", or "0 | -1" for no bytes.
std::string ReadDebugText(std::uint64_t bytes, std::uint64_t lines);

struct ReadOptions {
    // Called after every chunk with the bytes read so far and the file's size.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // When set and true, reading stops after the current chunk (result not ok, cancelled).
    const std::atomic<bool>* cancel = nullptr;
    // Bytes read at a time; 0 means the reader's own. Small values are for tests.
    std::size_t chunkSize = 0;
    // Threads that read one file: 0 means the machine's cores, 1 reads it on the calling thread
    // alone. Frames reach the handler on the calling thread, in the file's order, either way.
    unsigned threads = 1;
    // Bytes of a file each thread takes at a time when several read it; 0 means the reader's
    // own. Small values are for tests.
    std::size_t splitSize = 0;
    // Bytes of a regular file mapped into memory at a time when one thread reads it (more
    // while a line runs on); 0 means the reader's own. Small values are for tests.
    std::size_t mapSize = 0;
};

// A half-open range of receive times [since, until) in nanoseconds since 1970 (UTC); an
// unset end is open.
struct ReceiveRange {
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
};

// What a read is for: the program whose frames are wanted and, for a source that keeps its
// frames by receive time, the range of times to give.
struct SourceRead {
    const TelemetryProfile& profile;
    ReceiveRange range;
    ReadOptions options;
};

struct FollowOptions {
    // Called after the whole lines of every piece of bytes that arrived went through the reader
    // (and once more when the follow ends): the moment to pass on what was decoded.
    std::function<void()> afterRead;
    // Messages about the followed file: truncated, replaced, gone, back.
    std::function<void(const std::string&)> message;
    const FollowStop* stop = nullptr;
    // The fallback poll while no change is notified.
    std::chrono::milliseconds pollInterval{1000};
};

// Reads one file as it grows, until a stop is requested (or the input ends).
class FrameFollower {
  public:
    virtual ~FrameFollower() = default;
    // Reads what stands in the file, then what is appended. Everything that was read has gone
    // to `handler` when this returns; the result is ok unless the file could not be read.
    virtual ReadResult Run(FrameHandler& handler, const FollowOptions& options) = 0;
    // Whether the frames going to the handler now arrived while the file was followed (not
    // part of what stood in it when the follow began).
    virtual bool Live() const = 0;
    // When the bytes of the frames going to the handler now were read.
    virtual std::chrono::system_clock::time_point Arrival() const = 0;
};

class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // The name of the source's files, plural, as the dialogs show it: "Capture Logs".
    virtual std::string_view Name() const = 0;
    // The File > Open filter that lists its files by name: "Station Archives (*.db)".
    virtual std::string_view DialogFilter() const = 0;
    // One line for --help: what the source reads and how it is told apart.
    virtual std::string_view HelpLine() const = 0;
    // The word that names the source on the command line (--input-format): "kiss". By default
    // its name in lower case, a hyphen for each blank ("made-up frames").
    virtual std::string Key() const;
    // What messages call one of its files: "capture log".
    virtual std::string_view FileNoun() const { return "capture log"; }
    // Where its frames were received.
    virtual FrameOrigin Origin() const = 0;

    // Whether the file at `path` is this source's by its content (a header, a signature). Only
    // a regular file is looked into: reading the head of a FIFO or standard input would take
    // those bytes from the reader. The default source (the first registered) reads every file
    // no other source recognises.
    virtual bool Recognises(const std::string& path) const = 0;
    // Whether the first bytes of an input are this source's: how standard input, whose head is
    // looked at without taking it from the reader, is told apart. A source that reads only
    // files by name (the station archive) recognises no head.
    virtual bool RecognisesHead(std::string_view) const { return false; }

    // Reads the file at `path` to its end, handing every frame to `handler`. A reader's state
    // may carry over from file to file of one batch.
    virtual ReadResult Read(const std::string& path, FrameHandler& handler,
                            const SourceRead& read) = 0;

    // Whether its files can be followed while they grow (File > Follow, --follow).
    virtual bool CanFollow() const { return false; }
    // A follower of the file at `path`, or none with `error` naming the path and the reason.
    virtual std::unique_ptr<FrameFollower> MakeFollower(const std::string& path,
                                                        std::string& error);
};

}  // namespace orvanta
