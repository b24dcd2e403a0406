// qdx's own run on an arbitrary board: the input is a configuration, a header, VPDAT.CNF
// and FORUM.DAT, split in turn, written as QDX.CFG, HEADER, HEADERG (the header with a
// colour code after it), VPDAT.CNF and FORUM.DAT in a folder of this process's own, with
// an old pair of menus where the configuration names them. A configuration naming a path
// outside the folder is passed over. A run that ends well has said the banner and the two
// "Writing to" lines, and left both menus equal to their header and the menu text; any
// other ends with a status and a message of its own, says why on standard error, and
// leaves the old pair.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/load_door.hpp"
#include "driver/run.hpp"
#include "fuzz_input.hpp"
#include "menu/frame.hpp"
#include "menu/layout.hpp"
#include "menu/menu_paths.hpp"
#include "scratch_folder.hpp"
#include "settings/read_settings.hpp"

namespace {

TwoParts split(std::string_view bytes) {
    return split_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A path that stays in the scratch folder: a name without a folder in it.
bool stays_here(const std::string& path) {
    return path.find_first_of("/\\") == std::string::npos && path != "." && path != "..";
}

// The bytes of the regular file `name`; none when it is missing or no regular file.
std::string regular_bytes(const std::string& name) {
    std::error_code failed;
    if (name.empty() || !std::filesystem::is_regular_file(name, failed)) return {};
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

const char* const board_names[] = {"QDX.CFG", "HEADER", "HEADERG", "VPDAT.CNF", "FORUM.DAT"};

bool is_board_file(const std::string& name) {
    for (const char* board : board_names)
        if (name == board) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TwoParts outer = split_input(data, size);
    const TwoParts settings_and_header = split(outer.first);
    const TwoParts door_files = split(outer.second);
    const MenuSettings settings = parse_settings(settings_and_header.first);
    const MenuPaths menus = menu_paths(settings);
    for (const std::string* path :
         {&settings.door_config_path, &settings.forum_file_path, &menus.plain, &menus.colour,
          &menus.plain_header, &menus.colour_header})
        if (!path->empty() && !stays_here(*path)) return 0;

    enter_scratch_folder("run");
    // What an earlier input left goes; the board's files are written afresh.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        std::filesystem::remove_all(entry.path());
    const std::string header(settings_and_header.second);
    write_file("QDX.CFG", settings_and_header.first);
    write_file("HEADER", header);
    write_file("HEADERG", header + "@X0F");
    write_file("VPDAT.CNF", door_files.first);
    write_file("FORUM.DAT", door_files.second);
    // An old pair where it is no file of the board's.
    const bool old_plain = !menus.plain.empty() && !is_board_file(menus.plain);
    const bool old_colour = !menus.colour.empty() && !is_board_file(menus.colour);
    if (old_plain) write_file(menus.plain.c_str(), "old plain");
    if (old_colour) write_file(menus.colour.c_str(), "old colour");
    const std::string plain_header = regular_bytes(menus.plain_header);
    const std::string colour_header = regular_bytes(menus.colour_header);
    const std::string door_config = regular_bytes(settings.door_config_path);
    const std::string forum_file = regular_bytes(settings.forum_file_path);

    std::ostringstream out, err;
    const char* argv[] = {"qdx", "QDX.CFG", nullptr};
    const int status = run(2, argv, out, err);
    const std::string plain = regular_bytes(menus.plain);
    const std::string colour = regular_bytes(menus.colour);
    leave_scratch_folder();

    std::ostringstream banner;
    show_banner(banner);
    const std::string said = out.str(), why = err.str();
    if (!said.starts_with(banner.str())) std::abort();
    if (status == 0) {
        if (said !=
            banner.str() + "\nWriting to " + menus.plain + "\n\nWriting to " + menus.colour + "\n")
            std::abort();
        // Standard error holds only notes, one a line.
        for (std::size_t at = 0; at < why.size(); at = why.find('\n', at) + 1)
            if (why.compare(at, 5, "qdx: ") != 0 || why.find('\n', at) == std::string::npos)
                std::abort();
        DoorData door;
        if (decode_door_config(door_config, door) != DoorStatus::ok ||
            decode_forum_file(forum_file, door) != DoorStatus::ok)
            std::abort();  // qdx wrote menus from a board the door's reader refuses
        const bool compact = settings.compact_layout;
        if (plain != plain_header + menu_text(menu_layout(compact, Variant::plain, settings), door))
            std::abort();
        if (colour !=
            colour_header + menu_text(menu_layout(compact, Variant::colour, settings), door))
            std::abort();
        return 0;
    }
    // A failure: its historic message ends the output, and standard error says why.
    if (status != 1 && status != 2 && status != 3 && status != 255) std::abort();
    if (said.size() <= banner.str().size() || said.back() != '\n') std::abort();
    const std::size_t last = said.rfind('\n', said.size() - 2) + 1;
    const std::string message = said.substr(last);
    if (status == 3 && message != "Unable to open " + menus.plain + " for writing.\n" &&
        message != "Unable to open " + menus.colour + " for writing.\n")
        std::abort();
    if (status == 255 && message != "Error writing " + menus.plain + ".\n" &&
        message != "Error writing " + menus.colour + ".\n")
        std::abort();
    if (why.empty() || !why.starts_with("qdx: ") || why.back() != '\n') std::abort();
    // The old pair stands.
    if (old_plain && plain != "old plain") std::abort();
    if (old_colour && colour != "old colour") std::abort();
    return 0;
}
