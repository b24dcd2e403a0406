#include "driver/run.hpp"

#include <string_view>
#include <vector>

#include "door/load_door.hpp"
#include "driver/exit_status.hpp"
#include "menu/frame.hpp"
#include "menu/write_menu.hpp"
#include "platform/files.hpp"
#include "platform/replacement.hpp"
#include "settings/read_settings.hpp"
#include "version.hpp"

namespace {

constexpr std::string_view version = qdx_version;
static_assert(version.size() <= 3, "the banner's box holds a version of three characters");
constexpr std::size_t banner_indent = 20;

// The banner's box on the console, as UTF-8.
constexpr std::string_view box_top = "\u2554"
                                     "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                     "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                     "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                     "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                     "\u2550\u2550"
                                     "\u2557";
constexpr std::string_view box_bottom = "\u255A"
                                        "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                        "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                        "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                        "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                        "\u2550\u2550"
                                        "\u255D";
constexpr std::string_view box_side = "\u2551";

void banner_line(std::ostream& out, std::string_view text) {
    out << std::string(banner_indent, ' ') << text << '\n';
}

// The version in a field of three, as the banner has always shown it.
std::string version_field() {
    std::string field(version);
    if (field.size() < 3) field.insert(0, 3 - field.size(), ' ');
    return field;
}

// One line on standard error: the file and why it failed.
void say_why(std::ostream& errors, const std::string& path, const std::string& reason) {
    errors << "qdx: " << path << ": " << reason << '\n';
}

int report_door_error(std::ostream& out, std::ostream& errors, DoorStatus status,
                      std::string_view file, const std::string& path) {
    std::string reason = status == DoorStatus::cannot_open ? system_reason()
                                                           : "the file ends before its records do";
    out << (status == DoorStatus::cannot_open ? "Error opening " : "Error reading ") << file << '\n';
    say_why(errors, path, reason);
    return exit_status::cannot_open;
}

// The historic message of a menu that failed part way, and why on standard error.
int report_write_error(std::ostream& out, std::ostream& errors, const std::string& path,
                       const std::string& reason) {
    say_why(errors, path, reason);
    out << "\nError writing " << path << ".\n";
    return exit_status::write_failed;
}

}  // namespace

void show_banner(std::ostream& out) {
    banner_line(out, box_top);
    banner_line(out, std::string(box_side) + "       Quorvindelbrasko (QDX) v" + version_field() +
                         "        " + std::string(box_side));
    banner_line(out, std::string(box_side) + "        Especially for Gap BBSes          " +
                         std::string(box_side));
    banner_line(out, std::string(box_side) + "        running the VeldoPax door         " +
                         std::string(box_side));
    banner_line(out, box_bottom);
    out << '\n';
}

int show_usage(std::ostream& out) {
    out << "Incorrect syntax! Correct command line should read:\n"
           "QDX QDX.CFG\n"
           "where QDX.CFG is the configuration file of the QDX program\n";
    return exit_status::usage;
}

int report_error(int code, const std::string& path, std::ostream& out) {
    switch (code) {
    case 1: out << "\nUnable to open configuration file for reading.\n"; break;
    case 2: out << "\nError reading in configuration file.\n"; break;
    case 3: out << "\nUnable to open " << path << " for writing.\n"; break;
    default: out << "\nUnknown err number " << code << ", please contact programmer\n"; break;
    }
    return code;
}

int run(int argc, const char* const argv[], std::ostream& out, std::ostream& errors) {
    show_banner(out);
    if (argc != 2) return show_usage(out);

    MenuSettings settings;
    out.flush();
    switch (read_settings(argv[1], settings)) {
    case SettingsStatus::ok: break;
    case SettingsStatus::cannot_open:
        say_why(errors, argv[1], system_reason());
        return report_error(1, "", out);
    case SettingsStatus::read_failed:
        say_why(errors, argv[1], system_reason());
        return report_error(2, "", out);
    }

    DoorData door;
    DoorStatus status = load_door_config(settings.door_config_path, door);
    if (status != DoorStatus::ok)
        return report_door_error(out, errors, status, "VPDAT.CNF", settings.door_config_path);
    status = load_forum_file(settings.forum_file_path, door);
    if (status != DoorStatus::ok)
        return report_door_error(out, errors, status, "FORUM.DAT", settings.forum_file_path);

    // Both new menus are made whole before either replaces its old one, and the commit
    // puts both in place or neither, so a failure anywhere leaves the old pair as it was.
    // What is not committed goes with `replacement`.
    const ForumGroups groups = group_forums(door);
    const MenuSource source{settings, door, groups};
    const bool compact = settings.compact_layout;
    const std::vector<std::string> paths = {settings.menu_path, settings.menu_path + "G"};
    const std::vector<std::string> inputs = {argv[1], settings.door_config_path,
                                             settings.forum_file_path,
                                             header_source(compact, Variant::plain, settings),
                                             header_source(compact, Variant::colour, settings)};
    const Variant variants[2] = {Variant::plain, Variant::colour};
    Replacement replacement;
    std::string last_note;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        out << "\nWriting to " << paths[i] << '\n';
        out.flush();
        if (i == 0 && !lock_replacement(paths, replacement))
            return report_write_error(out, errors, paths[i], replacement.reason);
        PendingFile& file = replacement.files[i].file;
        if (start_file(replacement, i, inputs) != ReplaceStatus::ok) {
            say_why(errors, paths[i], file.reason);
            return report_error(exit_status::cannot_write_menu, paths[i], out);
        }
        std::string note;
        const std::string header = header_source(compact, variants[i], settings);
        MenuStatus made = fill_menu(menu_layout(compact, variants[i], settings), header, source,
                                    file, note);
        if (!note.empty() && note != last_note) errors << "qdx: " << note << '\n';
        last_note = note;
        if (made == MenuStatus::header_failed) {
            errors << "qdx: " << file.reason << '\n';
            out << "\nError writing " << paths[i] << ".\n";
            return exit_status::write_failed;
        }
        if (made != MenuStatus::ok || finish_file(replacement, i) != ReplaceStatus::ok)
            return report_write_error(out, errors, paths[i], file.reason);
    }
    if (commit_replacement(replacement) != ReplaceStatus::ok)
        return report_write_error(out, errors, paths[replacement.failed], replacement.reason);
    return exit_status::ok;
}
