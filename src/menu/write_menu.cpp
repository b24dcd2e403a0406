#include "menu/write_menu.hpp"

#include <memory>

#include "platform/files.hpp"

namespace {

// Bytes of the header copied at a time: a header of any size is never held whole.
constexpr std::size_t header_piece = 64 * 1024;

// Copies the header's bytes to the front of the new file. A header that cannot be
// opened or read, or is not a regular file (a device, a pipe), is left out, so the menu
// then holds only its own text. False when writing the new file failed.
bool copy_header(const std::string& header_path, PendingFile& file) {
    InputFile header;
    if (header_path.empty() || !open_regular_input(header_path, header)) return true;
    bool ok = true;
    auto piece = std::make_unique_for_overwrite<char[]>(header_piece);
    bool copied = false;
    for (;;) {
        std::size_t got = 0;
        if (read_input(header, piece.get(), header_piece, got) != ReadStatus::ok) {
            if (copied) ok = rewind_pending(file);
            break;
        }
        if (got > 0 && !write_pending(file, std::string_view(piece.get(), got))) {
            ok = false;
            break;
        }
        copied = copied || got > 0;
        if (got < header_piece) break;
    }
    close_input(header);
    return ok;
}

}  // namespace

std::string header_source(bool compact, Variant variant, const MenuSettings& settings) {
    if (settings.header_path.empty()) return std::string();
    if (!compact && variant == Variant::colour) return settings.header_path + "G";
    return settings.header_path;
}

MenuStatus prepare_menu(const Layout& layout, const std::string& header_path,
                        const std::string& path, const MenuSource& source, PendingFile& file) {
    if (begin_replace(path, file) != ReplaceStatus::ok) return MenuStatus::cannot_open;
    MenuSink sink;
    sink.file = &file;
    if (copy_header(header_path, file)) append_menu(sink, layout, source.door, source.groups);
    else sink.failed = true;
    if (!finish_sink(sink)) {
        abandon_replace(file);  // the reason stays in `file`
        return MenuStatus::write_failed;
    }
    return finish_pending(file) == ReplaceStatus::ok ? MenuStatus::ok : MenuStatus::write_failed;
}

MenuStatus write_menu(const Layout& layout, const std::string& header_path,
                      const std::string& path, const MenuSource& source) {
    PendingFile file;
    MenuStatus status = prepare_menu(layout, header_path, path, source, file);
    if (status != MenuStatus::ok) return status;
    if (put_in_place(file) != ReplaceStatus::ok) return MenuStatus::write_failed;
    flush_folder(file);
    return MenuStatus::ok;
}

Layout menu_layout(bool compact, Variant variant, const MenuSettings& settings) {
    return compact ? compact_layout(variant, settings) : boxed_layout(variant, settings);
}

MenuStatus write_boxed_menu(Variant variant, const std::string& path, const MenuSource& source) {
    return write_menu(boxed_layout(variant, source.settings),
                      header_source(false, variant, source.settings), path, source);
}

MenuStatus write_compact_menu(Variant variant, const std::string& path, const MenuSource& source) {
    return write_menu(compact_layout(variant, source.settings),
                      header_source(true, variant, source.settings), path, source);
}
