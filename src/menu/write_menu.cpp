#include "menu/write_menu.hpp"

#include "platform/files.hpp"

namespace {

// The least room a header is read into at a time, so that one held in memory is read in
// a few large reads however small the text's buffer is yet.
constexpr std::size_t header_room = std::size_t{64} * 1024;

// Opens the header whose bytes start the menu. A header that is missing, or not a
// regular file (a device, a pipe), is left out, so the menu then holds only its own
// text; so is one that may not be read, which `note` then says ("HEADER: REASON").
// `opened` says whether there are bytes to copy.
MenuStatus open_header(const std::string& header_path, InputFile& header, bool& opened,
                       std::string& note, std::string& reason) {
    opened = false;
    if (header_path.empty()) return MenuStatus::ok;
    switch (open_regular(header_path, header)) {
    case OpenStatus::ok: opened = true; return MenuStatus::ok;
    case OpenStatus::missing:
    case OpenStatus::folder:
    case OpenStatus::not_regular: return MenuStatus::ok;
    case OpenStatus::refused: note = header_path + ": " + system_reason(); return MenuStatus::ok;
    case OpenStatus::failed: break;
    }
    reason = header_path + ": " + system_reason();
    return MenuStatus::header_failed;
}

// Reads the header's bytes into the sink, at the front of the menu, as open_header leaves
// them in or out. They are read straight into the sink's room, so a header of any size
// is never held whole and a small one goes to the file in the same write as the menu.
MenuStatus put_header(const std::string& header_path, MenuSink& sink, std::string& reason,
                      std::string& note) {
    InputFile header;
    bool opened = false;
    const MenuStatus opening = open_header(header_path, header, opened, note, reason);
    if (!opened) return opening;
    MenuStatus status = MenuStatus::ok;
    for (;;) {
        make_room(sink, header_room);
        const std::size_t room = sink.capacity - sink.used;
        std::size_t got = 0;
        if (read_input(header, sink.buffer.get() + sink.used, room, got) != ReadStatus::ok) {
            reason = header_path + ": " + system_reason();
            status = MenuStatus::header_failed;
            break;
        }
        sink.used += got;
        if (got < room) break;
    }
    close_input(header);
    return status;
}

}  // namespace

MenuStatus fill_menu(const Layout& layout, const std::string& header_path, const MenuSource& source,
                     MenuSink& sink, std::string& header_note) {
    MenuStatus status = put_header(header_path, sink, sink.file->reason, header_note);
    if (!header_note.empty()) header_note += "; the menu is written without it";
    if (status != MenuStatus::ok) return status;
    append_menu(sink, layout, source.door);
    // On a failed write the reason is in the file.
    return finish_sink(sink) ? MenuStatus::ok : MenuStatus::write_failed;
}

MenuStatus menu_bytes(const Layout& layout, const std::string& header_path,
                      const MenuSource& source, std::string& out, std::string& reason,
                      std::string& header_note) {
    MenuSink sink;
    const MenuStatus status = put_header(header_path, sink, reason, header_note);
    if (status != MenuStatus::ok) return status;
    append_menu(sink, layout, source.door);
    out.assign(sink.buffer.get(), sink.used);
    return MenuStatus::ok;
}
