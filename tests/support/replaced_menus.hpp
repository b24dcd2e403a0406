// What the rows that run qdx over a board's menus share: the board's files, an old pair to
// replace and the menus a run makes in its place, the lines qdx says for a menu it failed
// or refused, and boards of more forums than three.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "board.hpp"
#include "replacement_rows.hpp"

// What the suite's board holds before a run: QDX.CFG, VPDAT.CNF and FORUM.DAT with their
// bytes.
Contents board_files(const TempFolder& folder);

// The names of the suite's board, sorted.
inline const std::vector<std::string> board_names = {"FORUM.DAT", "QDX.CFG", "VPDAT.CNF"};

// `names` and `more`, sorted.
std::vector<std::string> plus(std::vector<std::string> names, std::vector<std::string> more);

// The names of a folder's contents, for a failure's message.
std::string names_of(const std::map<std::string, std::string>& files);

// The menus qdx makes of `config` and the three forums, made in a folder of their own.
struct Menus {
    std::string plain;
    std::string colour;
};
Menus new_menus(const BoardConfig& config = {});

// A board with old menus in `folder`, as the commit's rows start from.
void write_old_pair(const TempFolder& folder);

// What qdx says for `menu` when writing it failed, and when it could not be made.
std::string error_line(const std::string& menu);
std::string refused_line(const std::string& menu);

// Two networks, a page break in the first: enough to cut through every part of a menu.
DoorPlan paged_door();

// A board whose menus are far larger than a pipe holds, so a run writing into a pipe
// nobody reads stops part way.
DoorPlan large_door();
