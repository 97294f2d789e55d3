/*
 * Turns capture-log text into frames. Lines starting with a 20xx receive time, "00" dump lines and
 * lines carrying the length keyword update state_, and a line with an asterisk run closes a frame
 * once a dump line has come since the last one. Stream pulls chunks from a Source callback and
 * keeps an unfinished line at the buffer's start. A line longer than half a chunk goes into
 * LongLine, which keeps only a bounded prefix and two flags. ReadCaptureLog chooses split reading
 * over threads, mapped pages followed by streaming, or plain streaming. state_ is a member and is
 * never reset by these methods, so a frame can span calls.
 */
#include "sources/capture_log/capture_log_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define ORVANTA_MAPPED_READ 1
#endif

#include "core/input_head.h"
#include "sources/capture_log/dump_line.h"
#include "sources/capture_log/length_line.h"
#include "sources/capture_log/line_search.h"

namespace orvanta {

namespace {

// Returns 0 for an empty view and the whole size when every character is an asterisk.
std::size_t LeadingAsterisks(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == '*') {
        ++n;
    }
    return n;
}

// Counts from the end, the mirror of LeadingAsterisks.
std::size_t TrailingAsterisks(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == '*') {
        ++n;
    }
    return n;
}

// Whether the first `count` marks are all set (marks are 0 or 1). Sixteen at a time: a library
// call costs more than the eighty marks of a usual frame.
bool AllMarked(const std::array<std::uint8_t, kFrameBufferSize>& marks, std::size_t count) {
    // i is shared by both loops, so the scalar loop finishes what the wide loop left over: with
    // count 37, two 16-byte blocks cover 32 marks and the scalar loop checks the last 5.
    std::size_t i = 0;
#if defined(ORVANTA_LINE_SEARCH_SSE2)
    constexpr std::size_t kWide = sizeof(__m128i);
    for (; i + kWide <= count; i += kWide) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks.data() + i));
        // Comparing with zero sets 0xFF in each lane whose mark is 0, so a nonzero movemask means
        // at least one unmarked byte.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0) {
            return false;
        }
    }
