#include "driver/run.hpp"

#include <string_view>
#include <vector>

#include "door/load_door.hpp"
#include "driver/exit_status.hpp"
#include "menu/frame.hpp"
#include "menu/write_menu.hpp"
#include "platform/files.hpp"
#include "platform/interrupts.hpp"
#include "platform/lock.hpp"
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

// The run's input that `menu` names, however it is spelled; empty when it names none.
std::string input_named_by(const std::string& menu, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (!input.empty() && same_file(menu, input)) return input;
    return std::string();
}

// Closes and removes the new menus not yet put in place; the old ones stay.
void abandon_menus(PendingFile* files, std::size_t count, MenuLock& lock) {
    for (std::size_t i = 0; i < count; ++i) abandon_replace(files[i]);
    unlock_menus(lock);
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

    // Both new menus are made whole before either replaces its old one, so a failure
    // anywhere before the renames leaves the old pair as it was.
    const ForumGroups groups = group_forums(door);
    const MenuSource source{settings, door, groups};
    const bool compact = settings.compact_layout;
    const std::string paths[2] = {settings.menu_path, settings.menu_path + "G"};
    const std::vector<std::string> inputs = {argv[1], settings.door_config_path,
                                             settings.forum_file_path,
                                             header_source(compact, Variant::plain, settings),
                                             header_source(compact, Variant::colour, settings)};
    PendingFile files[2];
    MenuLock lock;
    const Variant variants[2] = {Variant::plain, Variant::colour};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& path = paths[i];
        out << "\nWriting to " << path << '\n';
        out.flush();
        std::string input = input_named_by(path, inputs);
        if (!input.empty()) {
            abandon_menus(files, i, lock);
            say_why(errors, path, "the same file as the input " + input + "; nothing was written");
            return report_error(exit_status::cannot_write_menu, path, out);
        }
        if (i == 0) lock_menus({paths[0], paths[1]}, lock);
        MenuStatus made = prepare_menu(menu_layout(compact, variants[i], settings),
                                       header_source(compact, variants[i], settings), path,
                                       source, files[i]);
        if (made != MenuStatus::ok) {
            abandon_menus(files, i, lock);
            say_why(errors, path, files[i].reason);
            if (made == MenuStatus::cannot_open)
                return report_error(exit_status::cannot_write_menu, path, out);
            out << "\nError writing " << path << ".\n";
            return exit_status::write_failed;
        }
    }

    hold_interrupts();
    for (std::size_t i = 0; i < 2; ++i) {
        if (put_in_place(files[i]) != ReplaceStatus::ok) {
            abandon_menus(files + i + 1, 1 - i, lock);
            release_interrupts();
            say_why(errors, paths[i], files[i].reason);
            out << "\nError writing " << paths[i] << ".\n";
            return exit_status::write_failed;
        }
    }
    release_interrupts();
    for (const PendingFile& file : files) flush_folder(file);
    unlock_menus(lock);
    return exit_status::ok;
}
