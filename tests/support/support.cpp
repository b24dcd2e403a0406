#include "support.hpp"
#include "menu/cp437.hpp"
#include "version.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The programs under test start with these signals at their default action, as from a
// terminal, whatever the suite itself was started with (nohup, a CI runner, a service):
// the rows that want one ignored at start ignore it themselves.
const bool signals_at_default = [] {
    // An ignored signal stays ignored through fork and exec, so setting the default once in the
    // suite is enough for the children it starts.
    for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(number, SIG_DFL);
    return true;
}();

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qdx-test-XXXXXX").string();
    // mkdtemp puts the chosen name in place of the X's in `pattern` itself, which is why `path` is
    // taken from it afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A row may have taken rights away from the folder; without the owner's rights back,
    // remove_all could not list or delete what is in it. Errors go into `ignored`, since a
    // destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file; use exists to
// tell the two apart.
std::string read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool exists(const std::string& path) {
    struct stat info;
    // lstat looks at the name itself, so a link whose target is gone still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, not an error.
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> folder_contents(const std::string& path) {
    std::map<std::string, std::string> files;
    for (const std::string& name : folder_names(path)) {
        const std::string file = path + "/" + name;
        struct stat info;
        lstat(file.c_str(), &info);
        if (S_ISLNK(info.st_mode)) {
            char target[4096] = {};
            // readlink adds no terminating zero, so the text is cut by the returned length; a
            // failed call returns -1 and leaves "link to " with nothing after it.
            ssize_t length = readlink(file.c_str(), target, sizeof target - 1);
            files[name] = "link to " + std::string(target, length > 0 ? length : 0);
        } else if (S_ISDIR(info.st_mode)) {
            files[name] = "folder";
        } else if (S_ISFIFO(info.st_mode)) {
            // Named and not read: opening a fifo that has no writer would block the suite.
            files[name] = "fifo";
        } else {
            files[name] = read_bytes(file);
        }
    }
    return files;
}

// Waits up to `wait_ms` for either pipe, then makes at most one read from each, so a child that
// fills one pipe while the suite waits for the other cannot get stuck. Returns poll's own answer:
// 0 when the time ran out, negative when poll failed. An end that reports end of file is closed
// and set to -1 in the caller's variable.
int read_ready(int& out, int& err, RunResult& result, int wait_ms) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int* ends[2] = {&out, &err};
    std::string* sinks[2] = {&result.output, &result.errors};
    int ready = poll(fds, 2, wait_ms);
    for (int i = 0; i < 2 && ready > 0; ++i) {
        // Any event counts, not just POLLIN: once the writers are gone poll may report only a
        // hang-up, and the read that follows then returns 0 and leads to the close below.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[65536];
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
        } else {
            close(fds[i].fd);
            *ends[i] = -1;  // closed: poll leaves it alone from now on
        }
    }
    return ready;
}

namespace {

// Reads both pipes until the child has ended and nothing more is waiting in them. The
// end of the child, not of the pipes, is what counts: a program may leave helpers
// behind that hold the pipes open (Wine's server does).
int drain(pid_t child, int out_fd, int err_fd, RunResult& result) {
    int raw = 0;
    bool ended = false;
    for (;;) {
        // While the child runs, each round waits up to 20 ms, so its end is noticed soon even if
        // it writes nothing. Once it has ended the wait is 0, which takes what already lies in the
        // pipes and no more.
        int ready = read_ready(out_fd, err_fd, result, ended ? 0 : 20);
        if (ready < 0) break;
        if (ready == 0 && ended) break;
        // With both pipes closed there is nothing left to read, so a blocking wait takes the place
        // of the 20 ms rounds. The next round then finds nothing ready and leaves the loop.
        if (out_fd < 0 && err_fd < 0 && !ended) {
            waitpid(child, &raw, 0);
            ended = true;
        }
        // The test of `ended` comes first because a child can be waited for just once. The loop
        // goes on after this, so that output written just before the end is still read.
        if (!ended && waitpid(child, &raw, WNOHANG) == child) ended = true;
    }
    // Still open here when a helper left behind holds the other end.
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
    return raw;
}

}  // namespace

RunOptions in_folder(const std::string& folder) {
    RunOptions options;
    options.folder = folder;
    return options;
}

StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options) {
    // The command may be several words, such as "wine qdx.exe", and is split at white space, so no
    // single word of it can contain a space. The entries of `args` are passed on whole.
    std::vector<std::string> words;
    std::istringstream split(program);
    for (std::string word; split >> word;) words.push_back(word);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must therefore not grow or change
    // before execvp.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Pipes, not files, carry the output: a file-size limit must not cut it.
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
    StartedProgram started;
    started.pid = fork();
    if (started.pid == 0) {
        // A program that reads its standard input gets end of file at once instead of waiting for
        // the suite's terminal.
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // If the child kept its copies of the read ends, its writes would not fail as on a broken
        // pipe after the suite closed its own.
        close(out_pipe[0]);
        close(err_pipe[0]);
        // Status 126 means the folder could not be entered, 127 below that the program could not
        // be run. _exit leaves without flushing the stdio buffers copied from the suite, which
        // would otherwise be written twice.
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
        ::umask(static_cast<mode_t>(options.umask));
        for (const std::string& pair : options.environment) {
            // Cut at the first equals sign, so "A=b=c" sets A to "b=c".
            auto equals = pair.find('=');
            setenv(pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str(), 1);
        }
        if (options.shell_signals) {
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT leaves no core in the folder
            signal(SIGXFSZ, SIG_DFL);
            signal(SIGPIPE, SIG_DFL);
        } else if (options.file_size_limit >= 0) {
            // With the signal ignored, a write past the limit fails with an error the program can
            // report; at the default action the signal would end it. The ignoring lasts through
            // exec.
            signal(SIGXFSZ, SIG_IGN);
        }
        // A negative value means no limit; 0 is a real one, under which no regular file can grow.
        if (options.file_size_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.memory_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.memory_limit),
                         static_cast<rlim_t>(options.memory_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The suite must give up its copies of the write ends, or its reads would never come to end of
    // file, even after the child is gone.
    close(out_pipe[1]);
    close(err_pipe[1]);
    started.out = out_pipe[0];
    started.err = err_pipe[0];
    return started;
}

namespace {

// Whether a Windows program's standard output through a pipe is text in the console's
// code page: all but qdxtool's web pages, CSV and JSON, which are UTF-8 as made.
bool code_page_output(const std::string& program, const std::vector<std::string>& args) {
    // For qdxtool, {"list"} gives true, while {"list", "--format", "csv"} and {"list",
    // "--format=csv"} both give false. The prefix "--format=" is nine characters long, hence the
    // substr(9) below.
    if (program.find("qdxtool") == std::string::npos || args.empty()) return true;
    if (args[0] == "html") return false;
    if (args[0] != "list") return true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string format = args[i].rfind("--format=", 0) == 0 ? args[i].substr(9) : "";
        if (args[i] == "--format" && i + 1 < args.size()) format = args[i + 1];
        if (format == "csv" || format == "json" || format == "html") return false;
    }
    return true;
}

RunResult run_once(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options) {
    StartedProgram child = start_program(program, args, options);
    RunResult result;
    int raw = drain(child.pid, child.out, child.err, result);
    if (program.find(".exe") != std::string::npos) {
        const bool output_in_code_page = code_page_output(program, args);
        for (std::string* text : {&result.output, &result.errors}) {
            if (text == &result.errors || output_in_code_page)
                *text = from_console_code_page(*text);
            // A CR is dropped only directly before an LF: "a\r\nb\rc" becomes "a\nb\rc", so a
            // stray CR still shows up in a comparison.
            std::string lf;
            for (std::size_t at = 0; at < text->size(); ++at)
                if (!((*text)[at] == '\r' && at + 1 < text->size() && (*text)[at + 1] == '\n'))
                    lf.push_back((*text)[at]);
            *text = lf;
        }
    }
    // A child ended by a signal gets 128 plus its number, as a shell reports it: SIGTERM, 15,
    // gives 143.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return result;
}

// Wine now and then fails to run a program at all, in one of two ways: its loader hands
// the file to start.exe, which says so and ends with status 1; or, on a loaded machine,
// the run ends with status 1 having written nothing on standard output and nothing of the
// program's own on standard error. Neither is the program: qdx writes its banner before
// anything can fail, and both programs name themselves on standard error when they end
// with 1. Nothing was done, so such a start is made again; a program that fails so every
// time still fails.
bool wine_never_started(const std::string& program, const RunResult& result) {
    if (program.rfind("wine ", 0) != 0 || result.status != 1) return false;
    if (result.output.rfind("Application could not be started", 0) == 0 &&
        result.output.find("ShellExecuteEx failed") != std::string::npos)
        return true;
    const std::string name = program.find("qdxtool") != std::string::npos ? "qdxtool" : "qdx";
    // Standard error that begins with the program's name proves that the program ran, so its
    // status 1 is a real result and is not tried again.
    return result.output.empty() && result.errors.rfind(name, 0) != 0;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    for (int attempt = 1;; ++attempt) {
        RunResult result = run_once(program, args, options);
        // The third result is returned whatever it looks like, so a start that keeps failing
        // reaches the row as a failure.
        if (attempt == 3 || !wine_never_started(program, result)) return result;
        std::fprintf(stderr, "note: Wine did not run %s (attempt %d): %s%s\n", program.c_str(),
                     attempt, result.output.c_str(), result.errors.c_str());
    }
}

std::string qdx_program() {
    const char* command = std::getenv("QDX_COMMAND");
    // A variable that is set but empty counts as not set. The value may be a command of several
    // words, since start_program splits it.
    return command != nullptr && *command != '\0' ? command : QDX_PROGRAM;
}

std::string release_number() {
    // The newest entry's heading, "QDX 1.2 (2027-01-04)": the number is what the release
    // is called, read here from NEWS and not from what the programs were built with.
    std::istringstream news(read_bytes(QDX_NEWS));
    static const std::regex heading(R"(^QDX ([0-9][0-9.]*) \(.*)");
    std::smatch found;
    for (std::string line; std::getline(news, line);)
        if (std::regex_match(line, found, heading)) return found[1].str();
    return "(no release in NEWS)";
}

std::string version_line(const std::string& name) {
    static std::string known;  // what this run found of the programs' build, found once
    static const std::string release = release_number();
    if (!known.empty()) return name + " " + release + " (" + known + ")\n";
    std::string build(qdx_build);
    std::size_t platform = build.rfind(", for ");
    if (testing_windows_build() && platform != std::string::npos) {
        // The Windows build may come from another commit than this suite: what it says
        // of its commit stands when it has the shape of one (the native run compares the
        // commit itself). The platform is the programs', from the machine field of their
        // PE header.
        const std::string said = run_program(qdxtool_program(), {"--version"}).output;
        static const std::regex commit(
            R"(^qdxtool [0-9.]+ \((commit [0-9a-f]{7,} of [0-9]{4}-[0-9]{2}-[0-9]{2})"
            R"(( with changes not committed)?|not built from a checkout), for .*\)\n$)");
        std::smatch found;
        if (std::regex_match(said, found, commit)) build = found[1].str() + build.substr(platform);
        platform = build.rfind(", for ");
        const std::string command = qdx_program();
        const std::string exe = command.substr(command.rfind(' ') + 1);
        const std::string bytes = read_bytes(exe);
        std::string machine = "unknown";
        if (bytes.size() > 0x40) {
            const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
            const std::size_t pe = at(0x3C) | at(0x3D) << 8 | at(0x3E) << 16;
            if (pe + 6 < bytes.size()) {
                const unsigned code = at(pe + 4) | at(pe + 5) << 8;
                machine = code == 0x8664 ? "x86_64" : code == 0x14C ? "i686" : "unknown";
            }
        }
        build = build.substr(0, platform) + ", for Windows " + machine;
    }
    known = build;
    return name + " " + release + " (" + build + ")\n";
}

std::string to_console_code_page(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte alone gives the length, so `text` must be well-formed UTF-8: E2 94 80
        // starts with 0xE2, below 0xF0, and is taken as three bytes.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view character = text.substr(at, length);
        at += length;
        if (length == 1) {
            bytes += character;
            continue;
        }
        // Stays "?" when none of the upper 128 bytes has this character as its glyph.
        char byte = '?';
        for (unsigned b = 0x80; b <= 0xFF; ++b)
            if (cp437_glyph(static_cast<unsigned char>(b)) == character)
                byte = static_cast<char>(b);
        bytes.push_back(byte);
    }
    return bytes;
}

std::string from_console_code_page(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) text.push_back(c);
        else text += cp437_glyph(byte);
    }
    return text;
}

