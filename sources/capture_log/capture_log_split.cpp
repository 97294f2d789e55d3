// Reading one capture log with several threads. The file is cut into pieces of kSplitSize
// bytes; a piece holds the lines that start in it. Threads turn pieces into line operations
// (the bytes of a dump line, a line for the line tests, or "the rest of a line from here"),
// which need no reader state, and the calling thread applies them to the reader state in the
// file's order. So the state carries over every piece boundary as it does over every line,
// and the frames reach the handler on the calling thread, in order, as Stream gives them.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "sources/capture_log/capture_log_reader.h"
#include "sources/capture_log/dump_line.h"
#include "sources/capture_log/line_search.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define ORVANTA_SPLIT_READ 1
#endif

namespace orvanta {

struct CaptureLogReader::LineOp {
    enum class Kind : std::uint8_t {
        Dump,  // a common or short dump line: base, bytes and their number (length)
        Line,  // a line for the line tests: text (its bounded prefix), length and flags
        Rest,  // the line from offset on runs beyond the piece: the calling thread reads it
    };
    Kind kind = Kind::Dump;
    std::uint8_t base = 0;
    bool hasKeyword = false;
    bool hasClosing = false;
    std::uint32_t length = 0;
    union {
        std::uint8_t bytes[16];
        const char* text;
        std::uint64_t offset;
    };
};

struct CaptureLogReader::Piece {
    std::vector<char> buffer;
    std::vector<LineOp> ops;
    std::uint64_t lineFeeds = 0;
    std::uint64_t end = 0;  // where the piece ends in the file
    bool last = false;
    int readErrno = 0;
    bool readError = false;
    // Whether a thread is scanning into it, and whether piece `index` stands in it.
    bool busy = false;
    bool ready = false;
    std::uint64_t index = 0;
};

#if defined(ORVANTA_SPLIT_READ)

namespace {

// Reads [from, from + size) of the file; returns the bytes read (fewer at its end), -1 on error.
long ReadAt(int fd, char* into, std::size_t size, std::uint64_t from) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(from + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

}  // namespace

class CaptureLogReader::Split {
  public:
    static void Scan(int fd, std::uint64_t size, std::uint64_t k, std::size_t split, Piece& piece) {
        using Kind = LineOp::Kind;
        const std::uint64_t start = k * split;
        const std::uint64_t stop = std::min<std::uint64_t>(size, start + split);
        const std::uint64_t from = k == 0 ? 0 : start - 1;
        // The piece's last line is read with it when it ends within kSplitOverlap bytes.
        const std::uint64_t to = std::min<std::uint64_t>(
            size, stop + std::min<std::uint64_t>(split, CaptureLogReader::kSplitOverlap));
        piece.ops.clear();
        piece.lineFeeds = 0;
        piece.end = stop;
        piece.last = stop == size;
        piece.readError = false;
        piece.buffer.resize(static_cast<std::size_t>(to - from));
        const long got = ReadAt(fd, piece.buffer.data(), piece.buffer.size(), from);
        if (got < 0) {
            piece.readError = true;
            piece.readErrno = errno;
            return;
        }
        const char* begin = piece.buffer.data();
        const char* end = begin + got;
        // Lines that start before `limit` are this piece's.
        const char* limit =
            begin + std::min<std::uint64_t>(static_cast<std::uint64_t>(got), stop - from);
        const auto rest = [&](const char* at) {
            LineOp op;
            op.kind = Kind::Rest;
            op.offset = from + static_cast<std::uint64_t>(at - begin);
            piece.ops.push_back(op);
        };
        const char* p = begin;
        if (k != 0) {
            // The first line of this piece starts after the first line feed from the last
            // character of the piece before.
            const char* lf = limit > begin ? FindInLine(begin, limit - 1, '\n') : limit - 1;
            p = lf < limit - 1 ? lf + 1 : limit;
        }
        while (p < limit) {
            LineOp op;
            if (const char* lf = ParseCommonDumpLine(p, end, [&op](int offset) {
                    op.base = static_cast<std::uint8_t>(offset);
                    return op.bytes;
                })) {
                op.kind = Kind::Dump;
                op.length = 16;
                piece.ops.push_back(op);
                ++piece.lineFeeds;
                p = lf + 1;
                continue;
            }
            int base = 0;
            int count = 0;
            if (const char* lf = ParseShortDumpLine(p, end, base, op.bytes, count)) {
                op.kind = Kind::Dump;
                op.base = static_cast<std::uint8_t>(base);
                op.length = static_cast<std::uint32_t>(count);
                piece.ops.push_back(op);
                ++piece.lineFeeds;
                p = lf + 1;
                continue;
            }
            if (const char* closingEnd = CommonClosingLineEnd(p, end)) {
                op.kind = Kind::Line;
                op.text = p;
                op.length = static_cast<std::uint32_t>(closingEnd - p);
                op.hasClosing = true;
                piece.ops.push_back(op);
                ++piece.lineFeeds;
                p = closingEnd + 1;
                continue;
            }
            unsigned marks = 0;
            const char* lf = FindLineEnd(p, end, marks);
            if (lf == end) {
                // The line runs on beyond what was read (or is the unfinished last line).
                rest(p);
                return;
            }
            ++piece.lineFeeds;
            const LineTests tests = LineTestsOf(p, lf, marks, kLinePrefixLimit);
            if (tests.any) {
                op.kind = Kind::Line;
                op.text = tests.prefix.data();
                op.length = static_cast<std::uint32_t>(tests.prefix.size());
                op.hasKeyword = tests.hasKeyword;
                op.hasClosing = tests.hasClosing;
                piece.ops.push_back(op);
            }
            p = lf + 1;
        }
        if (piece.last) {
            // Whatever follows (bytes appended while the file is read) is the calling
            // thread's.
            rest(p);
        }
    }
};

CaptureLogReader::StreamResult CaptureLogReader::ReadSplit(int fd, std::uint64_t size,
                                                           FrameHandler& handler,
                                                           const ReadOptions& options,
                                                           unsigned threads) {
    StreamResult result;
    const std::size_t split = options.splitSize != 0 ? options.splitSize : kSplitSize;
    const std::uint64_t count = (size + split - 1) / split;
    const std::size_t slots = static_cast<std::size_t>(
        std::min<std::uint64_t>(count, std::min<unsigned>(kMaxPieces, 2 * threads)));
    std::vector<Piece> pieces(slots);
    Piece spare;  // a piece the calling thread scans itself while a worker still holds it
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t next = 0;     // the next piece to scan
    std::uint64_t applied = 0;  // pieces applied so far
    bool stop = false;

    // The next piece to scan, when it is within reach and its slot is free; -1 when none is.
    const auto take = [&]() -> std::int64_t {
        if (stop || next >= count || next >= applied + slots || pieces[next % slots].busy) {
            return -1;
        }
        return static_cast<std::int64_t>(next++);
    };
    const auto scan = [&](std::unique_lock<std::mutex>& lock, std::uint64_t k) {
        Piece& piece = pieces[k % slots];
        piece.busy = true;
        piece.ready = false;
        piece.index = k;
        lock.unlock();
        Split::Scan(fd, size, k, split, piece);
        lock.lock();
        piece.busy = false;
        piece.ready = true;
        changed.notify_all();
    };
    std::vector<std::thread> workers;
    const auto finish = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& worker : workers) {
            worker.join();
        }
        workers.clear();
    };
    struct Joiner {
        const decltype(finish)& run;
        ~Joiner() { run(); }
    } joiner{finish};
    for (unsigned i = 1; i < threads; ++i) {
        workers.emplace_back([&] {
            std::unique_lock<std::mutex> lock(mutex);
            while (!stop && next < count) {
                const std::int64_t k = take();
                if (k < 0) {
                    changed.wait(lock);
                } else {
                    scan(lock, static_cast<std::uint64_t>(k));
                }
            }
        });
    }

