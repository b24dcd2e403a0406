/*
 * Builds a small board in memory and writes it to a folder as five files. run_sample first checks
 * that the folder's name fits in a configuration line, then that no target stands in the way, and
 * only after that changes anything on the disk. The two path builders are not interchangeable:
 * join gives the path this program opens, sample_path the one that stands in the configuration.
 * Both door files come from the one plan of sample_door.
 */
#include "tools/commands/sample.hpp"

#include "platform/files.hpp"
#include "replace/replacement.hpp"
#include "settings/read_settings.hpp"
#include "tools/input.hpp"
#include "tools/messages.hpp"
#include "tools/status.hpp"

#include <filesystem>
#include <vector>

namespace {

// sample_door gives markers to the first three by position, so keep them in front. There are 60,
// and the largest network takes 57, so no name repeats within a network.
const char* const topics[] = {
    "Sysops",      "Ham Radio", "C Programming", "Pascal",     "Modems",
    "Games",       "Chess",     "Movies",        "Music",      "Science Fiction",
    "Genealogy",   "Cooking",   "Gardening",     "Astronomy",  "Politics",
    "Religion",    "Humour",    "For Sale",      "Jobs",       "Travel",
    "Photography", "Cars",      "Aviation",      "Boating",    "Fishing",
    "Pets",        "Health",    "Law",           "Education",  "History",
    "Books",       "Comics",    "Trains",        "Weather",    "Electronics",
    "Amiga",       "Atari ST",  "OS/2",          "Unix",       "Networking",
    "Graphics",    "Shareware", "Viruses",       "DOS Help",   "Windows",
    "Writers",     "Poetry",    "Philosophy",    "Sports",     "Football",
    "Baseball",    "Hockey",    "Running",       "Cycling",    "Outdoors",
    "Camping",     "Crafts",    "Woodworking",   "Collectors", "Trivia",
};

void add_forums(DoorPlan& door, std::uint8_t network, const std::string& prefix,
                std::size_t count) {
    // Past the last topic the names start again: with 60 topics, i = 60 gives topics[0].
    constexpr std::size_t topic_count = sizeof topics / sizeof topics[0];
    for (std::size_t i = 0; i < count; ++i)
        door.forums.push_back({prefix + topics[i % topic_count], network, ' ', 0});
}

// An empty folder gives the bare name, which means the current directory; adding "/" would point
// at the root instead.
std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

}  // namespace

DoorPlan sample_door() {
    DoorPlan door;
    door.networks = {"Local", "FidoNet", "RelayNet", "Empty Net"};
    door.first_table_count = 3;
    door.second_table_count = 2;
    // The second argument is an index into door.networks; index 3 gets no forums, which leaves
    // "Empty Net" empty. Network 0 has to be filled first, as the markers below address forums 0
    // to 2 by position.
    add_forums(door, 0, "", 7);
    add_forums(door, 1, "", 40);       // a second page in the boxed layout
    add_forums(door, 2, "RIME ", 57);  // a second page in the compact layout too
    door.forums[0].p_field = 'N';      // Sysops: the P marker
    door.forums[1].f_field = 1;        // Ham Radio: the F marker
    door.forums[2].p_field = 'N';      // C Programming: both
    door.forums[2].f_field = 3;
    return door;
}

std::string sample_path(const std::string& folder, const std::string& name, PathStyle style) {
    std::string path = folder.starts_with(';') ? "./" + folder : folder;
    if (!path.empty() && !is_separator(path.back(), style)) path += '/';
    path += name;
    // Runs last, so that the "./" and the "/" added above turn too: ";x" and QDX.CFG give
    // ".\;x\QDX.CFG".
    if (style == PathStyle::windows)
        for (char& c : path)
            if (c == '/') c = '\\';
    return path;
}

// Lengths are measured on what sample_path returns, so an added "./" and separator count. With a
// limit of 78 bytes and names of 10, a folder without a closing separator may have 67 bytes (67 +
// 1 + 10), or 65 when it starts with ";".
std::string sample_folder_refusal(const std::string& folder, PathStyle style) {
    if (folder.find('\n') != std::string::npos)
        return "the folder name holds a line feed, which ends a configuration line";
    if (folder.find(ctrl_z) != std::string::npos)
        return "the folder name holds a Ctrl-Z, which ends a configuration file";
    // The configuration's longest lines name FORUMS.BBS and HEADER.BBS; the colour files'
    // names ("G" added) are made by qdx and never stand in a line.
    if (sample_path(folder, "FORUMS.BBS", style).size() > longest_line ||
        sample_path(folder, "HEADER.BBS", style).size() > longest_line)
        return "the folder name is too long: the configuration holds paths of at most " +
               std::to_string(longest_line) + " bytes";
    return {};
}

