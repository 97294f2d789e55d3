#include "outputs/end_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace orvanta {

namespace {

constexpr std::array<int, 3> kEndSignals = {SIGINT, SIGTERM, SIGHUP};

// An export, a report and a frame log are open at most at once; the rest is room.
constexpr int kSlots = 16;
constexpr std::size_t kPathRoom = 4096;

enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathRoom];
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slot states");

extern "C" void RemoveOutputsAndExit(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == kReady) {
            unlink(slot.path);
        }
    }
    _exit(kExitSignalBase + signal);
}

sigset_t EndSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

void RemoveOutputsOnEndSignal() {
    struct sigaction action {};
    action.sa_handler = &RemoveOutputsAndExit;
    action.sa_mask = EndSignalSet();
    for (const int signal : kEndSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
}

HoldEndSignals::HoldEndSignals() {
    const sigset_t set = EndSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

HoldEndSignals::~HoldEndSignals() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int RegisterTemporaryFile(const char* path) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= kPathRoom) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[i];
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
            std::memcpy(slot.path, path, length + 1);
            slot.state.store(kReady, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void UnregisterTemporaryFile(int slot) noexcept {
    if (slot >= 0 && slot < kSlots) {
        g_slots[slot].state.store(kFree, std::memory_order_release);
    }
}

}  // namespace orvanta
