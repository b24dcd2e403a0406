#include "menu/write_menu.hpp"

#include <memory>

#include "platform/files.hpp"
#include "platform/replacement.hpp"

namespace {

// Bytes of the header copied at a time: a header of any size is never held whole.
constexpr std::size_t header_piece = 64 * 1024;

// Copies the header's bytes to the front of the new file. A header that is missing, or
// not a regular file (a device, a pipe), is left out, so the menu then holds only its
// own text; so is one that may not be read, which `note` then says.
MenuStatus copy_header(const std::string& header_path, PendingFile& file, std::string& note) {
    InputFile header;
    if (header_path.empty()) return MenuStatus::ok;
    switch (open_regular(header_path, header)) {
    case OpenStatus::ok: break;
    case OpenStatus::missing:
    case OpenStatus::folder:
    case OpenStatus::not_regular: return MenuStatus::ok;
    case OpenStatus::refused:
        note = header_path + ": " + system_reason() + "; the menu is written without it";
        return MenuStatus::ok;
    case OpenStatus::failed:
        file.reason = header_path + ": " + system_reason();
        return MenuStatus::header_failed;
    }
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

MenuStatus fill_menu(const Layout& layout, const std::string& header_path,
                     const MenuSource& source, PendingFile& file, std::string& header_note) {
    MenuStatus status = copy_header(header_path, file, header_note);
    if (status != MenuStatus::ok) return status;
    MenuSink sink;
    sink.file = &file;
    append_menu(sink, layout, source.door, source.groups);
    // On a failed write the reason is in `file`.
    return finish_sink(sink) ? MenuStatus::ok : MenuStatus::write_failed;
}

MenuStatus write_menu(const Layout& layout, const std::string& header_path,
                      const std::string& path, const MenuSource& source) {
    Replacement replacement;
    if (!lock_replacement({path}, replacement)) return MenuStatus::write_failed;
    if (start_file(replacement, 0, {}) != ReplaceStatus::ok) return MenuStatus::cannot_open;
    std::string note;
    MenuStatus status = fill_menu(layout, header_path, source, replacement.files[0].file, note);
    if (status != MenuStatus::ok) return status;
    if (finish_file(replacement, 0) != ReplaceStatus::ok ||
        commit_replacement(replacement) != ReplaceStatus::ok)
        return MenuStatus::write_failed;
    return MenuStatus::ok;
}
