#include "apps/common/process_setup.h"

#include <signal.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace orvanta {

namespace fs = std::filesystem;

void PrepareProcess() {
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails with its own message (and the partial output
    // is removed) instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
    // Capture logs, exports and reports go through standard input and output byte for byte,
    // as elsewhere: no line ends turned into CR LF, no stop at a Ctrl+Z byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

std::string ProgramDirectory(const char* argv0) {
    std::error_code ec;
#ifdef _WIN32
    fs::path self;
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            break;
        }
        if (length < name.size()) {
            name.resize(length);
            self = fs::path(name);
            break;
        }
        name.resize(name.size() * 2);
    }
#else
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
#endif
    if (ec || self.empty()) {
        self = fs::absolute(argv0 != nullptr ? argv0 : "", ec);
    }
    return self.parent_path().string();
}

#ifndef _WIN32
namespace {

// The follow that SIGINT, SIGTERM and SIGHUP end.
FollowStop* followStop = nullptr;

extern "C" void RequestFollowStop(int) {
    if (followStop != nullptr) {
        followStop->Request();
    }
}

}  // namespace

void EndFollowOnSignals(FollowStop& stop) {
    followStop = &stop;
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = RequestFollowStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}
#endif

}  // namespace orvanta