    for (std::uint64_t k = 0; k < count; ++k) {
        // The calling thread never waits for a worker, which a busy machine may not run for a
        // while: it scans pieces ahead itself and, with nothing else left, scans again the
        // piece a worker still holds (the worker's copy is then dropped).
        Piece* ready = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (ready == nullptr) {
                Piece& slot = pieces[k % slots];
                if (slot.index == k && slot.ready) {
                    ready = &slot;
                } else if (const std::int64_t j = take(); j >= 0) {
                    scan(lock, static_cast<std::uint64_t>(j));
                } else {
                    if (next == k) {
                        next = k + 1;  // its slot is still busy with an older piece
                    }
                    lock.unlock();
                    Split::Scan(fd, size, k, split, spare);
                    lock.lock();
                    ready = &spare;
                }
            }
        }
        const Piece& piece = *ready;
        if (piece.readError) {
            errno = piece.readErrno;
            result.readError = true;
            return result;
        }
        if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        bool readError = false;
        std::uint64_t tail = 0;
        ApplyPiece(piece, fd, handler, result.lineFeeds, readError, tail);
        if (readError) {
            result.readError = true;
            return result;
        }
        result.bytes = piece.end;
        if (piece.last) {
            finish();
            // Bytes appended while the file was read, and the unfinished last line, go
            // through the tests as Stream reads them.
            const Source source = [fd, &tail](char* into, std::size_t capacity) -> long {
                const long n = ReadAt(fd, into, capacity, tail);
                if (n > 0) {
                    tail += static_cast<std::uint64_t>(n);
                }
                return n;
            };
            const std::uint64_t before = tail;
            ReadOptions rest = options;
            if (options.progress) {
                rest.progress = [&](std::uint64_t done, std::uint64_t) {
                    options.progress(before + done, size);
                };
            }
            const StreamResult streamed = Stream(source, handler, rest, size);
            result.bytes = before + streamed.bytes;
            result.lineFeeds += streamed.lineFeeds;
            result.readError = streamed.readError;
            result.cancelled = streamed.cancelled;
            return result;
        }
        if (options.progress) {
            options.progress(result.bytes, size);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (ready != &spare) {
            ready->ready = false;
        }
        applied = k + 1;
        changed.notify_all();
    }
    return result;
}

