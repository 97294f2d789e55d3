// The checks of option values that name files.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// An empty value: "option 'NAME' needs a path"; otherwise empty.
std::string PathProblem(std::string_view name, std::string_view value);
// As PathProblem, and "-" (standard input or output) is refused: "NAME needs a file path".
std::string FilePathProblem(std::string_view name, std::string_view value);

}  // namespace orvanta
