#include "apps/window/window_module.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "apps/common/run_program.h"
#include "apps/window/display_probe.h"

#ifdef _WIN32
#include <windows.h>

#include <system_error>
#else
#include <dlfcn.h>
#endif

#ifndef ORVANTA_WINDOW_MODULE
#error "ORVANTA_WINDOW_MODULE names the window module's file"
#endif

namespace orvanta {

namespace {

// Loads the module at `path` and finds its entry point; on failure `reason` says why. The
// module stays loaded until the program ends (Qt cleans up at exit, after main()).
WindowRunner LoadEntryPoint(const std::filesystem::path& path, std::string& reason) {
#ifdef _WIN32
    HMODULE module = LoadLibraryW(path.wstring().c_str());
    if (module == nullptr) {
        reason = path.string() + ": " + std::system_category().message(GetLastError());
        return nullptr;
    }
    FARPROC entry = GetProcAddress(module, kWindowEntryPoint);
    if (entry == nullptr) {
        reason = path.string() + ": no entry point " + kWindowEntryPoint + ": " +
                 std::system_category().message(GetLastError());
        return nullptr;
    }
    return reinterpret_cast<WindowRunner>(reinterpret_cast<void (*)()>(entry));
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = dlerror();
        reason = error != nullptr ? error : path.string() + ": cannot be loaded";
        return nullptr;
    }
    dlerror();
    void* entry = dlsym(module, kWindowEntryPoint);
    if (entry == nullptr) {
        const char* error = dlerror();
        reason = error != nullptr ? error : path.string() + ": no entry point " + kWindowEntryPoint;
        return nullptr;
    }
    return reinterpret_cast<WindowRunner>(entry);
#endif
}

}  // namespace

int RunWindowModule(Viewer& viewer, const std::vector<std::string>& logs, int argc, char** argv) {
    // -platform, when given, takes the place of QT_QPA_PLATFORM.
    std::string_view platform;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform") {
            platform = argv[i + 1];
        }
    }
    if (!DisplayAvailable(platform)) {
        std::string line(viewer.Profile().ProgramName());
        line.append(": ").append(kNoDisplay).push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
        return kExitFailure;
    }
    // The module lies beside the program, or in the private folder of an installed one.
    // Always a path with a directory: a bare file name would send the loader searching the
    // system's library directories.
    std::filesystem::path directory(viewer.moduleDir);
    if (directory.empty()) {
        directory = ".";
    }
    const std::filesystem::path path = directory / ORVANTA_WINDOW_MODULE;
    std::string reason;
    const WindowRunner runner = LoadEntryPoint(path, reason);
    if (runner == nullptr) {
        std::string line(viewer.Profile().ProgramName());
        line.append(": the window cannot be opened: ").append(reason).push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
        return kExitFailure;
    }
    return runner(viewer, logs, argc, argv);
}

}  // namespace orvanta
