// Turns capture logs into frames. The reader streams the file in fixed-size chunks, runs the
// four line tests (length, timestamp, hex dump, closing line) on every line in that order and
// hands every frame closed after at least one dump line to a FrameHandler. Its state (frame
// buffer, announced length, last timestamp line) lives as long as the reader and carries over
// frames and files. The length line is read in length_line.h, the dump lines in dump_line.h,
// and the searches over the buffer are in line_search.h (all beside this file).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_codecs.h"
#include "core/frame_context.h"
#include "core/frame_source.h"

namespace orvanta {

struct ReaderState {
    FrameBytes FrameBuffer{};
    std::int16_t PduLength = 0;
    std::string RxTimeLine;  // the whole line, a trailing CR included
    // Whether a hex dump line came since the last frame handed on: a closing line without
    // one (another debug print of the receiving chain) hands nothing on.
    bool DumpSinceFrame = false;
    // Whether a timestamp line came since the last frame handed on.
    bool RxTimeSinceFrame = false;
    // 1 for every buffer byte a dump line wrote since the last frame handed on.
    std::array<std::uint8_t, kFrameBufferSize> Written{};
};

class CaptureLogReader {
  public:
    // Lines longer than this keep only this many leading characters for the prefix tests,
    // the timestamp text and the dump tokens; "pdu_length" and the asterisk run are still
    // found anywhere in the line.
    static constexpr std::size_t kLinePrefixLimit = 4096;
    static constexpr std::size_t kChunkSize = 1 << 20;
    // The piece of a file one thread reads at a time when several read it. A line that runs
    // on beyond its piece by more than kSplitOverlap (or the piece size, when smaller) is
    // read by the calling thread.
    static constexpr std::size_t kSplitSize = 512 << 10;
    static constexpr std::size_t kSplitOverlap = 16 << 10;
    // Smaller files are read by one thread unless ReadOptions::splitSize is given: for them
    // the threads' start and hand-overs cost about what they save.
    static constexpr std::uint64_t kSplitMinimum = 4 << 20;
    // At most this many threads read one file, and at most this many pieces wait for the
    // calling thread: that bounds the memory of a read.
    static constexpr unsigned kMaxThreads = 16;
    static constexpr unsigned kMaxPieces = 32;
    // A regular file read by one thread is mapped into memory this much at a time.
    static constexpr std::size_t kMapSize = 1 << 20;

    ReaderState& State() { return state_; }
    const ReaderState& State() const { return state_; }

    // Reads the capture log at `path` to its end; kStandardInputName reads standard input.
    ReadResult ReadCaptureLog(const std::string& path, FrameHandler& handler,
                              const ReadOptions& options = {});

    // The line tests over text already in memory (every byte one character); the same
    // state machine as ReadCaptureLog, for tests and fuzzing. Returns the debug text.
    std::string ReadText(std::string_view text, FrameHandler& handler, std::size_t chunkSize = 0);

    // Gives the next bytes: how many were written into `into`, 0 at the end of the input, -1
    // on a read error. A source may wait until bytes arrive (a followed log).
    using Source = std::function<long(char* into, std::size_t capacity)>;
    struct StreamResult {
        bool readError = false;
        bool cancelled = false;
        std::uint64_t bytes = 0;
        std::uint64_t lineFeeds = 0;
    };
    // Runs the line tests over everything the source gives, to its end. A line goes through
    // the tests once its line feed has come; the unfinished last line is tested at the end.
    // options.progress is called after the whole lines of every piece of bytes were tested.
    StreamResult Stream(const Source& source, FrameHandler& handler, const ReadOptions& options,
                        std::uint64_t totalBytes);
    // "<bytes> | <line feeds>", or "0 | -1" for no bytes.
    static std::string DebugText(std::uint64_t bytes, std::uint64_t lineFeeds) {
        return ReadDebugText(bytes, lineFeeds);
    }

  private:
    struct LongLine;
    struct LineOp;
    struct Piece;
    class Split;

    // Reads a regular file of `size` bytes with several threads: each turns pieces of the
    // file into line operations (ScanPiece), which the calling thread applies to the reader
    // state in the file's order (ApplyPiece), so frames and state come out as from Stream.
    StreamResult ReadSplit(int fd, std::uint64_t size, FrameHandler& handler,
                           const ReadOptions& options, unsigned threads);
    // Runs the line tests over the whole lines of the regular file on `fd`, `size` bytes,
    // mapped into memory a window at a time (no copy of the bytes). Stops at the unfinished
    // last line, before a line longer than a chunk, or where the file cannot be mapped;
    // `done` becomes the file offset where that line starts, for Stream to read on from.
    // Maps [from, to) of the regular file on `fd` for reading (from a page boundary below
    // `from`; `offset` is where `from` lies in it), or nullptr where it cannot be mapped or
    // the file no longer reaches `to`: a file cut shorter since its size was taken is then
    // read, where the cut gives a short read instead of a fault on the missing pages.
    static void* MapRange(int fd, std::uint64_t from, std::uint64_t to, std::size_t& length,
                          std::size_t& offset);
    StreamResult ReadMapped(int fd, std::uint64_t size, FrameHandler& handler,
                            const ReadOptions& options, std::uint64_t& done);
    // Runs the tests on one line whose first characters the source gives next, reading on to
    // its line feed or the end of the input. False on a read error.
    bool ReadRestOfLine(const Source& source, FrameHandler& handler, std::uint64_t& lineFeeds);
    // `tail` becomes where the calling thread reads on after the last piece.
    void ApplyPiece(const Piece& piece, int fd, FrameHandler& handler, std::uint64_t& lineFeeds,
                    bool& readError, std::uint64_t& tail);

    // The whole lines in [p, end): returns the start of the unfinished line at the end.
    const char* ScanLines(const char* p, const char* end, FrameHandler& handler,
                          std::uint64_t& lineFeeds);
    // Feeds [p, end) to a line too long for the buffer up to its line feed and tests the line
    // once it is finished (at its line feed or at the end of the input). Returns where the
    // next line starts, or nullptr when the whole piece belonged to the line.
    const char* ContinueLongLine(LongLine& line, const char* p, const char* end, bool atEnd,
                                 FrameHandler& handler, std::uint64_t& lineFeeds);
    // The four line tests on one line (its bounded prefix, and whether the keyword or the
    // asterisk run occurs anywhere in it).
    void ProcessLine(std::string_view prefix, bool hasPduLength, bool hasClosing,
                     FrameHandler& handler);
    void CloseFrame(FrameHandler& handler);

    ReaderState state_;
    // The bytes as read. Not cleared when made: pages a read does not reach are never touched
    // (the first touch of a fresh page is slow, and an empty log needs none).
    struct ReadBuffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        char* Reserve(std::size_t wanted) {
            if (wanted > size) {
                bytes.reset(new char[wanted]);
                size = wanted;
            }
            return bytes.get();
        }
    } buffer_;
};

}  // namespace orvanta
