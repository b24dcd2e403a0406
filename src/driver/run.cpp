#include "driver/run.hpp"

#include <string_view>
#include <vector>

#include "board/board_notes.hpp"
#include "board/load_board.hpp"
#include "driver/board_failure.hpp"
#include "driver/exit_status.hpp"
#include "driver/messages.hpp"
#include "menu/menu_paths.hpp"
#include "menu/menu_sink.hpp"
#include "menu/write_menu.hpp"
#include "platform/files.hpp"
#include "replace/replacement.hpp"
#include "settings/read_settings.hpp"
#include "version.hpp"

namespace {

// The release, as --version, NEWS and the packages name it.
constexpr std::string_view version = qdx_version;
constexpr std::size_t banner_indent = 20;

// The banner's box on the console, as UTF-8.
constexpr std::string_view box_top = "\u2554"
                                     "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                     "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                     "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                     "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                     "\u2550\u2550"
                                     "\u2557";
constexpr std::string_view box_bottom =
    "\u255A"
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

// One line on standard error: the file and why it failed.
void say_why(std::ostream& errors, const std::string& path, const std::string& reason) {
    say_line(errors, path + ": " + reason);
}

// The historic message of a menu that failed part way, and why on standard error.
int report_write_error(std::ostream& out, std::ostream& errors, const std::string& path,
                       const std::string& reason) {
    say_why(errors, path, reason);
    out << "\nError writing " << path << ".\n";
    return exit_status::write_failed;
}

// What the configuration and the door's files bring beyond what qdx reads, before the run
// goes on as it always has: the configuration's notes once it is read, the door's once
// both of its files are.
void say_notes(std::ostream& errors, const std::string& config_path, const SettingsReader& reader,
               const Board& board, bool loaded) {
    std::vector<BoardNote> notes = configuration_notes(config_path, reader);
    if (loaded)
        for (BoardNote& note : door_notes(board)) notes.push_back(std::move(note));
    for (const BoardNote& note : notes) say_line(errors, note.where + ": " + note.text);
}

enum class Asked { nothing, help, version };

// A view, not a string: nothing may need memory before main sets what running out does.
constexpr std::string_view help_text =
    "usage: qdx CONFIGFILE\n"
    "Writes the forum menus that the configuration file names: the plain menu and the\n"
    "colour menu beside it. Run qdxtool check CONFIGFILE first to see what a run will\n"
#ifdef _WIN32
    "make; the manual, QDX.TXT beside qdx.exe, has the rest.\n";
#else
    "make; the manual, qdx(1), has the rest.\n";
#endif

// What a newcomer types to ask for help (on Windows "/?") or the version; a file of that
// name is still read as the configuration.
Asked asked_for(const std::string& argument) {
    Asked asked = Asked::nothing;
    if (argument == "-h" || argument == "--help" || argument == "/?") asked = Asked::help;
    if (argument == "-V" || argument == "--version") asked = Asked::version;
    if (asked == Asked::nothing) return asked;
    InputFile file;
    return open_regular(argument, file).fault == HostFault::missing ? asked : Asked::nothing;
}

}  // namespace

void show_banner(std::ostream& out) {
    banner_line(out, box_top);
    // "v1.0" is the version of the menus and messages qdx writes, which every release keeps;
    // it is not the release's number.
    banner_line(out, std::string(box_side) + "       Quorvindelbrasko (QDX) v1.0        " +
                         std::string(box_side));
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

int run(int argc, const char* const argv[], std::ostream& out, std::ostream& errors) {
    show_banner(out);
    if (argc != 2) return show_usage(out);
    const Asked asked = asked_for(argv[1]);
    if (asked != Asked::nothing) {
        // What is asked goes to standard error, so that standard output stays as it always
        // was: the banner, then the run.
        if (asked == Asked::help) errors << help_text;
        else errors << "qdx " << version << " (" << qdx_build << ")\n";
        return exit_status::ok;
    }

    out.flush();
    Board board;
    BoardError error;
    SettingsReader reader;
    const bool loaded = load_board(argv[1], reader, board, error);
    if (loaded || error.file != BoardFile::configuration)
        say_notes(errors, argv[1], reader, board, loaded);
    if (!loaded) return report_board_error(error, out, errors);
    const MenuSettings& settings = board.settings;

    // Both new menus are made whole before either replaces its old one, and the commit
    // puts both in place or neither, so a failure anywhere leaves the old pair as it was.
    // What is not committed goes with `replacement`.
    const MenuSource source{settings, board.door};
    const bool compact = settings.compact_layout;
    const MenuPaths menus = menu_paths(settings);
    const std::vector<std::string> paths = {menus.plain, menus.colour};
    const std::vector<std::string> inputs = {argv[1], settings.door_config_path,
                                             settings.forum_file_path, menus.plain_header,
                                             menus.colour_header};
    const Variant variants[2] = {Variant::plain, Variant::colour};
    Replacement replacement;
    ReplaceFailure failure;
    MenuSink sink = run_sink(std::move(board.buffer));
    std::string last_note;
    HeldHeader held;  // the compact menus' one header, read once for both
    const bool one_header = menus.plain_header == menus.colour_header;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        out << "\nWriting to " << paths[i] << '\n';
        out.flush();
        if (i == 0 && !lock_replacement(replacement, paths, "qdx", errors, failure))
            return report_write_error(out, errors, failure.path, failure.reason);
        PendingFile& file = replaced_file(replacement, i);
        if (start_file(replacement, i, inputs) != ReplaceStatus::ok) {
            say_why(errors, paths[i], file.reason);
            return report_error(exit_status::cannot_write_menu, paths[i], out);
        }
        std::string note;
        sink.file = &file;
        const Layout layout = menu_layout(compact, variants[i], settings);
        const std::string& header = header_path(menus, variants[i]);
        MenuStatus made = one_header ? fill_menu(layout, header, source, sink, note, held)
                                     : fill_menu(layout, header, source, sink, note);
        if (!note.empty() && note != last_note) say_line(errors, note);
        last_note = note;
        if (made == MenuStatus::header_failed) {
            say_line(errors, file.reason);
            out << "\nError writing " << paths[i] << ".\n";
            return exit_status::write_failed;
        }
        if (made != MenuStatus::ok || finish_file(replacement, i) != ReplaceStatus::ok)
            return report_write_error(out, errors, paths[i], file.reason);
    }
    if (commit_replacement(replacement, failure) != ReplaceStatus::ok)
        return report_write_error(out, errors, failure.path, failure.reason);
    return exit_status::ok;
}
