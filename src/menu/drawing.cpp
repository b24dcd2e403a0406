/*
 * Builds the strings that layouts are made of and turns their bare line feeds into the CR LF of a
 * menu file.
 */
#include "menu/drawing.hpp"

#include <cstring>

void append_text(std::string& out, std::string_view text) {
    for (;;) {
        const void* found = std::memchr(text.data(), '\n', text.size());
        if (found == nullptr) break;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        out.append(text.data(), at);
        // A carriage return before the line feed has been copied already, so text in CR LF form
        // would gain a second one.
        out.append("\r\n");
        text.remove_prefix(at + 1);
    }
    out.append(text);
}

std::string repeated(std::string_view text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) out.append(text);
    return out;
}

std::string colour_code(const MenuSettings& settings, int slot) {
    return "@X" + colour(settings, slot);
}
