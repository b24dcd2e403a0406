// The converter from ANSI art on arbitrary bytes (the first byte's low bit is --ice, the
// next one --no-pause): what it keeps shows through the host's codes cell for cell as a
// terminal draws the art, the plain header holds the characters a person reads there and
// no host code but its closing pause, and a refusal names a place inside the art.
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ConvertOptions options;
    options.ice = (data[0] & 1) != 0;
    options.pause = (data[0] & 2) == 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Converted converted = convert_art(file, options);
    if (converted.refused) {
        if (converted.reason.empty() || converted.offset >= file.size() || converted.line == 0)
            std::abort();
        return 0;
    }
    const Screen drawn = art_screen(file);
    const Screen shown = menu_screen(converted.colour);
    const Screen plain = menu_screen(converted.plain);
    if (!drawn.complete || !shown.complete || !plain.complete) std::abort();
    if (!screen_difference(drawn, shown).empty()) std::abort();
    if (!character_difference(drawn, plain, converted.ice).empty()) std::abort();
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
