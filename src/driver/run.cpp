#include "driver/run.hpp"

#include <string_view>

#include "door/load_door.hpp"
#include "driver/exit_status.hpp"
#include "menu/frame.hpp"
#include "menu/write_menu.hpp"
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

int report_door_error(std::ostream& out, DoorStatus status, std::string_view file) {
    out << (status == DoorStatus::cannot_open ? "Error opening " : "Error reading ") << file << '\n';
    return exit_status::cannot_open;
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

int run(int argc, const char* const argv[], std::ostream& out) {
    show_banner(out);
    if (argc != 2) return show_usage(out);

    MenuSettings settings;
    switch (read_settings(argv[1], settings)) {
    case SettingsStatus::ok: break;
    case SettingsStatus::cannot_open: return report_error(1, "", out);
    case SettingsStatus::read_failed: return report_error(2, "", out);
    }

    DoorData door;
    DoorStatus status = load_door_config(settings.door_config_path, door);
    if (status != DoorStatus::ok) return report_door_error(out, status, "VPDAT.CNF");
    status = load_forum_file(settings.forum_file_path, door);
    if (status != DoorStatus::ok) return report_door_error(out, status, "FORUM.DAT");

    const ForumGroups groups = group_forums(door);
    const MenuSource source{settings, door, groups};
    for (Variant variant : {Variant::plain, Variant::colour}) {
        std::string path = settings.menu_path + (variant == Variant::colour ? "G" : "");
        out << "\nWriting to " << path << '\n';
        MenuStatus written = settings.compact_layout ? write_compact_menu(variant, path, source)
                                                     : write_boxed_menu(variant, path, source);
        if (written == MenuStatus::cannot_open)
            return report_error(exit_status::cannot_write_menu, path, out);
        if (written == MenuStatus::write_failed) {
            out << "\nError writing " << path << ".\n";
            return exit_status::write_failed;
        }
    }
    return exit_status::ok;
}
