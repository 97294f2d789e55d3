/*
 * Works out where a program finds its module folder, its configuration and the user's pictures
 * folder, reading the environment through an EnvironmentReader that the caller supplies or that
 * wraps getenv. Every place defaults to the program's folder. Only when that folder is named bin
 * and a sibling share folder exists are the installed places used: configuration under the XDG
 * configuration home and pictures from the user's user-dirs file.
 */
#include "outputs/settings/program_places.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// An absolute path from the environment, else none (the XDG rules ignore relative ones).
std::optional<std::string> AbsoluteFrom(const EnvironmentReader& env, const char* name) {
    std::optional<std::string> value = env(name);
    if (!value || value->empty() || !fs::path(*value).is_absolute()) {
        return std::nullopt;
    }
    return value;
}

std::string Home(const EnvironmentReader& env) {
    // An unset HOME gives an empty string, so the paths built from it become relative ones such as
    // ".config".
    return env("HOME").value_or("");
}

std::string ConfigHome(const EnvironmentReader& env) {
    if (const auto config = AbsoluteFrom(env, "XDG_CONFIG_HOME")) {
        return *config;
    }
    return (fs::path(Home(env)) / ".config").string();
}

}  // namespace

std::string UserPicturesDir(const EnvironmentReader& env) {
    const std::string home = Home(env);
    // A missing or unreadable file leaves the stream failed, so the loop never runs and the
    // default below is returned.
    std::ifstream dirs(fs::path(ConfigHome(env)) / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        // XDG_PICTURES_DIR="$HOME/Pictures"
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
        if (!line.starts_with(kKey)) {
            continue;
        }
        std::string value = line.substr(kKey.size());
        // One pair of surrounding quotes is stripped and only a literal "$HOME" prefix is
        // expanded; a value that is still relative, such as "Pictures" or "$OTHER/x", is skipped
        // and later lines are tried.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.starts_with("$HOME")) {
            value = home + value.substr(5);
        }
        if (!value.empty() && fs::path(value).is_absolute()) {
            return value;
        }
    }
    return (fs::path(home) / "Pictures").string();
}

ProgramPlaces FindProgramPlaces(const std::string& programDir, const EnvironmentReader& env) {
    ProgramPlaces places;
    places.programDir = programDir;
    places.moduleDir = programDir;
    places.configDir = programDir;
    places.picturesDir = programDir;
    const fs::path bin = fs::path(programDir).lexically_normal();
    // A trailing separator, as in "/usr/bin/", leaves an empty filename, so the name comes from
    // the parent path instead: both forms give "bin".
    const fs::path name = bin.has_filename() ? bin.filename() : bin.parent_path().filename();
    std::error_code ec;
    // The error code stops a failed check from throwing; the failure counts as not installed.
    if (name != "bin" || !fs::is_directory(bin / kShareDirFromBin, ec)) {
        return places;
    }
    places.installed = true;
    places.moduleDir = (bin / kPrivateDirFromBin).lexically_normal().string();
    places.configDir = (fs::path(ConfigHome(env)) / "orvanta1").string();
    places.picturesDir = UserPicturesDir(env);
    return places;
}

ProgramPlaces FindProgramPlaces(const std::string& programDir) {
    return FindProgramPlaces(programDir, [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    });
}

}  // namespace orvanta
