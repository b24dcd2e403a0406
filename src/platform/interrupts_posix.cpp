// The handler may run between any two steps of the program, so it only reads names
// prepared beforehand in fixed buffers, and calls nothing but unlinkat, signal and raise.
#include "platform/interrupts.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int unfinished_slots = static_cast<int>(most_unfinished_files);
constexpr std::size_t slot_size = PATH_MAX;

// The process's new files: a slot's name is written before it is marked used.
char unfinished_names[unfinished_slots][slot_size];
int unfinished_folders[unfinished_slots];  // the open folder each name is in
volatile std::sig_atomic_t unfinished_used[unfinished_slots];

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void remove_all_unfinished() {
    for (int slot = 0; slot < unfinished_slots; ++slot)
        if (unfinished_used[slot]) unlinkat(unfinished_folders[slot], unfinished_names[slot], 0);
}

extern "C" void on_interrupt(int signal_number) {
    int saved = errno;
    remove_all_unfinished();
    // Ends the process by the same signal: it is delivered with its default action as
    // soon as the handler returns.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    errno = saved;
}

sigset_t caught_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : caught_signals) sigaddset(&set, signal_number);
    return set;
}

}  // namespace

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = caught_set();  // one handler at a time
    for (int signal_number : caught_signals) {
        struct sigaction before {};
        sigaction(signal_number, nullptr, &before);
        if (before.sa_handler == SIG_IGN) continue;  // nohup and the like keep theirs
        sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void hold_interrupts() {
    sigset_t set = caught_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_interrupts() {
    sigset_t set = caught_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void settle_interrupts() {
    sigset_t set = caught_set();
    sigset_t waiting;
    if (sigpending(&waiting) == 0) {
        for (int signal_number : caught_signals) {
            if (!sigismember(&waiting, signal_number)) continue;
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal_number);
            int taken = 0;
            sigwait(&one, &taken);
        }
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void note_unfinished(std::intptr_t folder, const std::string&, const std::string& name) {
    if (name.size() >= slot_size) return;
    for (int slot = 0; slot < unfinished_slots; ++slot) {
        if (unfinished_used[slot]) continue;
        std::memcpy(unfinished_names[slot], name.c_str(), name.size() + 1);
        unfinished_folders[slot] = static_cast<int>(folder);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        unfinished_used[slot] = 1;
        return;
    }
}

void forget_unfinished(std::intptr_t folder, const std::string&, const std::string& name) {
    for (int slot = 0; slot < unfinished_slots; ++slot)
        if (unfinished_used[slot] && unfinished_folders[slot] == static_cast<int>(folder) &&
            name == unfinished_names[slot])
            unfinished_used[slot] = 0;
}

void remove_unfinished() {
    remove_all_unfinished();
    for (int slot = 0; slot < unfinished_slots; ++slot) unfinished_used[slot] = 0;
}
