// Where a program finds its own files and the user's. Run from its build folder or a folder
// the user unpacked, everything lies beside the program. Installed (its folder is
// <prefix>/bin and <prefix>/share/orvanta1 exists), the window module and the image converter
// lie in <prefix>/libexec/orvanta1, conf.ini is read from the user's configuration folder and
// screenshots go to the user's pictures folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// The private folder and the shared folder of an installed program, from its bin folder.
inline constexpr std::string_view kPrivateDirFromBin = "../libexec/orvanta1";
inline constexpr std::string_view kShareDirFromBin = "../share/orvanta1";

struct ProgramPlaces {
    std::string programDir;  // the running program's folder
    bool installed = false;
    std::string moduleDir;    // the window module and the image converter
    std::string configDir;    // the folder of conf.ini
    std::string picturesDir;  // the screenshots' folder unless IMAGE_PATH says otherwise
};

// Reads an environment variable; none when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

ProgramPlaces FindProgramPlaces(const std::string& programDir, const EnvironmentReader& env);
// The same with the process's environment.
ProgramPlaces FindProgramPlaces(const std::string& programDir);

// The user's pictures folder: XDG_PICTURES_DIR of the user-dirs.dirs file in the
// configuration home ("$HOME/..." expanded), else $HOME/Pictures.
std::string UserPicturesDir(const EnvironmentReader& env);

}  // namespace orvanta
