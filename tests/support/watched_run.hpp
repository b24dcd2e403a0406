// Runs of qdx that a test watches as they go and may interrupt: what they say is read as
// it comes, under limits on file size and memory, and a run can be stopped part way
// through writing its colour menu into a FIFO.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "board.hpp"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_sanitizer = true;  // a limit on address space stops a sanitized program
#else
constexpr bool under_sanitizer = false;
#endif

// A run of qdx that the test can watch and interrupt: its standard output and error
// are read as they come.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    RunResult result;
};

struct Limits {
    long long file_size = -1;  // RLIMIT_FSIZE, SIGXFSZ left as qdx sets it
    long long memory = -1;     // RLIMIT_AS
};

// Starts `command` (words split at blanks) with `args` in `folder`, with SIGPIPE and
// SIGXFSZ as a shell leaves them, so that what qdx does with them is its own.
Child start_command(const std::string& command, const std::vector<std::string>& args,
                    const std::string& folder, const Limits& limits = {});

// Starts qdx on the board's QDX.CFG in `folder`, as start_command does.
Child start_qdx(const std::string& folder, const Limits& limits = {});

// Waits until the child's standard output holds `text`; false at the deadline or its end.
bool wait_for_output(Child& child, const std::string& text);
// Waits until the child's standard error holds `text`, as it comes (in the bytes it is
// written in); false at the deadline or once the child has closed it.
bool wait_for_errors(Child& child, const std::string& text);

// Reads the child to its end and waits for it; a child still running at the deadline is
// killed, so the test fails rather than hangs.
RunResult finish(Child& child);

// The new files a run leaves while it is writing: a dot, the menu's name, whose it is.
std::vector<std::string> temporaries(const std::string& folder);

// The colour menu is a FIFO read by the test: the run writes the plain menu whole
// beside the old one, then stops in the colour menu's write once the pipe is full.
struct StoppedRun {
    TempFolder folder;
    Child child;
    int reader = -1;     // the FIFO's reading end
    std::string colour;  // what has come through it so far
};

// Starts a run over large_door() and waits until it is stopped in the colour menu's write,
// the plain menu whole beside the old one and not yet in place. `ignored`, when not 0, is
// a signal the run starts with ignored, as nohup or a shell starts a program.
void start_stopped_run(StoppedRun& run, int ignored = 0);

// Reads the FIFO of a stopped run until the run closes it, or at a deadline.
void read_to_end(StoppedRun& run);
