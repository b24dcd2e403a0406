#include "menu/write_menu.hpp"

#include "platform/files.hpp"

namespace {

// The header's bytes; none when no header is configured or it cannot be read, so the
// menu then holds only its own text.
std::string header_bytes(const std::string& header_path) {
    std::string header;
    if (!header_path.empty() && !read_whole_file(header_path, header)) header.clear();
    return header;
}

}  // namespace

std::string header_source(bool compact, Variant variant, const MenuSettings& settings) {
    if (settings.header_path.empty()) return std::string();
    if (!compact && variant == Variant::colour) return settings.header_path + "G";
    return settings.header_path;
}

MenuStatus write_menu(const Layout& layout, const std::string& header_path,
                      const std::string& path, const MenuSource& source) {
    const std::string header = header_bytes(header_path);
    PendingFile file;
    if (begin_replace(path, file) != ReplaceStatus::ok) return MenuStatus::cannot_open;
    MenuSink sink;
    sink.file = &file;
    if (write_pending(file, header)) append_menu(sink, layout, source.door, source.groups);
    else sink.failed = true;
    if (!finish_sink(sink)) {
        abandon_replace(file);
        return MenuStatus::write_failed;
    }
    return commit_replace(file) == ReplaceStatus::ok ? MenuStatus::ok : MenuStatus::write_failed;
}

MenuStatus write_boxed_menu(Variant variant, const std::string& path, const MenuSource& source) {
    return write_menu(boxed_layout(variant, source.settings),
                      header_source(false, variant, source.settings), path, source);
}

MenuStatus write_compact_menu(Variant variant, const std::string& path, const MenuSource& source) {
    return write_menu(compact_layout(variant, source.settings),
                      header_source(true, variant, source.settings), path, source);
}
