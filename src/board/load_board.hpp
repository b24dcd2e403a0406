// A board as every program reads it: the configuration, then VPDAT.CNF and FORUM.DAT
// that it names, the forums gathered in menu order; or the one file that failed and why.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "door/door_data.hpp"
#include "menu/menu_sink.hpp"
#include "settings/menu_settings.hpp"
#include "settings/read_settings.hpp"

struct Board {
    MenuSettings settings;  // the configuration's values
    DoorData door;          // what VPDAT.CNF and FORUM.DAT hold, the forums in menu order
    // The run's one buffer, run_buffer_size bytes: the door's files are read through it,
    // then the menus are written through it (run_sink).
    LargeBlock buffer;
};

enum class BoardFile { configuration, door_config, forum_file };

enum class BoardFailure {
    cannot_open,  // the file is missing, a folder, or not to be opened
    read_failed,  // reading it failed part way
    too_short,    // it ends before the records its header (or VPDAT.CNF's) announces
};

struct BoardError {
    BoardFile file = BoardFile::configuration;
    BoardFailure failure = BoardFailure::cannot_open;
    std::string path;           // as the command line or the configuration names it
    std::string reason;         // the system's words; empty for a file too short
    std::size_t forums = 0;     // a forum file too short: the records VPDAT.CNF announces
    std::string configuration;  // the configuration that named the file, or the file itself
    std::string folder;         // a missing relative path: the folder it was looked for in
    std::string other_case;     // a missing path: the file there whose name differs only in case
};

// Reads the board whose configuration is at `config_path`; false after filling `error`.
// What was read before the file that failed stays in `board`: the settings once the
// configuration is read, the door's header and tables once VPDAT.CNF is.
bool load_board(const std::string& config_path, Board& board, BoardError& error);

// The same, keeping where each value line came from in `reader`, for a report on the
// configuration; board.settings is reader.settings.
bool load_board(const std::string& config_path, SettingsReader& reader, Board& board,
                BoardError& error);

// The current folder when `path` is relative and no file is there, or nothing: an operator
// who is told that a file which is there is missing learns where it was looked for.
std::string missing_relative_folder(const std::string& path);

// Where the system tells letter cases apart and `path` names no file, the path of the
// file beside it whose name differs only in letter case ("b/vpdat.cnf" for "b/VPDAT.CNF"),
// or nothing.
std::string other_case_file(const std::string& path);

// "; \"b/vpdat.cnf\" is there, ...", said after the reason a file is missing.
std::string other_case_text(const std::string& file);

// "; relative paths are read from FOLDER", said after the reason a file is missing.
std::string relative_folder_text(const std::string& folder);

// Why the file failed, as every program words it: the system's reason, or what a file too
// short lacks ("the file holds fewer than 4 forum records"), or for an empty path the value
// line and what it should hold; for a door file's missing relative path, the folder it was
// looked for in (a path the configuration gives is read from wherever the run is, which
// may not be the configuration's folder; the configuration's own path is the operator's).
std::string board_failure_text(const BoardError& error);

// What an empty path of a door file (door_config or forum_file) lacks: "value line 4 is
// empty; it should hold the path of the door's VPDAT.CNF".
std::string empty_path_text(BoardFile file);

// The file a failure is said of: the path, or for a door file's empty value line the
// configuration.
std::string board_failure_where(const BoardError& error);

// The file and why, as the companion's commands say it: "cannot read FORUM.DAT: the file
// holds fewer than 4 forum records".
std::string board_error_text(const BoardError& error);
