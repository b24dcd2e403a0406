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
    const HostError error = open_regular(header_path, header);
    switch (error.fault) {
    case HostFault::none: opened = true; return MenuStatus::ok;
    case HostFault::missing:
    case HostFault::folder:
    case HostFault::not_regular: return MenuStatus::ok;
    case HostFault::refused: note = header_path + ": " + host_words(error); return MenuStatus::ok;
    default: break;
    }
    reason = header_path + ": " + host_words(error);
    return MenuStatus::header_failed;
}

// Reads the header's bytes into the sink, at the front of the menu, as open_header leaves
// them in or out. They are read straight into the sink's room, so a header of any size
// is never held whole and a small one goes to the file in the same write as the menu.
// `whole` says whether every byte read is still in the sink, none handed on yet.
MenuStatus put_header(const std::string& header_path, MenuSink& sink, std::string& reason,
                      std::string& note, bool& whole) {
    InputFile header;
    bool opened = false;
    whole = true;
    const MenuStatus opening = open_header(header_path, header, opened, note, reason);
    if (!opened) return opening;
    MenuStatus status = MenuStatus::ok;
    for (;;) {
        if (sink.buffer.size - sink.used < header_room && sink.file != nullptr) whole = false;
        make_room(sink, header_room);
        const std::size_t room = sink.buffer.size - sink.used;
        std::size_t got = 0;
        if (const HostError error = read_input(header, sink.buffer.bytes + sink.used, room, got)) {
            reason = header_path + ": " + host_words(error);
            status = MenuStatus::header_failed;
            break;
        }
        sink.used += got;
        if (got < room) break;
    }
    return status;
}

// The menu after its header, as put_header left it: the note's last words, then unless
// the header failed the text and the last bytes handed on.
MenuStatus finish_menu(MenuStatus header_status, const Layout& layout, const MenuSource& source,
                       MenuSink& sink, std::string& header_note) {
    if (!header_note.empty()) header_note += "; the menu is written without it";
    if (header_status != MenuStatus::ok) return header_status;
    append_menu(sink, layout, source.door);
    // On a failed write the reason is in the file.
    return finish_sink(sink) ? MenuStatus::ok : MenuStatus::write_failed;
}

}  // namespace

MenuStatus fill_menu(const Layout& layout, const std::string& header_path, const MenuSource& source,
                     MenuSink& sink, std::string& header_note) {
    bool whole = true;
    const MenuStatus status = put_header(header_path, sink, sink.file->reason, header_note, whole);
    return finish_menu(status, layout, source, sink, header_note);
}

MenuStatus fill_menu(const Layout& layout, const std::string& header_path, const MenuSource& source,
                     MenuSink& sink, std::string& header_note, HeldHeader& held) {
    if (!header_path.empty() && held.path == header_path) {
        put(sink, held.bytes);
        header_note = held.note;
        return finish_menu(MenuStatus::ok, layout, source, sink, header_note);
    }
    held = HeldHeader{};
    const std::size_t start = sink.used;
    bool whole = true;
    const MenuStatus status = put_header(header_path, sink, sink.file->reason, header_note, whole);
    if (status == MenuStatus::ok && whole && sink.used - start <= held_header_size)
        held = HeldHeader{header_path, std::string(sink.buffer.bytes + start, sink.used - start),
                          header_note};
    return finish_menu(status, layout, source, sink, header_note);
}

MenuStatus menu_bytes(const Layout& layout, const std::string& header_path,
                      const MenuSource& source, std::string& out, std::string& reason,
                      std::string& header_note) {
    MenuSink sink;
    bool whole = true;
    const MenuStatus status = put_header(header_path, sink, reason, header_note, whole);
    if (status != MenuStatus::ok) return status;
    append_menu(sink, layout, source.door);
    out.assign(sink.buffer.bytes, sink.used);
    return MenuStatus::ok;
}
