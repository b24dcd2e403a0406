// qdxtool check on an arbitrary board: the input is a configuration, a header, VPDAT.CNF
// and FORUM.DAT, split in turn, written as QDX.CFG, HEADER, HEADERG, VPDAT.CNF and
// FORUM.DAT in a folder of this process's own. A configuration naming a path outside it
// is passed over. Check says nothing on its error stream, its status is whether it found
// anything, a clean board is one line saying it is ready, and each finding is one line
// that starts with the file it is about.
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_input.hpp"
#include "menu/menu_paths.hpp"
#include "scratch_folder.hpp"
#include "settings/read_settings.hpp"
#include "tools/commands/check.hpp"

namespace {

TwoParts split(std::string_view bytes) {
    return split_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A path that stays in the scratch folder: a name without a folder in it.
bool stays_here(const std::string& path) {
    return path.find_first_of("/\\") == std::string::npos && path != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TwoParts outer = split_input(data, size);
    const TwoParts settings_and_header = split(outer.first);
    const TwoParts door_files = split(outer.second);
    const MenuSettings settings = parse_settings(settings_and_header.first);
    for (const std::string* path : {&settings.door_config_path, &settings.forum_file_path,
                                    &settings.menu_path, &settings.header_path})
        if (!stays_here(*path)) return 0;

    enter_scratch_folder("check");
    write_file("QDX.CFG", settings_and_header.first);
    write_file("HEADER", settings_and_header.second);
    write_file("HEADERG", settings_and_header.second);
    write_file("VPDAT.CNF", door_files.first);
    write_file("FORUM.DAT", door_files.second);

    std::ostringstream out, err;
    CommandLine line;
    line.operands = {"QDX.CFG"};
    const int status = run_check(line, out, err);
    leave_scratch_folder();
    const std::string found = out.str();
    if (!err.str().empty()) std::abort();
    const bool ready = found.starts_with("QDX.CFG: ready: ") &&
                       found.find('\n') + 1 == found.size();
    if (status != (ready ? 0 : 1)) std::abort();
    if (found.empty() || found.back() != '\n') std::abort();
    const MenuPaths menus = menu_paths(settings);
    const std::string files[] = {"QDX.CFG", settings.door_config_path, settings.forum_file_path,
                                 menus.plain_header, menus.colour_header};
    for (std::size_t start = 0; start < found.size();) {
        const std::size_t end = found.find('\n', start);
        const std::string_view line = std::string_view(found).substr(start, end - start);
        bool named = false;
        for (const std::string& file : files)
            named = named || (!file.empty() && line.starts_with(file) &&
                              line.size() > file.size() && (line[file.size()] == ':'));
        if (!named) std::abort();
        start = end + 1;
    }
    return 0;
}
