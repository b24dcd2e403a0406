/*
 * Starts programs on pipes and follows them as they run, gathering what they say into the child's
 * result, with a 20-second limit on each wait. A start fills a Child with the process number and
 * two descriptors; the waits and finish then read through one helper, so text read while waiting
 * is still there for finish. A descriptor below zero means that pipe is closed. The stopped run
 * puts a FIFO where the colour menu goes, and reading that FIFO to its end lets the run go on.
 */
#include "watched_run.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "replaced_menus.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto deadline_span = std::chrono::seconds(20);

// Reads what is waiting on the child's pipes, for up to `wait_ms`; false once both closed.
bool read_some(Child& child, int wait_ms) {
    if (child.out < 0 && child.err < 0) return false;
    read_ready(child.out, child.err, child.result, wait_ms);
    return true;
}

}  // namespace

Child start_command(const std::string& command, const std::vector<std::string>& args,
                    const std::string& folder, const Limits& limits) {
    RunOptions options = in_folder(folder);
    options.shell_signals = true;
    options.file_size_limit = limits.file_size;
    options.memory_limit = limits.memory;
    StartedProgram started = start_program(command, args, options);
    Child child;
    child.pid = started.pid;
    child.out = started.out;
    child.err = started.err;
    return child;
}

Child start_qdx(const std::string& folder, const Limits& limits) {
    return start_command(qdx_program(), {"QDX.CFG"}, folder, limits);
}

bool wait_for_output(Child& child, const std::string& text) {
    auto deadline = Clock::now() + deadline_span;
    while (child.result.output.find(text) == std::string::npos) {
        if (Clock::now() > deadline || !read_some(child, 20)) return false;
    }
    return true;
}

bool wait_for_errors(Child& child, const std::string& text) {
    auto deadline = Clock::now() + deadline_span;
    while (child.result.errors.find(text) == std::string::npos) {
        // Standard output may still be open when standard error closes, and read_some would then
        // go on answering true, so the closed error pipe is checked here.
        if (Clock::now() > deadline || child.err < 0 || !read_some(child, 20)) return false;
    }
    return true;
}

RunResult finish(Child& child) {
    auto deadline = Clock::now() + deadline_span;
    int raw = 0;
    bool ended = false;
    while (!ended) {
        // Reading goes on while the child runs, since a child blocked on a full pipe would never
        // end.
        read_some(child, 20);
        if (waitpid(child.pid, &raw, WNOHANG) == child.pid) ended = true;
        else if (Clock::now() > deadline) kill(child.pid, SIGKILL);
    }
    while (read_some(child, 0) && (child.out >= 0 || child.err >= 0)) {
    }
    // An ending by signal is told as a shell tells it: SIGKILL, number 9, gives 137.
    child.result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return child.result;
}

std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : folder_names(folder))
        if (name.front() == '.' && name.find(".qdx-") != std::string::npos) found.push_back(name);
    return found;
}

void start_stopped_run(StoppedRun& run, int ignored) {
    write_board(run.folder, {}, large_door());
    write_bytes(run.folder / "FORUMS", "old plain menu");
    ASSERT_EQ(mkfifo((run.folder / "FORUMSG").c_str(), 0644), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the run that writes starts only
    // further down. O_CLOEXEC keeps the run from holding a reading end of its own pipe.
    run.reader = open((run.folder / "FORUMSG").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(run.reader, 0);
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across fork and exec, so it is set just for the start and
    // put back right after.
    if (ignored != 0) sigaction(ignored, &ignore, &before);
    run.child = start_qdx(run.folder.path);
    if (ignored != 0) sigaction(ignored, &before, nullptr);
    ASSERT_TRUE(wait_for_output(run.child, "\nWriting to FORUMSG\n"));
    // Some of the colour menu has come through: the run is writing it.
    pollfd fd{run.reader, POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 20000), 1);
    char some[16];
    ssize_t got = read(run.reader, some, sizeof some);
    ASSERT_GT(got, 0);
    run.colour.assign(some, static_cast<std::size_t>(got));
    ASSERT_EQ(temporaries(run.folder.path).size(), 1u);  // the plain menu, whole, not yet in place
}

void read_to_end(StoppedRun& run) {
    auto deadline = Clock::now() + deadline_span;
    char buffer[65536];
    while (Clock::now() < deadline) {
        pollfd fd{run.reader, POLLIN, 0};
        if (poll(&fd, 1, 20) <= 0) continue;
        ssize_t got = read(run.reader, buffer, sizeof buffer);
        if (got == 0) return;  // the run has closed it
        if (got > 0) run.colour.append(buffer, static_cast<std::size_t>(got));
    }
}