#endif
    for (; i < count; ++i) {
        if (marks[i] == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A line too long for the buffer, collected piece by piece: its bounded prefix, and whether
// the keyword or the asterisk run occurs anywhere in it.
struct CaptureLogReader::LongLine {
    // active tells Stream that a long line is being collected. prefix never grows past
    // kLinePrefixLimit. starRun counts the asterisks at the end of what has been fed so far.
    bool active = false;
    std::string prefix;
    bool hasKeyword = false;
    bool hasClosing = false;
    std::string tail;  // last characters, to find a keyword split between pieces
    std::size_t starRun = 0;

    void Feed(std::string_view piece) {
        active = true;
        if (prefix.size() < CaptureLogReader::kLinePrefixLimit) {
            prefix.append(piece.substr(0, CaptureLogReader::kLinePrefixLimit - prefix.size()));
        }
        if (!hasKeyword) {
            // A keyword split between pieces must lie within the last keyword-length-minus-one
            // characters of the old tail plus as many from the new piece, so this join catches it.
            // For a 10-character keyword, 9 characters are checked on each side.
            std::string joined = tail;
            joined.append(piece.substr(0, kLengthKeyword.size() - 1));
            hasKeyword = ContainsKeyword(joined) || ContainsKeyword(piece);
            // The tail is trimmed to the last keyword-length-minus-one characters. It stops being
            // updated once the keyword has been found.
            tail.append(piece.substr(piece.size() - std::min(piece.size(), kLengthKeyword.size())));
            if (tail.size() > kLengthKeyword.size() - 1) {
                tail.erase(0, tail.size() - (kLengthKeyword.size() - 1));
            }
        }
        if (!hasClosing) {
            const std::size_t lead = LeadingAsterisks(piece);
            // A piece made only of asterisks extends the current run. Otherwise its leading
            // asterisks join the run carried from the previous piece: 3 at the end of one piece
            // and 5 at the start of the next count as 8. The run then restarts from the piece's
            // trailing asterisks.
            if (lead == piece.size()) {
                starRun += lead;
                hasClosing = starRun >= kClosingRun;
            } else {
                hasClosing = starRun + lead >= kClosingRun ||
                             HasAsteriskRun(piece.data(), piece.data() + piece.size());
                starRun = TrailingAsterisks(piece);
            }
        }
    }
    void Reset() { *this = LongLine{}; }
};

// The length line is parsed only when the keyword test hit. A failed parse leaves the previous
// PduLength in place.
void CaptureLogReader::ProcessLine(std::string_view prefix, bool hasPduLength, bool hasClosing,
                                   FrameHandler& handler) {
    if (hasPduLength) {
        if (const std::optional<std::int16_t> length = ParseLengthLine(prefix)) {
            state_.PduLength = *length;
        }
    }
    // A receive time of the years 2000 to 2099: "20", a digit, and ":" at character 14.
    if (prefix.size() >= 14 && prefix[0] == '2' && prefix[1] == '0' && prefix[2] >= '0' &&
        prefix[2] <= '9' && prefix[13] == ':') {
        // The receive time line is kept for every following frame until another one replaces it.
        state_.RxTimeLine.assign(prefix);
        state_.RxTimeSinceFrame = true;
    } else if (prefix.size() >= 2 && prefix[0] == '0' && prefix[1] == '0') {
        StoreDumpLine(state_, prefix);
        state_.DumpSinceFrame = true;
    }
    // An asterisk line with no dump line since the last frame closes nothing, so a second closing
    // line emits no empty frame.
    if (hasClosing && state_.DumpSinceFrame) {
        CloseFrame(handler);
    }
}

// A frame is complete when its length is 0 or negative, or when every byte below the length was
// marked written. For PduLength 80, marks 0 to 79 must all be 1. A length above kFrameBufferSize
// is always incomplete.
void CaptureLogReader::CloseFrame(FrameHandler& handler) {
    const std::int32_t length = state_.PduLength;
    const bool complete =
        length <= 0 ||
        (length <= kFrameBufferSize && AllMarked(state_.Written, static_cast<std::size_t>(length)));
    // The flag is read before it is cleared below, so the context can report it.
    const bool rxTimeSinceFrame = state_.RxTimeSinceFrame;
    state_.DumpSinceFrame = false;
    state_.RxTimeSinceFrame = false;
    // The marks are cleared before the handler runs; the frame buffer and receive time line are
    // left as they are.
    state_.Written.fill(0);
    const FrameContext context{state_.FrameBuffer, state_.PduLength, state_.RxTimeLine, complete,
                               rxTimeSinceFrame};
    handler.OnFrame(context);
}

// Tries three fast paths on each line in turn, each returning the line's line feed or null: a
// common dump line, a short dump line and a common closing line. Otherwise it finds the line end
// and runs the general tests. Returns the start of the first line with no line feed before end,
// which the caller keeps.
const char* CaptureLogReader::ScanLines(const char* p, const char* end, FrameHandler& handler,
                                        std::uint64_t& lineFeeds) {
    for (;;) {
        PrefetchAhead(p);
        if (const char* dumpEnd = StoreCommonDumpLine(state_, p, end)) {
            ++lineFeeds;
            p = dumpEnd + 1;
            continue;
        }
        if (const char* shortEnd = StoreShortDumpLine(state_, p, end)) {
            ++lineFeeds;
            p = shortEnd + 1;
            continue;
        }
        if (const char* closingEnd = CommonClosingLineEnd(p, end)) {
            ++lineFeeds;
            ProcessLine(std::string_view(p, static_cast<std::size_t>(closingEnd - p)), false, true,
                        handler);
            p = closingEnd + 1;
            continue;
        }
        unsigned marks = 0;
        const char* lf = FindLineEnd(p, end, marks);
        if (lf == end) {
            // No line feed before end: the unfinished line is left to the caller.
            return p;
        }
        ++lineFeeds;
        const LineTests tests = LineTestsOf(p, lf, marks, kLinePrefixLimit);
        // A line that no test hits is counted and then skipped.
        if (tests.any) {
            ProcessLine(tests.prefix, tests.hasKeyword, tests.hasClosing, handler);
        }
        p = lf + 1;
    }
}

// Feeds the long line up to its line feed or to end. Returns null while the line goes on, or the
// position after the line feed. At the end of data without a line feed, the line is finished as
// the last one and end is returned.
const char* CaptureLogReader::ContinueLongLine(LongLine& line, const char* p, const char* end,
                                               bool atEnd, FrameHandler& handler,
                                               std::uint64_t& lineFeeds) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    line.Feed(std::string_view(p, static_cast<std::size_t>((lf != nullptr ? lf : end) - p)));
    if (lf == nullptr && !atEnd) {
        return nullptr;
    }
    if (lf != nullptr) {
        ++lineFeeds;
    }
    ProcessLine(line.prefix, line.hasKeyword, line.hasClosing, handler);
    line.Reset();
    return lf != nullptr ? lf + 1 : end;
}

// Pulls chunks from the source into the shared buffer until the long line ends. False on a read
// error.
bool CaptureLogReader::ReadRestOfLine(const Source& source, FrameHandler& handler,
                                      std::uint64_t& lineFeeds) {
    LongLine line;
    char* const buffer = buffer_.Reserve(kChunkSize);
    for (;;) {
        const long n = source(buffer, kChunkSize);
        if (n < 0) {
            return false;
        }
        // A read of 0 means the data has ended, so ContinueLongLine finishes the line and returns
        // non-null.
        if (ContinueLongLine(line, buffer, buffer + n, n == 0, handler, lineFeeds) != nullptr) {
            return true;
        }
    }
}

CaptureLogReader::StreamResult CaptureLogReader::Stream(const Source& source, FrameHandler& handler,
                                                        const ReadOptions& options,
                                                        std::uint64_t totalBytes) {
    StreamResult result;
    const std::size_t chunk = options.chunkSize != 0 ? options.chunkSize : kChunkSize;
    // The carried part of a line is at most chunk/2, so a read of chunk bytes at buffer + filled
    // stays inside 2 * chunk. With chunk 4096, data reaches at most 6144 of 8192 bytes.
    char* const buffer = buffer_.Reserve(chunk * 2);
    std::size_t filled = 0;  // bytes of an unfinished line kept at the buffer's start
    LongLine longLine;
    const auto progress = [&] {
        if (options.progress) {
            options.progress(result.bytes, totalBytes);
        }
    };

    for (;;) {
        // Cancellation is checked once per chunk, before each read.
        if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        const long got = source(buffer + filled, chunk);
        if (got < 0) {
            result.readError = true;
            return result;
        }
        result.bytes += static_cast<std::uint64_t>(got);
        const bool atEnd = got == 0;
        const char* dataEnd = buffer + filled + static_cast<std::size_t>(got);
        const char* p = buffer;
        // New data first finishes a long line in progress; only what follows its line feed is
        // scanned.
        if (longLine.active) {
            p = ContinueLongLine(longLine, p, dataEnd, atEnd, handler, result.lineFeeds);
            if (p == nullptr) {
                // The whole piece belongs to the long line.
                filled = 0;
                progress();
                continue;
            }
        }
        p = ScanLines(p, dataEnd, handler, result.lineFeeds);

        const std::size_t left = static_cast<std::size_t>(dataEnd - p);
        // At the end of data, an unfinished last line is tested on its whole length, with the
        // prefix cut to kLinePrefixLimit.
        if (atEnd) {
            if (left > 0) {
                // The unfinished last line.
                const std::string_view line(p, left);
                ProcessLine(line.substr(0, kLinePrefixLimit), ContainsKeyword(line),
                            HasAsteriskRun(line.data(), line.data() + line.size()), handler);
            }
            return result;
        }
        // More than half a chunk without a line feed becomes a long line, which keeps the carry
        // within chunk/2. With chunk 4096, 3000 unfinished bytes go to LongLine and 1000 are moved
        // to the buffer's start.
        if (left > chunk / 2) {
            longLine.Feed(std::string_view(p, left));
            filled = 0;
        } else {
            std::memmove(buffer, p, left);
            filled = left;
        }
        progress();
    }
}

// Maps from `from` rounded down to a page boundary and reports where `from` lies within the
// mapping. With 4096-byte pages and from 10000, mapFrom is 8192 and offset is 1808. Returns null
// for an empty range, a failed fstat or a file shorter than `to`.
void* CaptureLogReader::MapRange(int fd, std::uint64_t from, std::uint64_t to, std::size_t& length,
                                 std::size_t& offset) {
#if defined(ORVANTA_MAPPED_READ)
    struct stat now {};
    if (to <= from || fstat(fd, &now) != 0 || static_cast<std::uint64_t>(now.st_size) < to) {
        return nullptr;
    }
    // The page size is read once per process.
    static const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t mapFrom = from / page * page;
    int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
    flags |= MAP_POPULATE;  // the pages of the range at once, not a fault per page
#endif
    length = static_cast<std::size_t>(to - mapFrom);
    offset = static_cast<std::size_t>(from - mapFrom);
    void* const mapped = mmap(nullptr, length, PROT_READ, flags, fd, static_cast<off_t>(mapFrom));
    return mapped == MAP_FAILED ? nullptr : mapped;
#else
    (void)fd;
    (void)from;
    (void)to;
    (void)length;
    (void)offset;
    return nullptr;
#endif
}

// Maps windows of the file starting at done and scans the whole lines in each. done advances past
// the last line feed found and ends at the first byte not yet consumed. On a failed mapping it
// stops and leaves the rest to Stream.
CaptureLogReader::StreamResult CaptureLogReader::ReadMapped(int fd, std::uint64_t size,
                                                            FrameHandler& handler,
                                                            const ReadOptions& options,
                                                            std::uint64_t& done) {
    StreamResult result;
    done = 0;
#if defined(ORVANTA_MAPPED_READ)
    const std::size_t window = options.mapSize != 0 ? options.mapSize : kMapSize;
    // Bytes beyond `done` in the next window: more while one line fills the whole window,
    // up to where Stream would take it for a long line.
    std::size_t ahead = window;
    while (done < size) {
        if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        const std::uint64_t to = std::min<std::uint64_t>(done + ahead, size);
        std::size_t length = 0;
        std::size_t offset = 0;
        void* const mapped = MapRange(fd, done, to, length, offset);
        if (mapped == nullptr) {
            break;  // Stream reads the rest
        }
        const char* const start = static_cast<const char*>(mapped) + offset;
        const char* const next =
            ScanLines(start, static_cast<const char*>(mapped) + length, handler, result.lineFeeds);
        munmap(mapped, length);
        const auto consumed = static_cast<std::uint64_t>(next - start);
        // A window with no line feed is doubled (window, 2 * window, 4 * window, and so on) until
        // it reaches the file's end or kChunkSize/2. From there Stream takes the line, as it would
        // a long one.
        if (consumed == 0) {
            // No line end in the window: the last line, or a long one, is left to Stream.
            if (to == size || ahead >= kChunkSize / 2) {
                break;
            }
            ahead *= 2;
            continue;
        }
        done += consumed;
        result.bytes = done;
        // After progress is made, the window drops back to its normal size.
        ahead = window;
        if (options.progress) {
            options.progress(done, size);
        }
    }
#else
    (void)fd;
    (void)size;
    (void)handler;
    (void)options;
#endif
    return result;
}

ReadResult CaptureLogReader::ReadCaptureLog(const std::string& path, FrameHandler& handler,
                                            const ReadOptions& options) {
    ReadResult out;
    OpenedInput input = OpenInput(path, "a capture log");
    if (input.file == nullptr) {
        out.error = std::move(input.error);
        return out;
    }
    std::FILE* const file = input.file;
    const std::uint64_t total = input.size;
    const bool standardInput = input.standardInput;
    int readErrno = 0;
    // A short count without an error means the end of the file. A later call then returns 0, which
    // ends Stream.
    const Source source = [&](char* into, std::size_t capacity) -> long {
        const std::size_t n = std::fread(into, 1, capacity, file);
        if (n < capacity && std::ferror(file)) {
            readErrno = errno;
            return -1;
        }
        return static_cast<long>(n);
    };
    StreamResult streamed;
#if defined(__unix__) || defined(__APPLE__)
    // hardware_concurrency may give 0; the clamp turns that into 1.
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, kMaxThreads);
    const std::size_t split = options.splitSize != 0 ? options.splitSize : kSplitSize;
    // Several threads read a regular file of kSplitMinimum bytes or more; standard input,
    // pipes and small files are read as a stream.
    if (!standardInput && threads > 1 && total >= 2 * split &&
        (options.splitSize != 0 || total >= kSplitMinimum)) {
        streamed = ReadSplit(fileno(file), total, handler, options, threads);
        readErrno = streamed.readError ? errno : 0;
    } else if (!standardInput && input.regular && total > 0 &&
               (options.chunkSize == 0 || options.mapSize != 0)) {
        // The whole lines straight from the file's pages; the rest (the last line, a long
        // line, bytes written since the size was taken) as a stream from where they start.
        std::uint64_t done = 0;
        // This path is taken for a non-empty regular file unless a chunk size was set without a
        // map size.
        const StreamResult mapped = ReadMapped(fileno(file), total, handler, options, done);
        if (mapped.cancelled) {
            streamed = mapped;
        } else if (fseeko(file, static_cast<off_t>(done), SEEK_SET) != 0) {
            streamed = mapped;
            streamed.readError = true;
            readErrno = errno;
        } else {
            ReadOptions rest = options;
            if (options.progress) {
                // Stream counts its bytes from 0, so progress adds done to report the position in
                // the whole file.
                rest.progress = [&options, done](std::uint64_t bytes, std::uint64_t all) {
                    options.progress(done + bytes, all);
                };
            }
            streamed = Stream(source, handler, rest, total);
            streamed.bytes += done;
            streamed.lineFeeds += mapped.lineFeeds;
        }
    } else {
        streamed = Stream(source, handler, options, total);
    }
#else
    streamed = Stream(source, handler, options, total);
#endif
    // The input is released here; `file` is not used after this point.
    input.owned.reset();
    out.bytes = streamed.bytes;
    // lastLine is -1 when nothing was read, and otherwise the number of line feeds.
    out.lastLine = streamed.bytes == 0 ? -1 : static_cast<std::int64_t>(streamed.lineFeeds);
    out.debugText = DebugText(streamed.bytes, streamed.lineFeeds);
    if (streamed.readError) {
        out.error = path + ": read error: " + std::generic_category().message(readErrno);
        return out;
    }
    if (streamed.cancelled) {
        out.cancelled = true;
        out.error = path + ": loading cancelled";
        return out;
    }
    out.ok = true;
    return out;
}

// Streams an in-memory text through the same reader state, chunkSize bytes at a time (0 takes
// kChunkSize), and returns the debug summary.
std::string CaptureLogReader::ReadText(std::string_view text, FrameHandler& handler,
                                       std::size_t chunkSize) {
    std::size_t pos = 0;
    const Source source = [&](char* into, std::size_t capacity) -> long {
        // pos never passes the text's size, so once all of it has been copied the source returns 0
        // and the stream ends.
        const std::size_t n = std::min(capacity, text.size() - pos);
        std::memcpy(into, text.data() + pos, n);
        pos += n;
        return static_cast<long>(n);
    };
    ReadOptions options;
    options.chunkSize = chunkSize;
    const StreamResult streamed = Stream(source, handler, options, text.size());
    return DebugText(streamed.bytes, streamed.lineFeeds);
}

}  // namespace orvanta
