// What every text qdxtool writes for a person or a program must hold, whatever it read.
#pragma once

#include <cstddef>
#include <string_view>

// True when `text` is well-formed UTF-8: no stray continuation byte, no overlong or
// surrogate form, nothing past U+10FFFF.
inline bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || at + length > text.size()) return false;
        unsigned code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

// The characters of well-formed UTF-8 `text`.
inline std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// True when every "<" in an HTML page starts a tag or a declaration and every "&" a
// character reference, so that nothing read was taken as markup.
inline bool markup_is_escaped(std::string_view page) {
    for (std::size_t at = 0; at < page.size(); ++at) {
        if (page[at] == '<') {
            if (at + 1 == page.size()) return false;
            const char next = page[at + 1];
            if (!(next == '/' || next == '!' || (next >= 'a' && next <= 'z'))) return false;
        } else if (page[at] == '&') {
            const std::string_view rest = page.substr(at);
            bool known = false;
            for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;"})
                known = known || rest.substr(0, entity.size()) == entity;
            if (!known) return false;
        }
    }
    return true;
}

// How many times `needle` occurs in `text`.
inline std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}