bool testing_windows_build() { return qdx_program().find(".exe") != std::string::npos; }

std::string missing_file_reason() {
    return testing_windows_build() ? "File not found" : "No such file or directory";
}

std::string folder_in_the_way_reason() {
    return testing_windows_build() ? "Access denied" : "Is a directory";
}

// On the Windows build the reason's wording is left open. When `actual` has the same text before
// and after the reason, `actual` itself is returned, so comparing the two succeeds; otherwise a
// placeholder stands for the reason, and the failure message shows which part differs. Expected
// "x: No such file or directory\n" thus accepts "x: File not found\n".
std::string with_system_reason(const std::string& expected, const std::string& actual) {
    if (!testing_windows_build()) return expected;
    for (const char* reason : {": No such file or directory", ": Is a directory"}) {
        // The reason ends the message, or the folder of a relative path follows it.
        std::size_t at = expected.rfind(reason);
        if (at == std::string::npos) continue;
        const std::string after = expected.substr(at + std::strlen(reason));
        if (after != "\n" && !after.starts_with("; relative paths are read from ")) continue;
        const std::string before = expected.substr(0, at);
        if (actual.starts_with(before + ": ") && actual.ends_with(after)) return actual;
        return before + ": (the system's reason)" + after;
    }
    return expected;
}

std::string with_folder(std::string text, const std::string& folder) {
    const std::string token = "{relative}";
    // The search goes on from the start of the text just put in, so `folder` must not contain the
    // token itself.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
        text.replace(at, token.size(), read_from(folder));
    return text;
}

