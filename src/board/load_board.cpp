/*
 * Reads a board in a fixed order: the configuration, then the two door files its settings name,
 * stopping at the first that fails. The failure goes into a BoardError, which holds the file, the
 * kind of failure, the host's words and hints found by looking at the disk again. The text
 * functions at the end build their messages from that record alone and touch no file. Both door
 * files are read through the board's one buffer.
 */
#include "board/load_board.hpp"

#include <filesystem>
#include <system_error>

#include "door/load_door.hpp"
#include "menu/cp437.hpp"
#include "platform/files.hpp"
#include "platform/path_style.hpp"
#include "text/words.hpp"

namespace {

// Whether `path` is taken from the current folder rather than from a root of its own.
bool relative(const std::string& path) {
    // An empty path counts as not relative, so an empty value line gets no hint about the current
    // folder.
    if (path.empty() || path[0] == '/') return false;
#ifdef _WIN32
    if (path[0] == '\\') return false;
    // A drive letter needs a slash after it to count as a root: "C:\VP" is not relative, but
    // "C:VP" is, since Windows reads it from that drive's current folder.
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return false;
#endif
    return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Identical names give false, so a match is always a different spelling: "Forum.dat" matches
// "FORUM.DAT", but "FORUM.DAT" does not match itself. Only A to Z are folded; other bytes must be
// equal.
bool same_but_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a == b) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Meant for a status that is not ok: ok shares the branch of short_file and would come out as
// too_short.
BoardFailure failure_of(DoorStatus status) {
    switch (status) {
    case DoorStatus::cannot_open: return BoardFailure::cannot_open;
    case DoorStatus::read_failed: return BoardFailure::read_failed;
    case DoorStatus::ok:
    case DoorStatus::short_file: break;
    }
    return BoardFailure::too_short;
}

// Fills `error` for a door file that failed, with the words of the call that failed.
bool door_failed(DoorStatus status, const HostError& failed, BoardFile file,
                 const std::string& path, const DoorData& door, BoardError& error) {
    error.file = file;
    error.failure = failure_of(status);
    error.path = path;
    // A short file is no host error, so its reason stays empty and board_failure_text words it
    // from `file` and `forums`.
    error.reason = error.failure == BoardFailure::too_short ? std::string() : host_words(failed);
    error.forums = forum_count(door);
    // Both hints open the path again, which is worth doing only when the file could not be opened.
    if (error.failure == BoardFailure::cannot_open) {
        error.folder = missing_relative_folder(path);
        error.other_case = other_case_file(path);
    }
    // Always false, so that a caller can fill the error and return failure in one statement.
    return false;
}

static_assert(run_buffer_size >= largest_door_config, "VPDAT.CNF is read in one piece");

// VPDAT.CNF and FORUM.DAT as board.settings names them, through the run's buffer.
bool load_door_files(Board& board, BoardError& error) {
    const MenuSettings& settings = board.settings;
    HostError failed;
    DoorStatus status = load_door_config(settings.door_config_path, board.door, board.buffer,
                                         run_buffer_size, failed);
    if (status != DoorStatus::ok)
        return door_failed(status, failed, BoardFile::door_config, settings.door_config_path,
                           board.door, error);
    // This has to come second: it is given the board.door and the buffer that the first call
    // worked on.
    status = load_forum_file(settings.forum_file_path, board.door,
                             std::span<char>(board.buffer.bytes, board.buffer.size), failed);
    if (status != DoorStatus::ok)
        return door_failed(status, failed, BoardFile::forum_file, settings.forum_file_path,
                           board.door, error);
    return true;
}

bool settings_failed(SettingsStatus status, const HostError& failed, const std::string& path,
                     BoardError& error) {
    // Marking the file as the configuration also keeps the text functions from taking an empty
    // path here for an empty value line.
    error.file = BoardFile::configuration;
    error.failure = status == SettingsStatus::cannot_open ? BoardFailure::cannot_open
                                                          : BoardFailure::read_failed;
    error.path = path;
    error.reason = host_words(failed);
    error.forums = 0;
    if (error.failure == BoardFailure::cannot_open) error.other_case = other_case_file(path);
    return false;
}

}  // namespace

