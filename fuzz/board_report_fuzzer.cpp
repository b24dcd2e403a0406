// qdxtool inspect on an arbitrary board: the input is a configuration, then VPDAT.CNF and
// FORUM.DAT, split in turn, written as QDX.CFG, VPDAT.CNF and FORUM.DAT in a folder of this
// process's own. A configuration naming a path outside it is passed over. The report is
// UTF-8 lines, each byte read made visible; it goes as far as the board could be read,
// and then one line on the error stream says where it stopped, and only then is the
// status 1.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_input.hpp"
#include "scratch_folder.hpp"
#include "settings/read_settings.hpp"
#include "text_checks.hpp"
#include "tools/command_line.hpp"
#include "tools/commands/board_report.hpp"

namespace {

// A path that stays in the scratch folder: a name without a folder in it.
bool stays_here(const std::string& path) {
    return path.find_first_of("/\\") == std::string::npos && path != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TwoParts outer = split_input(data, size);
    const TwoParts door_files = split_input(outer.second);
    const MenuSettings settings = parse_settings(outer.first);
    for (const std::string* path : {&settings.door_config_path, &settings.forum_file_path,
                                    &settings.menu_path, &settings.header_path})
        if (!stays_here(*path)) return 0;

    enter_scratch_folder("inspect");
    write_file("QDX.CFG", outer.first);
    write_file("VPDAT.CNF", door_files.first);
    write_file("FORUM.DAT", door_files.second);
    std::ostringstream out, err;
    CommandLine line;
    line.operands = {"QDX.CFG"};
    const int status = run_inspect(line, out, err);
    leave_scratch_folder();

    const std::string report = out.str();
    const std::string said = err.str();
    if (!is_utf8(report)) std::abort();  // a message names a path as its bytes
    if (report.empty()
            ? status != 1
            : !report.starts_with("Configuration \"QDX.CFG\"\n") || report.back() != '\n')
        std::abort();
    if (status == 0 && !said.empty()) std::abort();
    if (status == 1 &&
        (!said.starts_with("qdxtool inspect: ") || said.find('\n') + 1 != said.size()))
        std::abort();
    if (status != 0 && status != 1) std::abort();
    return 0;
}
