// The console's handler runs on a thread of its own: it waits while files are being
// renamed, removes the new files not yet in place and ends the process as Ctrl-C does.
// The new files are opened sharing deletion, so they can be removed while still open.
#include "platform/interrupts.hpp"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/files_windows.hpp"

namespace {

constexpr int unfinished_slots = static_cast<int>(most_unfinished_files);
constexpr std::size_t slot_size = MAX_PATH;

// The process's new files: a slot's name is written before it is marked used.
char unfinished_names[unfinished_slots][slot_size];
std::atomic<bool> unfinished_used[unfinished_slots];
std::atomic<bool> renaming{false};
std::atomic<bool> settled{false};

constexpr DWORD control_c_exit = 0xC000013A;  // STATUS_CONTROL_C_EXIT, as the default handler ends

void remove_all_unfinished() {
    for (int slot = 0; slot < unfinished_slots; ++slot)
        if (unfinished_used[slot]) delete_name(unfinished_names[slot]);
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        while (renaming && !settled) Sleep(10);
        if (settled) ExitProcess(0);
        remove_all_unfinished();
        ExitProcess(control_c_exit);
    default: return FALSE;
    }
}

}  // namespace

void catch_interrupts() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void hold_interrupts() { renaming = true; }

void release_interrupts() { renaming = false; }

// The renames all succeeded: an interruption that waited for them ends the run with the
// status of a good run, and the console's handler keeps waiting until the run ends.
void settle_interrupts() { settled = true; }

void note_unfinished(std::intptr_t, const std::string& folder_path, const std::string& name) {
    const std::string made = folder_path + name;
    if (made.size() >= slot_size) return;
    for (int slot = 0; slot < unfinished_slots; ++slot) {
        if (unfinished_used[slot]) continue;
        std::memcpy(unfinished_names[slot], made.c_str(), made.size() + 1);
        unfinished_used[slot] = true;
        return;
    }
}

void forget_unfinished(std::intptr_t, const std::string& folder_path, const std::string& name) {
    const std::string made = folder_path + name;
    for (int slot = 0; slot < unfinished_slots; ++slot)
        if (unfinished_used[slot] && made == unfinished_names[slot]) unfinished_used[slot] = false;
}

void remove_unfinished() {
    remove_all_unfinished();
    for (int slot = 0; slot < unfinished_slots; ++slot) unfinished_used[slot] = false;
}
