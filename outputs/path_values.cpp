/*
 * Checks option values that name paths and returns an error message, or an empty string when the
 * value is fine; FilePathProblem runs PathProblem first.
 */
#include "outputs/path_values.h"

namespace orvanta {

std::string PathProblem(std::string_view name, std::string_view value) {
    if (value.empty()) {
        return "option '" + std::string(name) + "' needs a path";
    }
    return {};
}

std::string FilePathProblem(std::string_view name, std::string_view value) {
    if (std::string problem = PathProblem(name, value); !problem.empty()) {
        return problem;
    }
    if (value == "-") {
        return std::string(name) + " needs a file path";
    }
    return {};
}

}  // namespace orvanta