std::string missing_relative_folder(const std::string& path) {
    if (!relative(path)) return {};
    InputFile file;
    // Only a missing file earns the hint; one that exists but is refused was looked for in the
    // right folder.
    if (open_regular(path, file).fault != HostFault::missing) return {};
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::current_path(failed);
    if (failed) return {};
    const std::u8string text = folder.u8string();
    // u8string gives char8_t, which std::string does not take directly, so the UTF-8 bytes are
    // copied across one by one.
    return std::string(text.begin(), text.end());
}

// Only the last part of the path is compared. For "/srv/bbs/vp/VPDAT.CNF" the folder
// "/srv/bbs/vp/" must exist as written, and "vpdat.cnf" in it would be found.
std::string other_case_file(const std::string& path) {
    if (host_path_style == PathStyle::windows) return {};  // Windows ignores letter case
    const std::size_t start = name_start(path);
    const std::string_view name = std::string_view(path).substr(start);
    if (name.empty()) return {};
    InputFile file;
    if (open_regular(path, file).fault != HostFault::missing) return {};
    std::error_code failed;
    const std::string folder = start == 0 ? std::string(".") : path.substr(0, start);
    // With the error code nothing throws here: a folder that cannot be listed skips the loop, and
    // one that fails midway ends it, both giving an empty result.
    std::filesystem::directory_iterator entry(folder, failed);
    for (; !failed && entry != std::filesystem::directory_iterator(); entry.increment(failed)) {
        const std::string there = entry->path().filename().string();
        // The folder part is returned as it was written, without the "." used for listing. If
        // several names match, the first one listed wins, in no set order.
        if (same_but_case(there, name)) return path.substr(0, start) + there;
    }
    return {};
}

std::string other_case_text(const std::string& file) {
    return "; " + visible_path(file) +
           " is there, its name differing only in letter case, which this system tells apart";
}

std::string relative_folder_text(const std::string& folder) {
    return "; relative paths are read from " + folder;
}

bool load_board(const std::string& config_path, Board& board, BoardError& error) {
    SettingsReader reader;
    return load_board(config_path, reader, board, error);
}

bool load_board(const std::string& config_path, SettingsReader& reader, Board& board,
                BoardError& error) {
    // Set before anything can fail, because an empty door path is reported against the
    // configuration.
    error.configuration = config_path;
    const SettingsStatus status = read_settings(config_path, reader);
    // What was read before a read failed is kept, as far as it went.
    if (status != SettingsStatus::cannot_open) board.settings = reader.settings;
    if (status != SettingsStatus::ok)
        return settings_failed(status, reader.error, config_path, error);
    return load_door_files(board, error);
}

std::string empty_path_text(BoardFile file) {
    return file == BoardFile::door_config
               ? "value line 4 is empty; it should hold the path of the door's VPDAT.CNF"
               : "value line 5 is empty; it should hold the path of the door's FORUM.DAT";
}

// What to do about a FORUM.DAT shorter than VPDAT.CNF says.
constexpr const char* short_forum_file_advice =
    "; the door may be writing it, or it belongs with another VPDAT.CNF: run qdx again once "
    "the door is done";

// The order of the tests decides the message. An empty path comes first, since the host's words
// about it would help nobody; then a name in another case, with the folder added if known; then
// the folder alone. Past the test for too_short, only the two short-file texts are left.
std::string board_failure_text(const BoardError& error) {
    if (error.path.empty() && error.file != BoardFile::configuration)
        return empty_path_text(error.file);
    if (!error.other_case.empty())
        return error.reason + other_case_text(error.other_case) +
               (error.folder.empty() ? "" : relative_folder_text(error.folder));
    if (!error.folder.empty()) return error.reason + relative_folder_text(error.folder);
    if (error.failure != BoardFailure::too_short) return error.reason;
    if (error.file == BoardFile::forum_file)
        return "the file holds fewer than " + counted(error.forums, "forum record") +
               short_forum_file_advice;
    return "the file ends before its network table does";
}

// An empty path cannot be shown, and the line to correct is in the configuration, so that file is
// named instead.
std::string board_failure_where(const BoardError& error) {
    return error.path.empty() && error.file != BoardFile::configuration ? error.configuration
                                                                        : error.path;
}

std::string board_error_text(const BoardError& error) {
    if (error.path.empty() && error.file != BoardFile::configuration)
        return error.configuration + ": " + board_failure_text(error);
    return "cannot read " + error.path + ": " + board_failure_text(error);
}
