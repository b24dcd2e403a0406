/*
 * Checks and decodes UTF-8 one character at a time. The lead byte settles the length, the bytes
 * after it are held against that lead, and the scan steps on by the length. Decoding checks
 * nothing, so it must be given a whole character that has already passed.
 */
#include "text/utf8.hpp"

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool utf8_so_far(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return false;
        if (i != 1) continue;
        // The second byte's range, narrowed to refuse the long forms and the surrogates.
        if (lead == 0xE0 && next < 0xA0) return false;
        if (lead == 0xED && next > 0x9F) return false;
        if (lead == 0xF0 && next < 0x90) return false;
        if (lead == 0xF4 && next > 0x8F) return false;
    }
    return true;
}

std::size_t utf8_error(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(static_cast<unsigned char>(text[at]));
        if (length == 0 || at + length > text.size() || !utf8_so_far(text.substr(at, length)))
            return at;
        at += length;
    }
    return std::string_view::npos;
}

char32_t utf8_decode(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // The shift leaves the lead's own bits: two bytes give 0x7F >> 2 = 0x1F, so C3 A9 starts as 3
    // and ends as 3 << 6 | 0x29 = 0xE9.
    char32_t code = bytes.size() == 1 ? lead : lead & (0x7F >> bytes.size());
    for (std::size_t i = 1; i < bytes.size(); ++i)
        code = (code << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return code;
}
