#include "board/load_board.hpp"

#include "door/load_door.hpp"
#include "platform/files.hpp"

namespace {

BoardFailure failure_of(DoorStatus status) {
    switch (status) {
    case DoorStatus::cannot_open: return BoardFailure::cannot_open;
    case DoorStatus::read_failed: return BoardFailure::read_failed;
    case DoorStatus::ok:
    case DoorStatus::short_file: break;
    }
    return BoardFailure::too_short;
}

// Fills `error` for a door file that failed; the system's reason is taken at once,
// before anything else can change it.
bool door_failed(DoorStatus status, BoardFile file, const std::string& path, const DoorData& door,
                 BoardError& error) {
    error.file = file;
    error.failure = failure_of(status);
    error.path = path;
    error.reason = error.failure == BoardFailure::too_short ? std::string() : system_reason();
    error.forums = forum_count(door);
    return false;
}

static_assert(run_buffer_size >= largest_door_config, "VPDAT.CNF is read in one piece");

// VPDAT.CNF and FORUM.DAT as board.settings names them, through the run's buffer.
bool load_door_files(Board& board, BoardError& error) {
    const MenuSettings& settings = board.settings;
    board.buffer = std::make_unique_for_overwrite<char[]>(run_buffer_size);
    const std::span<char> buffer(board.buffer.get(), run_buffer_size);
    DoorStatus status = load_door_config(settings.door_config_path, board.door, buffer);
    if (status != DoorStatus::ok)
        return door_failed(status, BoardFile::door_config, settings.door_config_path, board.door,
                           error);
    status = load_forum_file(settings.forum_file_path, board.door, buffer);
    if (status != DoorStatus::ok)
        return door_failed(status, BoardFile::forum_file, settings.forum_file_path, board.door,
                           error);
    return true;
}

bool settings_failed(SettingsStatus status, const std::string& path, BoardError& error) {
    error.file = BoardFile::configuration;
    error.failure = status == SettingsStatus::cannot_open ? BoardFailure::cannot_open
                                                          : BoardFailure::read_failed;
    error.path = path;
    error.reason = system_reason();
    error.forums = 0;
    return false;
}

}  // namespace

bool load_board(const std::string& config_path, Board& board, BoardError& error) {
    const SettingsStatus status = read_settings(config_path, board.settings);
    if (status != SettingsStatus::ok) return settings_failed(status, config_path, error);
    return load_door_files(board, error);
}

bool load_board(const std::string& config_path, SettingsReader& reader, Board& board,
                BoardError& error) {
    const SettingsStatus status = read_settings(config_path, reader);
    if (status != SettingsStatus::ok) return settings_failed(status, config_path, error);
    board.settings = reader.settings;
    return load_door_files(board, error);
}

std::string board_failure_text(const BoardError& error) {
    if (error.failure != BoardFailure::too_short) return error.reason;
    if (error.file == BoardFile::forum_file)
        return "the file holds fewer than " + std::to_string(error.forums) +
               (error.forums == 1 ? " forum record" : " forum records");
    return "the file ends before its network table does";
}

std::string board_error_text(const BoardError& error) {
    return "cannot read " + error.path + ": " + board_failure_text(error);
}