std::string read_from(const std::string& folder) {
    std::string spelt = folder;
    if (testing_windows_build()) {
        std::replace(spelt.begin(), spelt.end(), '/', '\\');
        // Wine shows the root of the file system as drive Z:, so "/tmp/a" becomes "Z:\tmp\a".
        spelt = "Z:" + spelt;
    }
    return "; relative paths are read from " + spelt;
}

void expect_row(const std::string& program, const CommandRow& row, const RunOptions& options) {
    const RunResult result = run_program(program, row.args, options);
    EXPECT_EQ(result.status, row.status) << row.name;
    EXPECT_EQ(result.output, row.output) << row.name;
    EXPECT_EQ(result.errors, with_system_reason(row.errors, result.errors)) << row.name;
}

std::size_t sweep_stride() { return testing_windows_build() ? 7 : 1; }

std::string qdxtool_program() {
    const char* command = std::getenv("QDXTOOL_COMMAND");
    return command != nullptr && *command != '\0' ? command : QDXTOOL_PROGRAM;
}

testing::AssertionResult ended_well(const RunResult& run) {
    if (run.status == 0) return testing::AssertionSuccess();
    // Carries the status and standard error, so that an EXPECT_TRUE on the result prints why the
    // run failed.
    return testing::AssertionFailure() << "status " << run.status << ", standard error:\n"
                                       << run.errors;
}

TerminalSession::TerminalSession(const TempFolder& folder, const std::string& command) {
    // A socket of its own keeps this server apart from the user's tmux and from other sessions.
    // The folder must outlive the session, because the destructor reaches the server through this
    // socket.
    socket = folder / "tmux.socket";
    // The command runs under /bin/sh whoever runs the suite: tmux would otherwise take
    // $SHELL or the login shell, which for a system user such as nobody is nologin.
    write_bytes(folder / "tmux.conf", "set -g status off\nset -g default-shell /bin/sh\n");
    RunResult result = run_program("tmux", {"-S", socket, "-f", folder / "tmux.conf", "new-session",
                                            "-d", "-x", "80", "-y", "25", command});
    started = result.status == 0;
}

TerminalSession::~TerminalSession() {
    if (started) run_program("tmux", {"-S", socket, "kill-server"});
}

std::string terminal_unavailable() {
    if (testing_windows_build()) return "the terminal is a POSIX pseudo-terminal";
    if (run_program("tmux", {"-V"}).status != 0) return "tmux is not installed";
    return "";
}

std::string terminal_screen(const TerminalSession& session, bool attributes) {
    std::vector<std::string> args = {"-S", session.socket, "capture-pane", "-p"};
    if (attributes) args.push_back("-e");
    // Blanks are removed only at the very end of the screen, not at the end of each line; an empty
    // screen becomes a single line feed.
    std::string screen = run_program("tmux", args).output;
    while (!screen.empty() && (screen.back() == '\n' || screen.back() == ' ')) screen.pop_back();
    return screen + "\n";
}

bool wait_for_screen(const TerminalSession& session, const std::string& text) {
    // A steady clock keeps the ten seconds right even if the system's time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (terminal_screen(session).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool wait_for_file(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // This shows only that the name is there, not that its writer has finished with the
        // contents.
        if (exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void send_keys(const TerminalSession& session, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"-S", session.socket, "send-keys"};
    // tmux takes a word such as "Enter" as the key of that name and sends words it does not know
    // as typed characters.
    args.insert(args.end(), keys.begin(), keys.end());
    run_program("tmux", args);
}

std::string unprivileged(const std::string& program, std::string& why) {
    // Root passes over permission bits, so a row that expects a refusal needs another user. Any
    // other user can run `program` as it stands.
    if (geteuid() != 0) return program;
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    // Tried with "true" first, so that a host where setpriv fails gives an empty command and a
    // reason in `why`, not a misleading failure of the program.
    if (run_program(nobody, {"true"}).status != 0) {
        why = "the suite runs as root and setpriv cannot run a program as nobody here";
        return {};
    }
    return nobody + " " + program;
}

void open_to_everyone(const TempFolder& folder, unsigned mode) {
    // mkdtemp makes the folder for its owner alone, so a program run as another user cannot enter
    // it until this.
    chmod(folder.path.c_str(), static_cast<mode_t>(mode));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        if (entry.is_regular_file()) chmod(entry.path().c_str(), 0644);
}

bool dev_holds_devices() {
    std::istringstream lines(read_bytes("/proc/self/mountinfo"));
    // The mount point stands between spaces, so "/dev/pts" does not match, and the type follows "
    // - ". Where the file cannot be read there are no lines, and the answer is false.
    for (std::string line; std::getline(lines, line);)
        if (line.find(" /dev ") != std::string::npos &&
            line.find(" - devtmpfs ") != std::string::npos)
            return true;
    return false;
}
