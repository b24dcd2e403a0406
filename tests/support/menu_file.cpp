/*
 * Takes the lock, starts the new file, fills it through a buffered sink and commits, in that
 * order, stopping at the first step that fails.
 */
#include "menu_file.hpp"

#include <memory>
#include <sstream>

#include "replace/replacement.hpp"

MenuStatus write_menu(const Layout& layout, const std::string& header_path, const std::string& path,
                      const MenuSource& source) {
    Replacement replacement;
    ReplaceFailure failure;
    std::ostringstream notes;  // a folder not flushed: the menu is in place all the same
    if (!lock_replacement(replacement, {path}, "qdx", notes, failure))
        return MenuStatus::write_failed;
    // A file that cannot be started is told apart from a failed lock, which counts as
    // write_failed.
    if (start_file(replacement, 0, {}) != ReplaceStatus::ok) return MenuStatus::cannot_open;
    std::string note;
    MenuSink sink = run_sink(take_block(run_buffer_size, run_buffer_size));
    sink.file = &replaced_file(replacement, 0);
    MenuStatus status = fill_menu(layout, header_path, source, sink, note);
    // Returning here skips the commit, so a partly filled menu is not put at `path`.
    if (status != MenuStatus::ok) return status;
    if (finish_file(replacement, 0) != ReplaceStatus::ok ||
        commit_replacement(replacement, failure) != ReplaceStatus::ok)
        return MenuStatus::write_failed;
    return MenuStatus::ok;
}
