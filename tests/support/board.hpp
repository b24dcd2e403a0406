// A complete board in a temporary folder: configuration, door files, header files.
#pragma once

#include <string>

#include "support.hpp"
#include "tools/door/door_builder.hpp"

// The value lines of a test configuration; paths are relative to the board's folder.
struct BoardConfig {
    std::string title = "Test";
    std::string door_config = "VPDAT.CNF";
    std::string forum_file = "FORUM.DAT";
    std::string menu = "FORUMS";
    std::string header;  // empty: no header file
    std::string layout = "Boxed";
    std::string colours = "0102030405060708";
};

// The configuration file's text for `config`, with a comment before every value line.
std::string configuration_text(const BoardConfig& config);

// One network, "Local", holding forums 1 to 3: the smallest board with a whole menu.
DoorPlan three_forums();

// One network, "Net", holding forums 1 and 2.
DoorPlan two_forums();

// The report inspect gives of a board of two_forums() up to its forum file.
std::string inspected_up_to_the_forum_file();

// Writes QDX.CFG, VPDAT.CNF and FORUM.DAT into `folder`.
void write_board(const TempFolder& folder, const BoardConfig& config, const DoorPlan& door);

// Runs qdx on the board's QDX.CFG from inside its folder.
RunResult run_qdx(const TempFolder& folder, const RunOptions& options = {});

// The console text of a complete run that wrote `menu` and its "G" variant.
std::string complete_run_output(const std::string& menu);

// The banner qdx prints first, as UTF-8: its five lines, each indented by 20 blanks, and
// an empty line.
std::string banner_text();
// The same banner as CP437 bytes, as a Windows build writes it into a file or a pipe.
std::string banner_in_cp437();
