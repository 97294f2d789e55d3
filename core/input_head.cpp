/*
 * Looks at an input's first bytes without taking them, opens an input by path or as standard
 * input, and reads it to its end in chunks. OpenInput decides what the input is and whether it is
 * closed with the result; ReadInputBytes builds on it, reporting errors, progress and cancellation
 * through a ReadResult.
 */
#include "core/input_head.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace orvanta {

std::string RegularFileHead(const std::string& path, std::size_t size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::string head(size, '\0');
    in.read(head.data(), static_cast<std::streamsize>(size));
    // A file shorter than `size` leaves gcount below it, and the head shrinks to match.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

#ifdef _WIN32
std::string StandardInputHead(std::size_t) {
    return {};
}
#else
namespace {

// What the pipe on standard input holds now, up to `size` bytes, without taking it: tee(2)
// copies it into a pipe of our own. Waits until the pipe holds something or is closed.
std::string PipeHead(std::size_t size) {
    int copy[2];
    if (pipe(copy) != 0) {
        return {};
    }
    std::string head;
    // tee copies the pipe's data into `copy` without consuming standard input; it blocks until
    // data arrives and gives 0 once the writer has closed.
    const ssize_t got = tee(STDIN_FILENO, copy[1], size, 0);
    if (got > 0) {
        head.resize(static_cast<std::size_t>(got));
        std::size_t done = 0;
        while (done < head.size()) {
            const ssize_t n = read(copy[0], head.data() + done, head.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        head.resize(done);
    }
    close(copy[0]);
    close(copy[1]);
    return head;
}

}  // namespace

std::string StandardInputHead(std::size_t size) {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0) {
        return {};
    }
    if (S_ISREG(status.st_mode)) {
        // A redirected file may already be past its start; pread at the current offset reads
        // without moving it, so the reader still starts there.
        const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (at < 0) {
            return {};
        }
        std::string head(size, '\0');
        const ssize_t n = pread(STDIN_FILENO, head.data(), size, at);
        head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return head;
    }
    if (!S_ISFIFO(status.st_mode)) {
        return {};
    }
    std::string head = PipeHead(size);
    // A writer may give its first line in pieces: wait a little for the line's end, unless the
    // first byte already tells (a binary input), the pipe is full or its writer has gone.
    for (int round = 0;
         round < 50 && !head.empty() && head.size() < size &&
         static_cast<unsigned char>(head[0]) < 0x80 && head.find('\n') == std::string::npos;
         ++round) {
        // A zero-timeout poll reporting POLLHUP means the writer has gone, so the line will not
        // grow.
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 0) > 0 && (in.revents & POLLHUP) != 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Each round copies afresh from the front; 50 rounds of 10 ms wait about half a second at
        // most.
        head = PipeHead(size);
    }
    return head;
}
#endif

OpenedInput OpenInput(const std::string& path, std::string_view kind) {
    OpenedInput input;
    // Standard input is left without an owner, so it is never closed here.
    if (path == kStandardInputName) {
        input.file = stdin;
        input.standardInput = true;
        return input;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        input.error = path + ": " + (ec ? ec.message() : std::string("No such file or directory"));
        return input;
    }
    if (std::filesystem::is_directory(status)) {
        input.error = path + ": is a directory, not " + std::string(kind);
        return input;
    }
    input.owned.reset(std::fopen(path.c_str(), "rb"));
    if (!input.owned) {
        input.error = path + ": " + std::generic_category().message(errno);
        return input;
    }
    input.file = input.owned.get();
    if (std::filesystem::is_regular_file(status)) {
        input.regular = true;
        // A size that cannot be read becomes 0, which is then the total that progress sees.
        input.size = std::filesystem::file_size(path, ec);
        if (ec) {
            input.size = 0;
        }
    }
    return input;
}

ReadResult ReadInputBytes(const std::string& path, std::string_view kind,
                          const ReadOptions& options,
                          const std::function<void(const char* data, std::size_t size)>& piece) {
    ReadResult out;
    OpenedInput input = OpenInput(path, kind);
    if (input.file == nullptr) {
        out.error = std::move(input.error);
        return out;
    }
    std::FILE* const file = input.file;
    const std::uint64_t total = input.size;
    // A chunk is 1 MiB (1 << 20 bytes) unless the options give one.
    std::vector<char> buffer(options.chunkSize != 0 ? options.chunkSize : std::size_t{1} << 20);
    for (;;) {
        // Cancel is checked before each fread, so a chunk already read is still handed on.
        if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) {
            out.cancelled = true;
            out.error = path + ": loading cancelled";
            break;
        }
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
        // A short fread is an error only with ferror set; otherwise it holds the input's last
        // bytes.
        if (n < buffer.size() && std::ferror(file)) {
            out.error = path + ": read error: " + std::generic_category().message(errno);
            break;
        }
        out.bytes += n;
        if (n > 0) {
            piece(buffer.data(), n);
        }
        if (options.progress) {
            // Also called after the final zero-byte fread, so progress sees the end once more; the
            // total is 0 for anything but a regular file.
            options.progress(out.bytes, total);
        }
        if (n == 0) {
            // Only a zero-byte fread without error ends the read as ok.
            out.ok = true;
            break;
        }
    }
    return out;
}

}  // namespace orvanta
