/*
 * Rewrites outside text one character at a time. Printable ASCII and valid UTF-8 sequences that
 * are not controls are copied, and every other byte becomes an escape from AppendEscape. Each
 * piece is built whole before the length check, so the cut always falls between pieces.
 */
#include "core/shown_text.h"

namespace orvanta {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n':
            out.append("\\n");
            return;
        case '\r':
            out.append("\\r");
            return;
        case '\t':
            out.append("\\t");
            return;
        case 0x1B:
            out.append("\\e");
            return;
        default:
            out.append("\\x");
            // The escape is two uppercase hex digits taken from the high and low nibble, so 0x07
            // gives \x07.
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
    }
}

// The length of the valid UTF-8 sequence at the start of `text` (a printable character),
// or 0 when it is not one.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned int low = 0x80, high = 0xBF;  // the range of the second byte
    // The leads C0 and C1 could only start overlong two-byte forms, so they are rejected.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        // U+0080 to U+009F are control characters.
        if (lead == 0xC2) {
            low = 0xA0;
        }
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // These bounds reject overlong forms (E0, F0), UTF-16 surrogates (ED) and code points
        // above U+10FFFF (F4).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A truncated or broken sequence gives 0. Its lead byte alone is then escaped, and the next
    // byte is examined afresh.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string ShownText(std::string_view text, std::size_t limit) {
    std::string out;
    std::string piece;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        piece.clear();
        std::size_t used = 1;
        if (byte >= 0x20 && byte < 0x7F) {
            piece.push_back(text[i]);
        } else if (const std::size_t length = byte >= 0x80 ? Utf8Length(text.substr(i)) : 0;
                   length > 0) {
            piece.assign(text.substr(i, length));
            used = length;
        } else {
            AppendEscape(piece, byte);
        }
        // With limit 5, "abcd\n" keeps "abcd", but the 2-byte \n would bring it to 6, so the
        // result is "abcd...". The dots can take the result 3 bytes past the limit.
        if (out.size() + piece.size() > limit) {
            out.append("...");
            return out;
        }
        out.append(piece);
        i += used;
    }
    return out;
}

}  // namespace orvanta
