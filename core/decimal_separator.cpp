/*
 * Finds the character a locale writes between the whole and fractional parts of a number. On
 * systems with newlocale, the C library's own locale data for the name is asked first, and a name
 * it doesn't know falls back to the built-in language lists. DecimalSeparatorFromEnvironment reads
 * LC_ALL, LC_NUMERIC and LANG in that order and hands the first non-empty one to
 * DecimalSeparatorForLocale, and every path that settles nothing gives '.'.
 */
#include "core/decimal_separator.h"

#include <array>
#include <clocale>
#include <cstdlib>
#include <string>

#if defined(__unix__) || defined(__APPLE__)
#include <langinfo.h>
#include <locale.h>
#define ORVANTA_HAVE_NEWLOCALE 1
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace orvanta {

namespace {

// Languages whose numbers use a decimal comma, for locales that are named but not generated
// on this machine.
constexpr std::array<std::string_view, 44> kCommaLanguages = {
    "af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et", "eu", "fi", "fo",
    "fr", "gl", "hr", "hu", "hy", "id", "is", "it", "ka", "kk", "ky", "lb", "lt", "lv", "mk",
    "mn", "nb", "nl", "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sq", "sr", "sv"};
constexpr std::array<std::string_view, 5> kMoreCommaLanguages = {"tr", "uk", "uz", "vi", "fy"};
// Countries where those languages use a decimal point.
constexpr std::array<std::string_view, 3> kPointExceptions = {"de_CH", "it_CH", "de_LI"};

}  // namespace

char DecimalSeparatorForLocale(std::string_view name) {
    // A name such as "C.UTF-8" counts as the C locale too, so it gives '.' without a lookup.
    if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.")) {
        return '.';
    }
#ifdef ORVANTA_HAVE_NEWLOCALE
    // newlocale needs a NUL-terminated string, which a string_view does not promise.
    const std::string owned(name);
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, owned.c_str(), static_cast<locale_t>(nullptr))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, loc);
        // Only a radix of exactly one byte is taken; an empty or multibyte radix gives '.'.
        const char separator =
            (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') ? radix[0] : '.';
        // The character is copied out first, because the string from nl_langinfo_l need not
        // outlive the locale.
        freelocale(loc);
        return separator;
    }
#endif
    // The exceptions come before the language lists, so "de_CH.UTF-8" gives '.' although "de" is a
    // comma language.
    for (std::string_view exception : kPointExceptions) {
        if (name.starts_with(exception)) {
            return '.';
        }
    }
    // The language is the part before the first '_', '.' or '@': "pt_BR.UTF-8" gives "pt" and
    // "sr@latin" gives "sr"; with none of these the whole name is used.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    for (std::string_view comma : kCommaLanguages) {
        if (language == comma) {
            return ',';
        }
    }
    for (std::string_view comma : kMoreCommaLanguages) {
        if (language == comma) {
            return ',';
        }
    }
    return '.';
}

char DecimalSeparatorFromEnvironment() {
    // The first set, non-empty variable decides, even if its name is unknown and gives '.'; an
    // empty value counts as unset.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return DecimalSeparatorForLocale(value);
        }
    }
#ifdef _WIN32
    wchar_t decimal[8] = {};
    // The count includes the terminator, so 2 means exactly one character, and only ',' or '.' is
    // taken.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8) == 2 &&
        (decimal[0] == L',' || decimal[0] == L'.')) {
        return static_cast<char>(decimal[0]);
    }
#endif
    return '.';
}

}  // namespace orvanta
