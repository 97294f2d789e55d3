// The body of the capture log fuzz targets. The input is read as a capture log twice, once with
// the default chunk size and once with a small chunk size taken from its first byte, and (on
// Linux) a third time from a file by two threads in pieces of that size; all readings must
// give the same records, frame log, debug text and reader state. Then the
// records are shown at positions in and around the tables and every decoded value is written
// in every text format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/telemetry_profile.h"
#include "core/value_format.h"
#include "sources/capture_log/capture_log_reader.h"
#include "viewer/record_display.h"
#include "viewer/window_state.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvanta::fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

struct Reading {
    std::string debugText;
    TableSet tables;
    std::vector<std::string> frameLog;
    ReaderState state;
};

// The reader starts from the state of program start. It is kept from run to run only so that
// its 2 MiB buffer is not allocated and cleared again for every input.
inline Reading Read(CaptureLogReader& reader, const TelemetryProfile& profile,
                    std::string_view text, std::size_t chunk) {
    reader.State() = ReaderState{};
    Reading reading;
    reading.tables = profile.MakeTables();
    FrameLogLines log;
    ProfileFrameHandler handler(profile, reading.tables, &log);
    reading.debugText = reader.ReadText(text, handler, chunk);
    reading.frameLog = std::move(log.lines);
    reading.state = reader.State();
    return reading;
}

#if defined(__linux__)
// The same reading from a file in memory: by two threads that take pieces of `split` bytes,
// or (`mapped`) by one thread that maps windows of `split` bytes of it.
inline Reading ReadInPieces(CaptureLogReader& reader, const TelemetryProfile& profile,
                            std::string_view text, std::size_t split, bool mapped = false) {
    static const int fd = memfd_create("capture-log", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        Fail("cannot write the input to a file in memory");
    }
    reader.State() = ReaderState{};
    Reading reading;
    reading.tables = profile.MakeTables();
    FrameLogLines log;
    ProfileFrameHandler handler(profile, reading.tables, &log);
    ReadOptions options;
    if (mapped) {
        options.mapSize = split;
    } else {
        options.threads = 2;
        options.splitSize = split;
    }
    const ReadResult result =
        reader.ReadCaptureLog("/proc/self/fd/" + std::to_string(fd), handler, options);
    if (!result.ok) {
        Fail("reading in pieces", result.error);
    }
    reading.debugText = result.debugText;
    reading.frameLog = std::move(log.lines);
    reading.state = reader.State();
    return reading;
}
#endif

// 1 to 64 bytes for three inputs in four, else 256 bytes to 16 KiB, so that lines cross chunk
// boundaries and the line prefix limit in every way.
inline std::size_t SmallChunk(std::uint8_t first) {
    if (first < 192) {
        return 1 + first % 64U;
    }
    return static_cast<std::size_t>(first - 191) * 256 + first % 7U;
}

inline void ExpectSameTables(const TableSet& a, const TableSet& b) {
    if (a.size() != b.size()) {
        Fail("table sets differ in size");
    }
    for (std::size_t t = 0; t < a.size(); ++t) {
        const RecordTable& x = a[t];
        const RecordTable& y = b[t];
        if (x.Count() != y.Count() || x.SlotCount() != y.SlotCount()) {
            Fail("record counts differ", x.Name());
        }
        for (std::int32_t n = 1; n <= x.Count(); ++n) {
            const std::vector<double> vx = x.Values(n);
            const std::vector<double> vy = y.Values(n);
            if (vx.size() != vy.size() ||
                std::memcmp(vx.data(), vy.data(), vx.size() * sizeof(double)) != 0) {
                Fail("record values differ", x.Name() + " #" + std::to_string(n));
            }
            if (x.RxTimeLine(n) != y.RxTimeLine(n) || x.SatTime(n) != y.SatTime(n)) {
                Fail("record texts differ", x.Name() + " #" + std::to_string(n));
            }
        }
    }
}

inline void ExpectSameReading(const Reading& a, const Reading& b) {
    if (a.debugText != b.debugText) {
        Fail("debug texts differ", a.debugText + " / " + b.debugText);
    }
    if (a.frameLog != b.frameLog) {
        Fail("frame logs differ");
    }
    if (a.state.FrameBuffer != b.state.FrameBuffer || a.state.PduLength != b.state.PduLength ||
        a.state.RxTimeLine != b.state.RxTimeLine ||
        a.state.DumpSinceFrame != b.state.DumpSinceFrame ||
        a.state.RxTimeSinceFrame != b.state.RxTimeSinceFrame ||
        a.state.Written != b.state.Written) {
        Fail("reader states differ");
    }
    ExpectSameTables(a.tables, b.tables);
}

