// Setting and removing environment variables in a test, on POSIX systems and on Windows.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace orvanta::testing {

// Sets `name` to `value`, or removes it when there is no value.
inline void SetEnvironment(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

}  // namespace orvanta::testing
