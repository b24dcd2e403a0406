// What the tests share: temporary folders, files, and running the real programs.
#pragma once

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The rows of a table that cannot run here, each named with why. A test that has some
// ends `if (!skipped.said.empty()) GTEST_SKIP() << skipped.said;`, once its other rows
// have run: it is reported skipped, never passed, and says which rows went unseen.
struct SkippedRows {
    std::string said;
    void add(std::string_view row, std::string_view why) {
        said.append(said.empty() ? "not run here: " : "; ").append(row).append(" (").append(why);
        said += ')';
    }
};

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
bool exists(const std::string& path);

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> folder_names(const std::string& path);

// Every name in a folder with what it holds, links not followed: a file's bytes,
// "link to TARGET", "fifo" (never read, so never waited on) or "folder".
std::map<std::string, std::string> folder_contents(const std::string& path);

struct RunResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Passes when the run ended with status 0; otherwise the failure shows the status and what
// the program wrote on standard error, which says why.
testing::AssertionResult ended_well(const RunResult& run);

struct RunOptions {
    std::string folder;                    // working folder; empty for the current one
    long long file_size_limit = -1;        // RLIMIT_FSIZE in bytes for the child, SIGXFSZ ignored
    int umask = 022;                       // the child's file creation mask
    std::vector<std::string> environment;  // NAME=value pairs set in the child
    long long memory_limit = -1;           // RLIMIT_AS in bytes for the child
    bool shell_signals = false;            // SIGPIPE and SIGXFSZ at their default action, as a
                                           // shell leaves them, and no core dumps
};

// A program started and not yet waited for; its standard output and error are pipes.
struct StartedProgram {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
    int err = -1;  // read end of its standard error
};

// Starts `program` (words split at blanks) with `args` and no standard input.
StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options = {});

// Reads what is waiting on a started program's two pipes, for up to `wait_ms`, into
// `result`; a pipe found closed is closed here and set to -1. Returns poll's count: 0 when
// nothing came, negative when poll failed.
int read_ready(int& out, int& err, RunResult& result, int wait_ms);

// Options that run a program in `folder`.
RunOptions in_folder(const std::string& folder);

// Runs `program` with `args` and waits for it, with no standard input.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// One command line of a table of them, and all that the program says to it.
struct CommandRow {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string output;  // standard output, whole
    std::string errors;  // standard error, whole; a system's reason at its end is compared
                         // as with_system_reason does
};

// Runs `program` with the row's arguments and checks the status, the standard output and
// the standard error, each assertion naming the row.
void expect_row(const std::string& program, const CommandRow& row, const RunOptions& options = {});

// The command that runs qdx; QDX_COMMAND in the environment overrides the built one
// (for instance "wine build-windows/qdx.exe"); likewise QDXTOOL_COMMAND for qdxtool.
std::string qdx_program();
std::string qdxtool_program();

// The programs under test are the Windows build: their commands name a .exe. Their
// console line ends are CR LF, which run_program makes LF, and their text through a pipe
// is in the console's code page, CP437 under Wine, which run_program reads back as UTF-8;
// tests of what only POSIX has (links, modes, pipes, devices, file-size limits) skip
// themselves.
bool testing_windows_build();

// The release the newest entry of NEWS names ("1.2").
std::string release_number();

// What `name` --version says: the release NEWS names, the commit this suite was built
// from, and the platform of the programs under test.
std::string version_line(const std::string& name);

// CP437 bytes as UTF-8; ASCII stays as it is.
std::string from_console_code_page(std::string_view bytes);
// UTF-8 text as CP437 bytes, "?" for a character that CP437 lacks, as Windows writes it.
std::string to_console_code_page(std::string_view text);

// `program` as a user whom file modes bind: as it is when the suite is not root, else run
// as nobody through setpriv, so that a row about a mode runs in a suite run as root too.
// Empty when the suite is root and setpriv cannot run a program as nobody here; `why`
// then says so. A folder such a program works in must be open to nobody.
std::string unprivileged(const std::string& program, std::string& why);

// Opens `folder` to every user with `mode` and each regular file in it to reading, whatever
// the suite's umask, for a program run by unprivileged().
void open_to_everyone(const TempFolder& folder, unsigned mode);

// True when /dev is a file system of devices, as qdx tells one.
bool dev_holds_devices();

// The system's reason for a file that is not there, as the programs under test say it.
std::string missing_file_reason();

// The reason for a folder where a file should be, read or written.
std::string folder_in_the_way_reason();
// `expected`, a message that ends in the system's reason for a failed file (": No such
// file or directory\n", ": Is a directory\n"), as the programs under test say it: a
// Windows build words its reasons its own way, so there `actual`'s reason stands in.
std::string with_system_reason(const std::string& expected, const std::string& actual);

// What a message adds after the reason a relative path is missing, for a program run in
// `folder`: "; relative paths are read from FOLDER", spelt as the programs under test spell
// it (under Wine, "Z:\\tmp\\...").
std::string read_from(const std::string& folder);

// `text` with each "{relative}" made read_from(folder), for tables written before their
// folder is made.
std::string with_folder(std::string text, const std::string& folder);

// How many cut lengths a sweep steps over at a time: every one natively, fewer where
// each run starts a Windows emulator.
std::size_t sweep_stride();

// A shell command running in a terminal of its own: a detached tmux session of 80 by 25
// with a server of its own.
struct TerminalSession {
    std::string socket;  // the server's socket, in the test's folder
    bool started = false;
    TerminalSession(const TempFolder& folder, const std::string& command);
    ~TerminalSession();  // ends the server and whatever still runs in it
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
};

// Why terminal tests cannot run here (tmux missing, or the programs are the Windows
// build); empty when they can.
std::string terminal_unavailable();

// The screen's lines without trailing blank lines; with `attributes`, as escape sequences.
std::string terminal_screen(const TerminalSession& session, bool attributes = false);

// Waits until the screen shows `text`, for at most ten seconds; false if it never does.
bool wait_for_screen(const TerminalSession& session, const std::string& text);

// Waits until a file is at `path`, for at most ten seconds; false if it never is.
bool wait_for_file(const std::string& path);

// Types keys as tmux names them ("Enter", "Space", "Escape", "C-c", "x").
void send_keys(const TerminalSession& session, const std::vector<std::string>& keys);
