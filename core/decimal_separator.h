// The user's decimal separator, taken from the locale environment (LC_ALL, then LC_NUMERIC,
// then LANG), the same way for the window and the command line. On Windows, where these are
// rarely set, the user's regional settings count when none of them is.
#pragma once

#include <string_view>

namespace orvanta {

char DecimalSeparatorFromEnvironment();
// For a locale name such as "de_DE.UTF-8"; "C", "POSIX" and unknown names give '.'.
char DecimalSeparatorForLocale(std::string_view localeName);

}  // namespace orvanta
