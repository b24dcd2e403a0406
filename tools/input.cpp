/*
 * Reads the files a command is given and puts each failure into words on the caller's error
 * stream. read_menu_input chooses by the path's ending: a menu file goes through read_input, while
 * a configuration is loaded as a board and its menu built in memory. Both ways first call
 * note_working_on, which rewrites the one shared message that the out-of-memory handler prints, so
 * the note has to come before the work that may exhaust memory.
 */
#include "tools/input.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "board/load_board.hpp"
#include "menu/menu_paths.hpp"
#include "menu/write_menu.hpp"
#include "platform/interrupts.hpp"
#include "tools/messages.hpp"

namespace {

// The message said when memory runs out, made before the file is worked on: once memory
// is gone, nothing more can be built. A plain array, so that it needs no memory itself.
char out_of_memory_message[1024] = "qdxtool: out of memory\n";

// Runs as the new-handler, which may not simply return, since operator new would then try again
// and call it anew. _Exit runs no destructors or exit handlers, so unfinished files are removed
// and stdout is flushed here by hand.
[[noreturn]] void out_of_memory() {
    remove_unfinished();
    std::fflush(stdout);
    std::fputs(out_of_memory_message, stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

std::string read_failure(const HostError& error) {
    if (error.fault == HostFault::not_regular) return "not a regular file";
    if (error.fault == HostFault::too_big)
        return "larger than " + std::to_string(input_limit >> 20) + " MiB";
    return host_words(error);
}

bool names_pipe_or_device(const std::string& path) {
    std::error_code ignored;
    // The error_code overload doesn't throw: a path that can't be examined comes back as none or
    // not_found, and the answer is then false.
    const auto type = std::filesystem::status(path, ignored).type();
    return type != std::filesystem::file_type::regular &&
           type != std::filesystem::file_type::directory &&
           type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

void note_working_on(std::string_view command, std::string_view path) {
    // A path too long for the message is cut; what is left still tells the file.
    constexpr std::string_view tail = "out of memory\n";
    // Built before the array is touched: if this allocation itself fails, the handler still prints
    // the earlier message whole.
    const std::string start = message_start(command);
    // 1024 less the closing zero and the 14 bytes of the tail leaves 1009, so the zero lands at
    // index 1023 at the latest.
    std::size_t room = sizeof out_of_memory_message - 1 - tail.size();
    std::size_t at = 0;
    const std::string_view colon = path.empty() ? std::string_view() : std::string_view(": ");
    // After "qdxtool show: " (14 bytes) a path of 2000 bytes gets the remaining 995, and the colon
    // then gets 0.
    for (std::string_view piece : {std::string_view(start), path, colon}) {
        std::size_t take = piece.size() < room - at ? piece.size() : room - at;
        piece.copy(out_of_memory_message + at, take);
        at += take;
    }
    tail.copy(out_of_memory_message + at, tail.size());
    out_of_memory_message[at + tail.size()] = '\0';
}

bool read_input(std::string_view command, const std::string& path, std::string& out,
                std::ostream& err) {
    note_working_on(command, path);
    const HostError error = read_regular_file(path, input_limit, out);
    if (!error) return true;
    err << message_start(command) << "cannot read " << path << ": " << read_failure(error) << "\n";
    return false;
}

bool configuration_may_be_read(std::string_view command, const std::string& path, InputFile& held,
                               std::ostream& err) {
    const HostError error = hold_pipe(path, held);
    if (!error) return true;
    err << message_start(command) << "cannot read " << path << ": " << host_words(error) << "\n";
    return false;
}

bool names_configuration(std::string_view path) {
    constexpr std::string_view suffix = ".CFG";
    // Without this check the subtraction below would wrap round and substr would throw; ".CFG"
    // alone passes.
    if (path.size() < suffix.size()) return false;
    const std::string_view end = path.substr(path.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = end[i] >= 'a' && end[i] <= 'z' ? static_cast<char>(end[i] - 'a' + 'A')
                                                      : end[i];
        if (c != suffix[i]) return false;
    }
    return true;
}

bool read_menu_input(std::string_view command, const std::string& path, Variant variant,
                     std::string& out, std::ostream& err) {
    if (!names_configuration(path)) return read_input(command, path, out, err);
    note_working_on(command, path);
    // Lives in this scope so that it outlasts load_board below.
    InputFile held;
    if (!configuration_may_be_read(command, path, held, err)) return false;
    Board board;
    BoardError error;
    if (!load_board(path, board, error)) {
        err << message_start(command) << board_error_text(error) << "\n";
        return false;
    }
    const MenuSettings& settings = board.settings;
    const bool compact = settings.compact_layout;
    const MenuSource source{settings, board.door};
    std::string reason;
    std::string note;
    const MenuStatus made = menu_bytes(menu_layout(compact, variant, settings),
                                       header_path(menu_paths(settings), variant), source, out,
                                       reason, note);
    // A note alone is no failure: with status ok the function still returns true.
    if (!note.empty()) err << message_start(command) << note << "; the menu goes without it\n";
    if (made == MenuStatus::ok) return true;
    err << message_start(command) << "cannot read " << reason << "\n";
    return false;
}

void report_out_of_memory() { std::set_new_handler(out_of_memory); }

namespace {

// Set before any other of qdxtool's own objects is made: a run with too little memory to
// reach main says so, rather than ending in an exception that no memory is left to throw.
struct EarlyOutOfMemory {
    EarlyOutOfMemory() { report_out_of_memory(); }
};
// 101 is the earliest priority open to programs, as 0 to 100 are reserved. The message array is
// initialised statically, so it is ready even then.
[[gnu::init_priority(101)]] EarlyOutOfMemory early_out_of_memory;

}  // namespace
