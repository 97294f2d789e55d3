#include "outputs/end_signals.h"

#ifdef _WIN32
#include <windows.h>

#include <mutex>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <cstring>

namespace orvanta {

namespace {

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

#ifdef _WIN32

// Held by HoldEndSignals and by the handler; recursive, as a discarded file is removed while
// its commit holds it.
std::recursive_mutex& HandlerLock() {
    static std::recursive_mutex lock;
    return lock;
}

BOOL WINAPI RemoveOutputsAndExit(DWORD event) {
    int signal = SIGTERM;
    switch (event) {
        case CTRL_C_EVENT:
            signal = SIGINT;
            break;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    HandlerLock().lock();
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == kReady) {
            // The file is still open; it was opened to allow this, and goes with its handle.
            DeleteFileA(slot.path);
        }
    }
    // As _exit(): no clean-up that could wait for a lock the interrupted thread holds.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(kExitSignalBase + signal));
    return TRUE;
}

}  // namespace

void RemoveOutputsOnEndSignal() {
    SetConsoleCtrlHandler(&RemoveOutputsAndExit, TRUE);
}

HoldEndSignals::HoldEndSignals() {
    HandlerLock().lock();
}

HoldEndSignals::~HoldEndSignals() {
    HandlerLock().unlock();
}

#else

constexpr std::array<int, 3> kEndSignals = {SIGINT, SIGTERM, SIGHUP};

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

#endif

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