std::string sample_configuration(const std::string& folder, PathStyle style) {
    const auto path = [&](const char* name) { return sample_path(folder, name, style); };
    // Value lines count by position, so the two unused ones need their fillers. The last line is
    // eight pairs without a gap: C1 is 0F, C2 is 09, and so on to C8, 0A.
    std::string text = "; QDX configuration of the sample board.\n"
                       "; Nine value lines, in order; a line starting with \";\" is a comment.\n"
                       "; Value lines 1 and 2 are read and not used.\n"
                       "Sample board\n"
                       "(unused)\n"
                       "; 3: the title of every heading, at most 32 characters.\n"
                       "Harbour Lights\n"
                       "; 4 and 5: the door's VPDAT.CNF and FORUM.DAT.\n" +
                       path("VPDAT.CNF") + "\n" + path("FORUM.DAT") +
                       "\n"
                       "; 6: the plain menu; the colour menu is this path with G added.\n" +
                       path("FORUMS.BBS") +
                       "\n"
                       "; 7: the header copied to the front of each menu (empty for none).\n" +
                       path("HEADER.BBS") +
                       "\n"
                       "; 8: the layout: Boxed, or Compact.\n"
                       "Boxed\n"
                       "; 9: colour codes C1 to C8, two hex digits each (background, foreground):\n"
                       ";    blank, frame, rest of row, title, number, name, P marker, F marker.\n"
                       "0F09070E0B0F0C0A\n";
    if (style == PathStyle::posix) return text;
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

int run_sample(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& folder = line.operands[0];
    const bool force = has_option(line, "--force");
    if (const std::string refusal = sample_folder_refusal(folder); !refusal.empty()) {
        err << message_start("sample") << refusal << "\n";
        return tool_status::usage;
    }
    DoorPlan door = sample_door();
    // Each header ends with a pause, so that a caller reads it before the first page
    // clears the screen.
    const std::string plain_header = "\r\n   Harbour Lights BBS \xC4 the forums of our networks\r\n"
                                     "   Pick a forum by its number.\r\n\r\n@MORE\r\n";
    // \xC4 is the CP437 horizontal line. A hex escape takes in every hex digit that follows it, so
    // a letter from A to F must not come directly behind; here the "@" ends it.
    const std::string colour_header = "@X0E\r\n   Harbour Lights BBS @X09\xC4@X0F the forums of "
                                      "our networks\r\n@X07   Pick a forum by its number.\r\n\r\n"
                                      "@MORE\r\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"QDX.CFG", sample_configuration(folder)},
        {"VPDAT.CNF", build_door_config(door)},
        {"FORUM.DAT", build_forum_file(door)},
        {"HEADER.BBS", plain_header},
        {"HEADER.BBSG", colour_header},
    };
    for (const auto& [name, bytes] : files) {
        // An operator's own header or a live door's files are never replaced unasked, and
        // a pipe or a device never: writing one in place would wait for a reader, or feed
        // whatever reads it, and leave no sample file behind.
        std::error_code ignored;
        const std::string path = join(folder, name);
        // symlink_status does not follow a link, so one that points nowhere still counts as
        // present. A type that cannot be determined (none) is passed over here, and any trouble is
        // left to the steps below.
        const auto type = std::filesystem::symlink_status(path, ignored).type();
        if (type == std::filesystem::file_type::not_found ||
            type == std::filesystem::file_type::none)
            continue;
        // Stands before the test of `force`, so --force does not get past it.
        if (names_pipe_or_device(path)) {
            err << message_start("sample") << path << ": not a regular file; nothing was written\n";
            return tool_status::file_failed;
        }
        if (!force) {
            err << message_start("sample") << path << ": " << exists_refusal << "\n";
            return tool_status::file_failed;
        }
    }
    // Comes after the loop, so a refusal there leaves no new folder behind.
    if (const HostError error = make_folder(folder)) {
        err << message_start("sample") << "cannot make the folder " << folder << ": "
            << host_words(error) << "\n";
        return tool_status::file_failed;
    }
    // The five files are put in place as one step, or none is; an interruption removes
    // the new ones.
    std::vector<WholeFile> whole;
    whole.reserve(files.size());
    for (const auto& [name, bytes] : files) whole.push_back({join(folder, name), bytes});
    ReplaceFailure failure;
    if (replace_files(whole, {}, program_name("sample"), err, failure) != ReplaceStatus::ok) {
        err << message_start("sample") << "cannot write " << failure.path << ": " << failure.reason
            << "\n";
        return tool_status::file_failed;
    }
    // The command names the configuration as sample_path writes it, so a folder ";x" appears as
    // "./;x/QDX.CFG" in the POSIX style.
    out << "Wrote the sample board to " << folder << "; run: qdx " << sample_path(folder, "QDX.CFG")
        << "\n";
    return tool_status::done;
}
