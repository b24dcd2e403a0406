/*
 * Puts together an invented board: one DoorPlan, a configuration text naming its files, and a
 * plain and a coloured header. write_sample checks the path length, renders five files in memory,
 * stops if one exists and force is off, makes the folder, then writes. Paths go through join both
 * in QDX.CFG and when writing, so the two agree.
 */
#include "tools/sample.hpp"

#include "platform/files.hpp"
#include "tools/tool_status.hpp"

#include <filesystem>
#include <vector>

namespace {

constexpr std::size_t longest_path = 78;  // a configuration value line holds no more

const char* const topics[] = {
    "Sysops",         "Ham Radio",      "C Programming", "Pascal",        "Modems",
    "Games",          "Chess",          "Movies",        "Music",         "Science Fiction",
    "Genealogy",      "Cooking",        "Gardening",     "Astronomy",     "Politics",
    "Religion",       "Humour",         "For Sale",      "Jobs",          "Travel",
    "Photography",    "Cars",           "Aviation",      "Boating",       "Fishing",
    "Pets",           "Health",         "Law",           "Education",     "History",
    "Books",          "Comics",         "Trains",        "Weather",       "Electronics",
    "Amiga",          "Atari ST",       "OS/2",          "Unix",          "Networking",
    "Graphics",       "Shareware",      "Viruses",       "DOS Help",      "Windows",
    "Writers",        "Poetry",         "Philosophy",    "Sports",        "Football",
    "Baseball",       "Hockey",         "Running",       "Cycling",       "Outdoors",
    "Camping",        "Crafts",         "Woodworking",   "Collectors",    "Trivia",
};

void add_forums(DoorPlan& door, std::uint8_t network, const std::string& prefix, std::size_t count) {
    constexpr std::size_t topic_count = sizeof topics / sizeof topics[0];
    // The index wraps round the 60 topics, so a larger count repeats names instead of reading past
    // the table. Each call starts again at Sysops; the largest count here, 57, does not wrap.
    for (std::size_t i = 0; i < count; ++i)
        door.forums.push_back({prefix + topics[i % topic_count], network, ' ', 0});
}

std::string join(const std::string& folder, const std::string& name) {
    // empty() is tested first because back() on an empty string is undefined. An empty folder
    // gives the bare name; "a" and "a/" both give "a/QDX.CFG".
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

DoorPlan sample_door() {
    DoorPlan door;
    door.networks = {"Local", "FidoNet", "RelayNet", "Empty Net"};
    door.first_table_count = 3;
    door.second_table_count = 2;
    // The network number is the index in door.networks; 3, Empty Net, gets no call and so no
    // forums. Local must come first, since the markers below are set by position in forums.
    add_forums(door, 0, "", 7);
    add_forums(door, 1, "", 40);       // a second page in the boxed layout
    add_forums(door, 2, "RIME ", 57);  // a second page in the compact layout too
    door.forums[0].p_field = 'N';      // Sysops: the P marker
    door.forums[1].f_field = 1;        // Ham Radio: the F marker
    door.forums[2].p_field = 'N';      // C Programming: both
    door.forums[2].f_field = 3;
    return door;
}

std::string sample_configuration(const std::string& folder) {
    // A value line is known by its place alone, so reordering them changes their meaning. Of the
    // eight colour pairs the second, 09, is the frame: background 0, foreground 9. FORUMS.BBS is
    // only named here; write_sample does not create it.
    return "; QDX configuration of the sample board.\n"
           "; Nine value lines, in order; a line starting with \";\" is a comment.\n"
           "; Value lines 1 and 2 are read and not used.\n"
           "Sample board\n"
           "QDX 1.0\n"
           "; 3: the title of every heading, at most 32 characters.\n"
           "Harbour Lights\n"
           "; 4 and 5: the door's VPDAT.CNF and FORUM.DAT.\n" +
           join(folder, "VPDAT.CNF") + "\n" + join(folder, "FORUM.DAT") +
           "\n"
           "; 6: the plain menu; the colour menu is this path with G added.\n" +
           join(folder, "FORUMS.BBS") +
           "\n"
           "; 7: the header copied to the front of each menu (empty for none).\n" +
           join(folder, "HEADER.BBS") +
           "\n"
           "; 8: the layout: Boxed, or Compact.\n"
           "Boxed\n"
           "; 9: colour codes C1 to C8, two hex digits each (background, foreground):\n"
           ";    blank, frame, rest of row, title, number, name, P marker, F marker.\n"
           "0F09070E0B0F0C0A\n";
}

int write_sample(const std::string& folder, bool force, std::ostream& out, std::ostream& err) {
    // No file name used here is longer than FORUMS.BBSG, so the other paths fit too. With an added
    // slash it takes 12 bytes: a 66-byte folder gives 78 and passes, 67 fails.
    if (join(folder, "FORUMS.BBSG").size() > longest_path) {
        err << "qdxtool sample: the folder name is too long: the configuration holds paths of at "
               "most 78 bytes\n";
        return tool_status::usage;
    }
    DoorPlan door = sample_door();
    // \xC4 is one CP437 byte, a horizontal line. The character after it must not be a hex digit,
    // or it would become part of the escape.
    const std::string plain_header = "\r\n   Harbour Lights BBS \xC4 the forums of our networks\r\n"
                                     "   Pick a forum by its number.\r\n\r\n";
    const std::string colour_header = "@X0E\r\n   Harbour Lights BBS @X09\xC4@X0F the forums of "
                                      "our networks\r\n@X07   Pick a forum by its number.\r\n\r\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"QDX.CFG", sample_configuration(folder)},
        {"VPDAT.CNF", build_door_config(door)},
        {"FORUM.DAT", build_forum_file(door)},
        {"HEADER.BBS", plain_header},
        {"HEADER.BBSG", colour_header},
    };
    if (!force) {
        // An operator's own header or a live door's files are never replaced unasked.
        for (const auto& [name, bytes] : files) {
            std::error_code ignored;
            // symlink_status does not follow links, so even a dangling link counts as existing. A
            // missing folder gives not_found, and a status that cannot be read gives none; neither
            // stops the run here.
            auto type = std::filesystem::symlink_status(join(folder, name), ignored).type();
            if (type != std::filesystem::file_type::not_found &&
                type != std::filesystem::file_type::none) {
                err << "qdxtool sample: " << join(folder, name) << " exists; --force overwrites\n";
                return tool_status::file_failed;
            }
        }
    }
    if (!make_folder(folder)) {
        const std::string reason = system_reason();  // before writing changes it
        err << "qdxtool sample: cannot make the folder " << folder << ": " << reason
            << "\n";
        return tool_status::file_failed;
    }
    // Stops at the first failure and keeps the files already written, so a later run without force
    // refuses while they are there.
    for (const auto& [name, bytes] : files) {
        if (replace_file(join(folder, name), "", bytes) != ReplaceStatus::ok) {
            const std::string reason = system_reason();  // before writing changes it
            err << "qdxtool sample: cannot write " << join(folder, name) << ": " << reason
                << "\n";
            return tool_status::file_failed;
        }
    }
    out << "Wrote the sample board to " << folder << "; run: qdx " << join(folder, "QDX.CFG")
        << "\n";
    return tool_status::done;
}
