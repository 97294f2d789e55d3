// What a signal that ends a headless run does to the outputs not yet finished: SIGINT, SIGTERM
// and SIGHUP remove every temporary file registered here (the half-written export, report or
// frame log; an older file of the target's name is never touched) and end the program with
// exit status 128 + the signal number.
//
// The handler only calls unlink() and _exit() on paths kept in a fixed table of C strings, so
// it is async-signal-safe. AtomicFile registers its temporary file for its whole life.
//
// On Windows the same is done for the console's Ctrl+C and Ctrl+Break and for closing the
// console window, logging off and shutting down (exit status 128 + SIGINT for Ctrl+C,
// 128 + SIGTERM for the others). The system runs the handler in a thread of its own, so
// HoldEndSignals takes a lock that the handler takes too.
#pragma once

#include <signal.h>

namespace orvanta {

inline constexpr int kExitSignalBase = 128;

// Installs the handler for SIGINT, SIGTERM and SIGHUP. A signal the program was started with
// set to be ignored (nohup, a background job of a shell script) stays ignored. Until this
// is called, a signal ends the program as the system does by default.
void RemoveOutputsOnEndSignal();

// Blocks the three signals in the calling thread for its lifetime, so that the creation and
// removal of a file and its (un)registration happen as one step for the handler.
class HoldEndSignals {
  public:
    HoldEndSignals();
    ~HoldEndSignals();
    HoldEndSignals(const HoldEndSignals&) = delete;
    HoldEndSignals& operator=(const HoldEndSignals&) = delete;

#ifndef _WIN32
  private:
    sigset_t saved_;  // the thread's signal mask before
#endif
};

// The table of temporary files the handler removes. Register copies `path` and gives its slot,
// or -1 when the table is full or the path too long (the file is then not removed on a
// signal). Call both while holding HoldEndSignals.
int RegisterTemporaryFile(const char* path) noexcept;
void UnregisterTemporaryFile(int slot) noexcept;

}  // namespace orvanta
