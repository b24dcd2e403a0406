#include "platform/console.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's own mode while a key is awaited, for the signal handlers to put back,
// and the mode of the wait, for going on after a stop.
termios saved_mode;
termios raw_mode;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int signal_count = sizeof ending_signals / sizeof ending_signals[0];

// Puts the terminal back, then lets the signal end the program as it would have.
// SA_RESETHAND has made its action the default again and SA_NODEFER lets it through.
void restore_and_raise(int signal_number) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    raise(signal_number);
}

// Ctrl-Z while waiting: the shell gets its terminal back as it was, and the wait its
// own mode when the program is continued.
void suspend_while_waiting(int) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction again;
    sigaction(SIGTSTP, &stop, &again);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &again, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
}

// Whether another byte arrives within `milliseconds`.
bool more_waiting(int milliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, milliseconds) > 0;
}

int read_byte() {
    unsigned char byte = 0;
    for (;;) {
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return key_none;
    }
}

}  // namespace

void prepare_console() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is this one.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            // No /dev/null to be had: nothing may be opened in the stream's place either.
            if (opened >= 0) close(opened);
            std::_Exit(127);
        }
    }
}

bool input_is_terminal() { return isatty(STDIN_FILENO) != 0; }

bool output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

int read_key_raw() {
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return read_byte();
    struct sigaction restoring = {};
    restoring.sa_handler = restore_and_raise;
    restoring.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&restoring.sa_mask);
    struct sigaction previous[signal_count];
    for (int i = 0; i < signal_count; ++i) {
        sigaction(ending_signals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) sigaction(ending_signals[i], &restoring, nullptr);
    }
    struct sigaction suspending = {};
    suspending.sa_handler = suspend_while_waiting;
    suspending.sa_flags = SA_NODEFER;
    sigemptyset(&suspending.sa_mask);
    struct sigaction previous_suspend;
    sigaction(SIGTSTP, nullptr, &previous_suspend);
    if (previous_suspend.sa_handler != SIG_IGN) sigaction(SIGTSTP, &suspending, nullptr);

    raw_mode = saved_mode;
    raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl-C interrupts
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
    int key = read_byte();
    // A key that sends a sequence (ESC [ A for an arrow) arrives all at once; a lone
    // Escape has nothing after it.
    if (key == 0x1B && more_waiting(50)) {
        while (more_waiting(10)) {
            char rest[32];
            if (read(STDIN_FILENO, rest, sizeof rest) <= 0) break;
        }
        key = key_other;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);

    for (int i = 0; i < signal_count; ++i) sigaction(ending_signals[i], &previous[i], nullptr);
    sigaction(SIGTSTP, &previous_suspend, nullptr);
    return key;
}
void binary_standard_output() {}
bool output_reader_gone() { return errno == EPIPE; }
