// The handler may run between any two steps of the program, so it only reads names
// prepared beforehand in fixed buffers, and calls nothing but unlink, signal and raise.
#include "platform/interrupts.hpp"

#include <cerrno>
#include <climits>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int unfinished_slots = 4;  // a run writes two menus at a time
constexpr std::size_t slot_size = PATH_MAX;

// The process's new files: a slot's name is written before it is marked used.
char unfinished_names[unfinished_slots][slot_size];
volatile std::sig_atomic_t unfinished_used[unfinished_slots];

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void remove_all_unfinished() {
    for (int slot = 0; slot < unfinished_slots; ++slot)
        if (unfinished_used[slot]) unlink(unfinished_names[slot]);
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

void note_unfinished(const std::string& made) {
    if (made.size() >= slot_size) return;
    for (int slot = 0; slot < unfinished_slots; ++slot) {
        if (unfinished_used[slot]) continue;
        std::memcpy(unfinished_names[slot], made.c_str(), made.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        unfinished_used[slot] = 1;
        return;
    }
}

void forget_unfinished(const std::string& made) {
    for (int slot = 0; slot < unfinished_slots; ++slot)
        if (unfinished_used[slot] && made == unfinished_names[slot]) unfinished_used[slot] = 0;
}

void remove_unfinished() {
    remove_all_unfinished();
    for (int slot = 0; slot < unfinished_slots; ++slot) unfinished_used[slot] = 0;
}