void CaptureLogReader::ApplyPiece(const Piece& piece, int fd, FrameHandler& handler,
                                  std::uint64_t& lineFeeds, bool& readError, std::uint64_t& tail) {
    lineFeeds += piece.lineFeeds;
    for (const LineOp& op : piece.ops) {
        switch (op.kind) {
            case LineOp::Kind::Dump:
                StoreCommonDumpBytes(state_, op.base, op.bytes, op.length);
                break;
            case LineOp::Kind::Line:
                ProcessLine(std::string_view(op.text, op.length), op.hasKeyword, op.hasClosing,
                            handler);
                break;
            case LineOp::Kind::Rest:
                if (piece.last) {
                    tail = op.offset;
                    return;
                }
                // A line longer than a piece: read on to its line feed.
                {
                    std::uint64_t at = op.offset;
                    const Source source = [fd, &at](char* into, std::size_t capacity) -> long {
                        const long n = ReadAt(fd, into, capacity, at);
                        if (n > 0) {
                            at += static_cast<std::uint64_t>(n);
                        }
                        return n;
                    };
                    if (!ReadRestOfLine(source, handler, lineFeeds)) {
                        readError = true;
                        return;
                    }
                }
                break;
        }
    }
}

#else

CaptureLogReader::StreamResult CaptureLogReader::ReadSplit(int, std::uint64_t, FrameHandler&,
                                                           const ReadOptions&, unsigned) {
    return StreamResult{.readError = true};
}

void CaptureLogReader::ApplyPiece(const Piece&, int, FrameHandler&, std::uint64_t&, bool&,
                                  std::uint64_t&) {}

#endif

}  // namespace orvanta
