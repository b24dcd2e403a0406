// qdxtool show on arbitrary menu bytes (the first byte's bits choose colour and iCE):
// the text is UTF-8, the plain showing sets no colour, a pausing showing stops once at
// every "@MORE" and, where no "@CLS" clears a screen, shows what the whole showing shows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "menu/host_codes.hpp"
#include "text_checks.hpp"
#include "tools/commands/show.hpp"

namespace {

// False when an ANSI sequence that sets colours ("ESC [ ... m") is in `text`.
bool sets_no_colour(std::string_view text) {
    for (std::size_t at = text.find("\x1B["); at != std::string_view::npos;
         at = text.find("\x1B[", at + 1)) {
        std::size_t end = at + 2;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
               static_cast<unsigned char>(text[end]) <= 0x3F)
            ++end;
        if (end < text.size() && text[end] == 'm') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view menu(reinterpret_cast<const char*>(data) + 1, size - 1);
    ShowOptions options;
    options.colour = (data[0] & 1) != 0;
    options.ice = (data[0] & 2) != 0;

    std::size_t mores = 0, clears = 0;
    for (std::size_t at = 0; at < menu.size();) {
        const HostCode code = read_host_code(menu, at);
        if (code.length == 0 || at + code.length > menu.size()) std::abort();
        mores += code.kind == HostCodeKind::more;
        clears += code.kind == HostCodeKind::clear;
        at += code.length;
    }

    const std::string whole = show_menu(menu, options);
    if (!is_utf8(whole)) std::abort();
    if (!options.colour && !sets_no_colour(whole)) std::abort();

    options.pause = true;
    ShowPosition position;
    std::string paused;
    std::size_t stops = 0;
    for (;;) {
        const std::size_t before = position.at;
        const ShowStop stop = show_until_pause(menu, position, options, paused);
        if (stop == ShowStop::end) break;
        if (position.at <= before || ++stops > mores) std::abort();
        paused += more_marker;
    }
    if (stops != mores || position.at != menu.size()) std::abort();
    if (!is_utf8(paused)) std::abort();
    if (clears == 0 && paused != whole) std::abort();
    return 0;
}