// The debug text follows from the bytes alone: their number, " | ", the number of line feeds
// (-1 for an empty text).
inline void ExpectDebugText(std::string_view text, const std::string& debugText) {
    const std::string expected =
        text.empty() ? std::string("0 | -1")
                     : std::to_string(text.size()) + " | " +
                           std::to_string(std::count(text.begin(), text.end(), '\n'));
    if (debugText != expected) {
        Fail("debug text", debugText + ", expected " + expected);
    }
}

inline void FormatEveryValue(const TableSet& tables, char separator) {
    constexpr DisplayFormat kFormats[] = {DisplayFormat::Plain,       DisplayFormat::Fixed2,
                                          DisplayFormat::Fixed3,      DisplayFormat::Hex,
                                          DisplayFormat::HexPrefixed, DisplayFormat::TrueFalse};
    char text[kMaxValueTextLength];
    for (const RecordTable& table : tables) {
        for (std::int32_t n = 1; n <= table.Count(); ++n) {
            for (const double value : table.Values(n)) {
                for (const DisplayFormat format : kFormats) {
                    const std::size_t length = FormatValueTo(text, value, format, separator);
                    if (length == 0 || length >= kMaxValueTextLength) {
                        Fail("value text length", std::to_string(length));
                    }
                }
            }
        }
    }
}

// Shows the records at positions in and around every table. A cell shows the text of its
// record's value in its format, and an empty text where its table has no such record.
inline void ShowPositions(const TelemetryProfile& profile, const TableSet& tables, char separator) {
    WindowState state;
    state.decimalSeparator = separator;
    InitCells(profile, state);
    WriteCaptions(profile, state);
    std::vector<std::int32_t> positions{std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2,
                                        std::numeric_limits<std::int32_t>::max()};
    for (const RecordTable& table : tables) {
        const std::int32_t count = table.Count();
        positions.insert(positions.end(), {count / 2, count - 1, count, count + 1});
    }
    for (const std::int32_t position : positions) {
        ShowRecord(profile, state, tables, position);
        for (const FieldSpec& field : profile.Catalogue()) {
            if (!state.HasCell(field.slot) || !field.holdsField) {
                continue;
            }
            const auto source = profile.ChartSource(field.slot);
            if (!source || source->table >= tables.size()) {
                continue;
            }
            const RecordTable& table = tables[source->table];
            if (field.slot >= table.SlotCount()) {
                continue;
            }
            const std::string& shown = state.cells[static_cast<std::size_t>(field.slot)].valueText;
            if (position < 1 || position > table.Count()) {
                if (!shown.empty()) {
                    Fail("a cell shows a value beyond its table", std::to_string(field.slot));
                }
            } else if (shown !=
                       FormatValue(table.Value(position, field.slot), field.format, separator)) {
                Fail("a cell shows another text than its value's", std::to_string(field.slot));
            }
        }
    }
    for (int slot = -1; slot <= profile.LastSlot() + 1; ++slot) {
        (void)profile.CounterTotal(tables, slot);
        (void)profile.ChartSource(slot);
        (void)profile.GroupTitle(slot);
    }
}

inline int FuzzCaptureLog(const TelemetryProfile& profile, const std::uint8_t* data,
                          std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static CaptureLogReader wholeReader;
    static CaptureLogReader pieceReader;
    const Reading whole = Read(wholeReader, profile, text, 0);
    ExpectDebugText(text, whole.debugText);
    const Reading pieces = Read(pieceReader, profile, text, SmallChunk(size > 0 ? data[0] : 0));
    ExpectSameReading(whole, pieces);
#if defined(__linux__)
    static CaptureLogReader splitReader;
    ExpectSameReading(whole,
                      ReadInPieces(splitReader, profile, text, SmallChunk(size > 0 ? data[0] : 0)));
    ExpectSameReading(
        whole, ReadInPieces(splitReader, profile, text, SmallChunk(size > 1 ? data[1] : 0), true));
#endif
    const char separator = size > 1 && (data[size - 1] & 1U) != 0 ? ',' : '.';
    FormatEveryValue(whole.tables, separator);
    ShowPositions(profile, whole.tables, separator);
    return 0;
}

}  // namespace orvanta::fuzz
