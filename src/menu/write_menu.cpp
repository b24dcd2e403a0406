#include "menu/write_menu.hpp"

#include "platform/files.hpp"

namespace {

MenuStatus write_menu(const MenuBytes& bytes, const std::string& path) {
    switch (replace_file(path, bytes.header, bytes.text)) {
    case ReplaceStatus::ok: return MenuStatus::ok;
    case ReplaceStatus::cannot_create: return MenuStatus::cannot_open;
    case ReplaceStatus::write_failed: break;
    }
    return MenuStatus::write_failed;
}

}  // namespace

std::string header_source(bool compact, Variant variant, const MenuSettings& settings) {
    if (settings.header_path.empty()) return std::string();
    if (!compact && variant == Variant::colour) return settings.header_path + "G";
    return settings.header_path;
}

MenuBytes build_menu(const Layout& layout, const std::string& header_path,
                     const MenuSource& source) {
    MenuBytes bytes;
    // A header that cannot be read adds nothing: the menu holds only its own text.
    if (!header_path.empty() && !read_whole_file(header_path, bytes.header)) bytes.header.clear();
    append_menu(bytes.text, layout, source.door, source.groups);
    return bytes;
}

MenuStatus write_boxed_menu(Variant variant, const std::string& path, const MenuSource& source) {
    return write_menu(build_menu(boxed_layout(variant, source.settings),
                                 header_source(false, variant, source.settings), source),
                      path);
}

MenuStatus write_compact_menu(Variant variant, const std::string& path, const MenuSource& source) {
    return write_menu(build_menu(compact_layout(variant, source.settings),
                                 header_source(true, variant, source.settings), source),
                      path);
}
