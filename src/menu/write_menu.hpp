// The menu writer: a header's bytes, then the menu text, into a file replaced whole.
#pragma once

#include <string>

#include "door/door_data.hpp"
#include "menu/frame.hpp"
#include "menu/layout.hpp"
#include "menu/menu_sink.hpp"
#include "replace/pending_file.hpp"
#include "settings/menu_settings.hpp"

enum class MenuStatus {
    ok,
    cannot_open,    // the menu file could not be made at its path
    write_failed,   // writing, flushing or putting the new file in place failed; the old one stands
    header_failed,  // the header is there but reading it failed; the old menu stands
};

// The board's data as every writer reads it.
struct MenuSource {
    const MenuSettings& settings;
    const DoorData& door;
};

// Writes the header's bytes, then the menu text, through `sink` into the new menu file
// it writes to, already made, and hands on the last bytes. A header that is missing or
// not a regular file is left out; one that may not be read is left out too, and
// `header_note` then says why. On failure the file's `reason` says why (for
// header_failed, naming the header).
MenuStatus fill_menu(const Layout& layout, const std::string& header_path, const MenuSource& source,
                     MenuSink& sink, std::string& header_note);

// A header as one menu found it, held for the next menu of the run that starts with the
// same one (the compact layout's two menus share theirs), so that it is read once: its
// bytes when it had at most held_header_size of them, or that it was left out and why.
struct HeldHeader {
    std::string path;  // the header held; empty when none is
    std::string bytes;
    std::string note;  // why it was left out, as fill_menu says it first
};

// The most bytes of a header held for a second menu; a longer one is read again.
constexpr std::size_t held_header_size = std::size_t{64} * 1024;

// The same, taking the header from `held` when it holds `header_path`, and otherwise
// reading it and holding it there.
MenuStatus fill_menu(const Layout& layout, const std::string& header_path, const MenuSource& source,
                     MenuSink& sink, std::string& header_note, HeldHeader& held);

// The bytes that fill_menu would write, in memory: the header's, then the menu text.
// The header is left out as there; a note then says "HEADER: REASON". For header_failed,
// `reason` says why, naming the header.
MenuStatus menu_bytes(const Layout& layout, const std::string& header_path,
                      const MenuSource& source, std::string& out, std::string& reason,
                      std::string& header_note);
