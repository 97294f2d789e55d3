// The first bytes of an input, looked at to tell which source reads it: a regular file's, and
// standard input's without taking them from the reader that comes after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/frame_source.h"

namespace orvanta {

// How many bytes a source looks at to recognise its input.
inline constexpr std::size_t kInputHeadSize = 4096;

// Up to `size` first bytes of the regular file at `path`; empty for anything else (a missing
// file, a directory, a FIFO or a device, whose bytes reading would take).
std::string RegularFileHead(const std::string& path, std::size_t size = kInputHeadSize);

// Up to `size` first bytes of standard input, left in place for the reader: read at its
// offset when it is a regular file, copied out of the pipe when it is one (waiting for the
// first bytes, and briefly for a whole first line). Empty for a terminal, a closed input, or
// where this cannot be done without taking the bytes.
std::string StandardInputHead(std::size_t size = kInputHeadSize);

// An input opened for reading: standard input, or a file that is closed with this.
struct OpenedInput {
    std::FILE* file = nullptr;  // null when it could not be opened (see error)
    bool standardInput = false;
    bool regular = false;    // a regular file (not standard input, a FIFO or a device)
    std::uint64_t size = 0;  // a regular file's size; 0 for anything else
    std::string error;       // "<path>: <reason>" when it could not be opened

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> owned;
};

// Opens the input at `path` (kStandardInputName: standard input). A missing file and a
// directory are told as "<path>: No such file or directory" and "<path>: is a directory, not
// <kind>", a file that cannot be opened with the system's reason.
OpenedInput OpenInput(const std::string& path, std::string_view kind);

// Reads the input at `path` (kStandardInputName: standard input) to its end in pieces, each
// handed to `piece`, with the options' progress and cancel. The result names the path and the
// reason when the input cannot be read; `kind` says what it should have been ("a KISS file").
// Its debug text and last line are left to the caller.
ReadResult ReadInputBytes(const std::string& path, std::string_view kind,
                          const ReadOptions& options,
                          const std::function<void(const char* data, std::size_t size)>& piece);

}  // namespace orvanta
