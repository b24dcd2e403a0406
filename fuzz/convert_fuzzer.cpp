// The converter from ANSI art on arbitrary bytes (the first byte's low bit is --ice, the
// next one --no-pause, the third --utf8 on the bytes as they are): what it keeps shows through the
// host's codes cell for cell as a terminal draws the art, the plain header holds the characters a
// person reads there and no host code but its closing pause, and a refusal names a place inside the
// art. The same art saved as UTF-8 and read with --utf8 makes the same headers, or the same
// refusal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "menu/cp437.hpp"
#include "menu/host_codes.hpp"
#include "tests/support/ansi_screen.hpp"
#include "tools/commands/convert.hpp"

namespace {

constexpr std::string_view pause = "@MORE";

bool line_ends_are_crlf(std::string_view header) {
    for (std::size_t at = header.find('\n'); at != std::string_view::npos;
         at = header.find('\n', at + 1))
        if (at == 0 || header[at - 1] != '\r') return false;
    return true;
}

// The art as an editor saving UTF-8 writes it: each byte from 0x80 as its character.
// Empty when the file may end in a SAUCE record or text after a Ctrl-Z, whose bytes and
// places stay as they are.
std::string as_utf8(std::string_view art) {
    std::string text;
    if (art.find("SAUCE") != std::string_view::npos || art.find('\x1A') != std::string_view::npos)
        return text;
    for (char c : art) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) text += c;
        else text += cp437_glyph(byte);
    }
    return text;
}

// Read as UTF-8, the art's other form makes what the bytes made.
void check_utf8_form(std::string_view file, const ConvertOptions& options,
                     const Converted& converted) {
    const std::string text = as_utf8(file);
    if (text.empty()) return;
    ConvertOptions utf8 = options;
    utf8.utf8 = true;
    const Converted again = convert_art(text, utf8);
    if (again.refused != converted.refused) std::abort();
    if (converted.refused) {
        if (again.reason != converted.reason || again.line != converted.line) std::abort();
        return;
    }
    if (again.plain != converted.plain || again.colour != converted.colour) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ConvertOptions options;
    options.ice = (data[0] & 1) != 0;
    options.pause = (data[0] & 2) == 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    options.utf8 = (data[0] & 4) != 0;
    const Converted converted = convert_art(file, options);
    if (converted.refused) {
        // A UTF-8 character cut short by the end of the file is refused at the end.
        const std::size_t last = options.utf8 ? file.size() : file.size() - 1;
        if (converted.reason.empty() || converted.offset > last || converted.line == 0)
            std::abort();
    }
    if (options.utf8) {
        // Bytes read as UTF-8: nothing to draw them against but their line ends.
        if (!converted.refused &&
            (!line_ends_are_crlf(converted.plain) || !line_ends_are_crlf(converted.colour)))
            std::abort();
        return 0;
    }
    check_utf8_form(file, options, converted);
    if (converted.refused) return 0;
    // The headers show the art's picture on terminals that wait to wrap a full row and on
    // those that wrap it at once.
    const Terminal drawn = art_screen(file);
    if (!drawn.complete) std::abort();
    for (const Wrap wrap : {Wrap::waiting, Wrap::at_once}) {
        const Terminal shown = menu_screen(converted.colour, wrap);
        const Terminal plain = menu_screen(converted.plain, wrap);
        if (!shown.complete || !plain.complete) std::abort();
        if (!screen_difference(drawn, shown).empty()) std::abort();
        if (!character_difference(drawn, plain, converted.ice).empty()) std::abort();
    }
    if (!line_ends_are_crlf(converted.plain) || !line_ends_are_crlf(converted.colour)) std::abort();
    std::string_view text = converted.plain;
    if (options.pause != (text.ends_with(pause) && converted.colour.ends_with(pause))) std::abort();
    if (options.pause) text.remove_suffix(pause.size());
    for (std::size_t at = 0; at < text.size();) {
        HostCode code = read_host_code(text, at);
        if (code.kind != HostCodeKind::character && code.kind != HostCodeKind::line_end)
            std::abort();
        at += code.length;
    }
    return 0;
}
