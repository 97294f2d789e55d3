// Measures what the first touch of fresh memory costs on this machine: the kernel must find
// and zero every page before the program can write to it. The record tables of a large log
// are all fresh memory, so this bounds how fast records can be stored at all.
//
//   page_fault_cost [MIB]   (default 256)
//
// Prints one line per case: microseconds per 4 KiB page, and the rate in MB/s of fresh
// memory, for small pages, for 2 MiB-aligned blocks marked for huge pages, and for writing
// the same memory a second time (no fault; the plain cost of the writes).
#include <sys/mman.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

char* Map(std::size_t bytes, bool huge) {
    const std::size_t extra = huge ? kHugePage : 0;
    void* raw =
        mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    auto* base = static_cast<char*>(raw);
    if (huge) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base);
        base += (kHugePage - at % kHugePage) % kHugePage;
        madvise(base, bytes, MADV_HUGEPAGE);
    }
    return base;
}

void Report(const char* what, std::size_t bytes, double seconds) {
    const double pages = static_cast<double>(bytes / kPage);
    std::printf("%-34s %8.3f us/4KiB-page %9.0f MB/s\n", what, seconds * 1e6 / pages,
                static_cast<double>(bytes) / seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const std::size_t bytes = mib << 20;

    char* small = Map(bytes, false);
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < bytes; i += kPage) {
        small[i] = 1;
    }
    Report("first touch, 4 KiB pages", bytes, Seconds(start));

    start = std::chrono::steady_clock::now();
    std::memset(small, 2, bytes);
    Report("second write (memset), no fault", bytes, Seconds(start));

    char* huge = Map(bytes, true);
    start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < bytes; i += kPage) {
        huge[i] = 1;
    }
    Report("first touch, MADV_HUGEPAGE blocks", bytes, Seconds(start));

    // Keep the writes observable.
    std::printf("check %d\n", small[bytes - 1] + huge[bytes - kPage]);
    return 0;
}
