// What the process needs before a run: signals, binary standard streams, the program's own
// place, and the end signals of a follow.
#pragma once

#include <string>

#include "sources/capture_log/capture_log_follower.h"

namespace orvanta {

// Past a file-size limit a write fails with its own message instead of the signal ending
// the program; on Windows standard input and output carry bytes unchanged.
void PrepareProcess();

// The directory that holds the running program (for conf.ini and screenshots).
std::string ProgramDirectory(const char* argv0);

#ifndef _WIN32
// SIGINT, SIGTERM and SIGHUP end the follow that `stop` stops as its normal end. A signal the
// program was started with set to be ignored stays ignored.
void EndFollowOnSignals(FollowStop& stop);
#endif

}  // namespace orvanta
