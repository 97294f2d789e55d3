// Text from outside the program (a server's answer, a value stored in a file) as it may be
// printed on a terminal or shown in the window: on one line, with no control character that
// could move the cursor, clear the screen or forge a line of the program's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta {

inline constexpr std::size_t kShownTextLimit = 200;

// `text` with every control character (C0, DEL, and the C1 range whether as a byte or in
// UTF-8) and every byte that is not part of valid UTF-8 written as an escape: \n, \r, \t,
// \e, else \xHH. Cut after `limit` bytes of its own (never inside an escape or a character),
// with "..." in place of the rest.
std::string ShownText(std::string_view text, std::size_t limit = kShownTextLimit);

}  // namespace orvanta
