#include "menu/write_menu.hpp"

#include <memory>
#include <sstream>

#include "platform/files.hpp"
#include "platform/replacement.hpp"

namespace {

// Bytes of the header copied at a time: a header of any size is never held whole.
constexpr std::size_t header_piece = 64 * 1024;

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

// Copies the header's bytes to the front of the new file, as open_header leaves them in
// or out.
MenuStatus copy_header(const std::string& header_path, PendingFile& file, std::string& note) {
    InputFile header;
    bool opened = false;
    MenuStatus opening = open_header(header_path, header, opened, note, file.reason);
    if (!note.empty()) note += "; the menu is written without it";
    if (!opened) return opening;
    MenuStatus status = MenuStatus::ok;
    auto piece = std::make_unique_for_overwrite<char[]>(header_piece);
    for (;;) {
        std::size_t got = 0;
        if (read_input(header, piece.get(), header_piece, got) != ReadStatus::ok) {
            file.reason = header_path + ": " + system_reason();
            status = MenuStatus::header_failed;
            break;
        }
        if (got > 0 && !write_pending(file, std::string_view(piece.get(), got))) {
            status = MenuStatus::write_failed;
            break;
        }
        if (got < header_piece) break;
    }
    close_input(header);
    return status;
}

}  // namespace

MenuStatus fill_menu(const Layout& layout, const std::string& header_path, const MenuSource& source,
                     PendingFile& file, std::string& header_note) {
    MenuStatus status = copy_header(header_path, file, header_note);
    if (status != MenuStatus::ok) return status;
    MenuSink sink;
    sink.file = &file;
    append_menu(sink, layout, source.door, source.groups);
    // On a failed write the reason is in `file`.
    return finish_sink(sink) ? MenuStatus::ok : MenuStatus::write_failed;
}

MenuStatus menu_bytes(const Layout& layout, const std::string& header_path,
                      const MenuSource& source, std::string& out, std::string& reason,
                      std::string& header_note) {
    InputFile header;
    bool opened = false;
    const MenuStatus opening = open_header(header_path, header, opened, header_note, reason);
    if (opening != MenuStatus::ok) return opening;
    out.clear();
    if (opened) {
        for (;;) {
            const std::size_t had = out.size();
            if (read_input(header, header_piece, out) != ReadStatus::ok) {
                reason = header_path + ": " + system_reason();
                close_input(header);
                return MenuStatus::header_failed;
            }
            if (out.size() - had < header_piece) break;
        }
        close_input(header);
    }
    out += menu_text(layout, source.door, source.groups);
    return MenuStatus::ok;
}

MenuStatus write_menu(const Layout& layout, const std::string& header_path, const std::string& path,
                      const MenuSource& source) {
    Replacement replacement;
    ReplaceFailure failure;
    std::ostringstream notes;  // a folder not flushed: the menu is in place all the same
    if (!lock_replacement(replacement, {path}, "qdx", notes, failure))
        return MenuStatus::write_failed;
    if (start_file(replacement, 0, {}) != ReplaceStatus::ok) return MenuStatus::cannot_open;
    std::string note;
    MenuStatus status = fill_menu(layout, header_path, source, replaced_file(replacement, 0), note);
    if (status != MenuStatus::ok) return status;
    if (finish_file(replacement, 0) != ReplaceStatus::ok ||
        commit_replacement(replacement, failure) != ReplaceStatus::ok)
        return MenuStatus::write_failed;
    return MenuStatus::ok;
}
