// The hard edges of writing menus: paths that name an input or no file, signals, stray
// files, runs at once, limits on memory and file size, modes, a menu held open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/pending_file.hpp"
#include "support/board.hpp"
#include "support/golden.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_sanitizer = true;  // a limit on address space stops a sanitized program
#else
constexpr bool under_sanitizer = false;
#endif

using Clock = std::chrono::steady_clock;
constexpr auto deadline_span = std::chrono::seconds(20);

// A board whose menus are far larger than a pipe holds, so a run writing into a pipe
// nobody reads stops part way.
DoorPlan large_door() {
    DoorPlan door;
    door.networks = {"Local", "Fido"};
    door.forums = numbered_forums(3000, 0);
    for (ForumPlan& forum : numbered_forums(2000, 1, "Echo")) door.forums.push_back(forum);
    return door;
}

std::string names_of(const std::map<std::string, std::string>& files) {
    std::string names;
    for (const auto& [name, bytes] : files) names += name + " ";
    return names;
}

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
                    const std::string& folder, const Limits& limits = {}) {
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

Child start_qdx(const std::string& folder, const Limits& limits = {}) {
    return start_command(qdx_program(), {"QDX.CFG"}, folder, limits);
}

// Reads what is waiting on the child's pipes, for up to `wait_ms`; false once both closed.
bool read_some(Child& child, int wait_ms) {
    if (child.out < 0 && child.err < 0) return false;
    read_ready(child.out, child.err, child.result, wait_ms);
    return true;
}

// Waits until the child's standard output holds `text`; false at the deadline or its end.
bool wait_for_output(Child& child, const std::string& text) {
    auto deadline = Clock::now() + deadline_span;
    while (child.result.output.find(text) == std::string::npos) {
        if (Clock::now() > deadline || !read_some(child, 20)) return false;
    }
    return true;
}

// Reads the child to its end and waits for it; a child still running at the deadline is
// killed, so the test fails rather than hangs.
RunResult finish(Child& child) {
    auto deadline = Clock::now() + deadline_span;
    int raw = 0;
    bool ended = false;
    while (!ended) {
        read_some(child, 20);
        if (waitpid(child.pid, &raw, WNOHANG) == child.pid) ended = true;
        else if (Clock::now() > deadline) kill(child.pid, SIGKILL);
    }
    while (read_some(child, 0) && (child.out >= 0 || child.err >= 0)) {
    }
    child.result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return child.result;
}

// The new files a run leaves while it is writing: a dot, the menu's name, whose it is.
std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : folder_names(folder))
        if (name.front() == '.' && name.find(".qdx-") != std::string::npos) found.push_back(name);
    return found;
}

std::string refused(const std::string& menu) {
    return "\nUnable to open " + menu + " for writing.\n";
}

TEST(WriteEdges, TemporaryNamesFitTheLimitAndAreKnownAgain) {
    const std::string long_base(250, 'm');
    const std::string alike = std::string(249, 'm') + "x";  // the same start, another menu
    struct Case {
        std::string base;
        std::size_t name_max;
    };
    const Case cases[] = {{"FORUMS", 255},
                          {"FORUMS.BBS", 14},
                          {long_base, 255},
                          {std::string(255, 'n'), 255},
                          {"FORUMS", 8}};
    for (const Case& c : cases) {
        for (int attempt : {0, 1, 99}) {
            std::string name = temporary_name(c.base, 4194304, attempt, c.name_max);
            const std::string label = c.base.substr(0, 12) + " " + std::to_string(c.name_max);
            if (c.name_max >= 32) {
                EXPECT_LE(name.size(), c.name_max) << label;
            }
            EXPECT_EQ(name.front(), '.') << label;
            EXPECT_TRUE(is_temporary_of(name, c.base, c.name_max)) << label;
            EXPECT_FALSE(is_temporary_of(name, c.base + "G", c.name_max)) << label;
        }
    }
    EXPECT_EQ(temporary_name("FORUMS.BBS", 12, 0, 255), ".FORUMS.BBS.qdx-12.new");
    EXPECT_EQ(temporary_name("FORUMS.BBS", 12, 3, 255), ".FORUMS.BBS.qdx-12-3.new");
    EXPECT_FALSE(is_temporary_of(temporary_name(long_base, 12, 0, 255), alike, 255));
    for (const char* stranger :
         {".FORUMS.qdx-.new", ".FORUMS.qdx-12.old", ".FORUMS.qdx-1x.new", ".FORUMS.qdx-12-.new",
          "FORUMS.qdx-12.new", ".FORUMS.qdx-1-2-3.new"})
        EXPECT_FALSE(is_temporary_of(stranger, "FORUMS", 255)) << stranger;
}

TEST(WriteEdges, MenuPathNamingAnInputIsRefused) {
    struct Case {
        const char* name;
        bool posix_only;
        bool windows_only;
        const char* menu;  // the menu path; "@" stands for the board's folder
        const char* forum_file;
        const char* header;
        const char* refused_path;  // the path refused: the menu or its "G" variant
        const char* input;         // the input it names, as the configuration spells it
    };
    const Case cases[] = {
        {"the configuration", false, false, "QDX.CFG", "FORUM.DAT", "", "QDX.CFG", "QDX.CFG"},
        {"the door file through ..", false, false, "sub/../VPDAT.CNF", "FORUM.DAT", "",
         "sub/../VPDAT.CNF", "VPDAT.CNF"},
        {"the forum file, absolute", false, false, "@/FORUM.DAT", "FORUM.DAT", "", "@/FORUM.DAT",
         "FORUM.DAT"},
        {"a symbolic link to the door file", true, false, "TOCNF", "FORUM.DAT", "", "TOCNF",
         "VPDAT.CNF"},
        {"a hard link to the forum file", true, false, "HARD", "FORUM.DAT", "", "HARD",
         "FORUM.DAT"},
        {"the forum file ending in G", false, false, "FORUMS", "FORUMSG", "", "FORUMSG", "FORUMSG"},
        {"the header as the plain menu", false, false, "HDR", "FORUM.DAT", "HDR", "HDR", "HDR"},
        {"the colour header as the plain menu", false, false, "HDRG", "FORUM.DAT", "HDR", "HDRG",
         "HDRG"},
        {"the plain header as the colour menu", false, false, "HDR", "FORUM.DAT", "HDRG", "HDRG",
         "HDRG"},
        {"another letter case", false, true, "vpdat.cnf", "FORUM.DAT", "", "vpdat.cnf",
         "VPDAT.CNF"},
    };
    for (const Case& c : cases) {
        if (c.posix_only && testing_windows_build()) continue;
        if (c.windows_only && !testing_windows_build()) continue;
        TempFolder folder;
        BoardConfig config;
        std::string menu = c.menu;
        if (menu.front() == '@') menu = folder.path + menu.substr(1);
        std::string refused_path = c.refused_path;
        if (refused_path.front() == '@') refused_path = folder.path + refused_path.substr(1);
        config.menu = menu;
        config.forum_file = c.forum_file;
        config.header = c.header;
        write_board(folder, config, three_forums());
        write_bytes(folder / c.forum_file, build_forum_file(three_forums()));
        ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
        write_bytes(folder / "HDR", "header\r\n");
        write_bytes(folder / "HDRG", "colour header\r\n");
        write_bytes(folder / "FORUMS", "old plain menu");
        if (!testing_windows_build()) {
            ASSERT_EQ(symlink("VPDAT.CNF", (folder / "TOCNF").c_str()), 0);
            ASSERT_EQ(link((folder / "FORUM.DAT").c_str(), (folder / "HARD").c_str()), 0);
        }
        const auto before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 3) << c.name;
        std::string expected = banner_text() + "\nWriting to " + menu + "\n";
        if (refused_path != menu) expected += "\nWriting to " + refused_path + "\n";
        EXPECT_EQ(result.output, expected + refused(refused_path)) << c.name;
        EXPECT_EQ(result.errors, "qdx: " + refused_path + ": the same file as the input " +
                                     c.input + "; nothing was written\n")
            << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
    }
}

TEST(WriteEdges, OddMenuTargets) {
    if (testing_windows_build()) GTEST_SKIP() << "links, FIFOs and /dev are POSIX ones here";
    const std::string plain = golden_bytes("boxed-three-forums");
    const std::string colour = golden_bytes("boxed-three-forums-colour");
    const std::string long_name(250, 'm');     // the temporary beside it must be shorter
    const std::string longest_name(255, 'n');  // the longest a name may be
    struct Case {
        const char* name;
        std::string configuration;  // the configuration's text; empty for the usual board's
        std::string menu;
        int status;
        std::string console;  // after the banner
        std::string errors;
        std::vector<std::string> links;            // pairs: link name, its target
        std::map<std::string, std::string> menus;  // files that hold a new menu afterwards
    };
    const std::string loop_message = "Too many levels of symbolic links";
    const Case cases[] = {
        {"an empty menu line",
         "",
         "",
         3,
         "\nWriting to \n" + refused(""),
         "qdx: : No such file or directory\n",
         {},
         {}},
        {"a configuration that ends before the menu line",
         "; short\none\ntwo\nTest\nVPDAT.CNF\nFORUM.DAT\n",
         "",
         3,
         "\nWriting to \n" + refused(""),
         "qdx: : No such file or directory\n",
         {},
         {}},
        {"a Ctrl-Z before the menu line",
         "one\ntwo\nTest\nVPDAT.CNF\nFORUM.DAT\n\x1A"
         "FORUMS\n",
         "",
         3,
         "\nWriting to \n" + refused(""),
         "qdx: : No such file or directory\n",
         {},
         {}},
        {"a link loop",
         "",
         "FORUMS",
         3,
         "\nWriting to FORUMS\n" + refused("FORUMS"),
         "qdx: FORUMS: " + loop_message + "\n",
         {"FORUMS", "LOOP", "LOOP", "FORUMS"},
         {}},
        {"links to standard output and error",
         "",
         "FORUMS",
         0,
         "\nWriting to FORUMS\n" + plain + "\nWriting to FORUMSG\n",
         colour,
         {"FORUMS", "/dev/stdout", "FORUMSG", "/dev/fd/2"},
         {}},
        {"links to names near the limit",
         "",
         "FORUMS",
         0,
         "\nWriting to FORUMS\n\nWriting to FORUMSG\n",
         "",
         {"FORUMS", long_name, "FORUMSG", longest_name},
         {{long_name, plain}, {longest_name, colour}}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.menu = c.menu;
        write_board(folder, config, three_forums());
        if (!c.configuration.empty()) write_bytes(folder / "QDX.CFG", c.configuration);
        for (std::size_t i = 0; i + 1 < c.links.size(); i += 2)
            ASSERT_EQ(symlink(c.links[i + 1].c_str(), (folder / c.links[i]).c_str()), 0) << c.name;
        auto expected = folder_contents(folder.path);
        for (const auto& [name, bytes] : c.menus) expected[name] = bytes;
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, banner_text() + c.console) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(folder_contents(folder.path), expected)
            << c.name << ": " << names_of(folder_contents(folder.path));
    }
}

// The colour menu is a FIFO read by the test: the run writes the plain menu whole
// beside the old one, then stops in the colour menu's write once the pipe is full.
struct StoppedRun {
    TempFolder folder;
    Child child;
    int reader = -1;     // the FIFO's reading end
    std::string colour;  // what has come through it so far
};

// `ignored`, when not 0, is a signal the run starts with ignored, as nohup or a shell
// starts a program.
void start_stopped_run(StoppedRun& run, int ignored = 0) {
    write_board(run.folder, {}, large_door());
    write_bytes(run.folder / "FORUMS", "old plain menu");
    ASSERT_EQ(mkfifo((run.folder / "FORUMSG").c_str(), 0644), 0);
    run.reader = open((run.folder / "FORUMSG").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(run.reader, 0);
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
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

TEST(WriteEdges, SignalsRemoveTheNewFilesAndEndTheRunByTheSignal) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals";
    const std::string console = banner_text() + "\nWriting to FORUMS\n\nWriting to FORUMSG\n";
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        StoppedRun run;
        ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
        kill(run.child.pid, signal_number);
        RunResult result = finish(run.child);
        close(run.reader);
        EXPECT_EQ(result.status, 128 + signal_number) << strsignal(signal_number);
        EXPECT_EQ(result.output, console) << strsignal(signal_number);
        EXPECT_EQ(result.errors, "") << strsignal(signal_number);
        EXPECT_EQ(read_bytes(run.folder / "FORUMS"), "old plain menu") << strsignal(signal_number);
        EXPECT_EQ(
            folder_names(run.folder.path),
            (std::vector<std::string>{"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG", "VPDAT.CNF"}))
            << strsignal(signal_number);
    }
}

// Reads the FIFO of a stopped run until the run closes it, or at a deadline.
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

TEST(WriteEdges, ASignalIgnoredWhenTheRunStartsStaysIgnored) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals";
    TempFolder reference;
    write_board(reference, {}, large_door());
    ASSERT_TRUE(ended_well(run_qdx(reference)));
    // The board's files and both menus as a whole run leaves them; the colour menu is
    // the FIFO, which the run wrote through.
    auto expected = folder_contents(reference.path);
    const std::string colour = expected["FORUMSG"];
    expected["FORUMSG"] = "fifo";
    struct Case {
        int signal_number;
        const char* as;
    };
    const Case cases[] = {
        {SIGHUP, "as nohup starts it"},
        {SIGINT, "as a shell starts a job in the background"},
        {SIGQUIT, "as a shell starts a job in the background"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(strsignal(c.signal_number)) + ", " + c.as;
        StoppedRun run;
        ASSERT_NO_FATAL_FAILURE(start_stopped_run(run, c.signal_number)) << name;
        ASSERT_EQ(kill(run.child.pid, c.signal_number), 0) << name;
        read_to_end(run);
        RunResult result = finish(run.child);
        close(run.reader);
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << name;
        EXPECT_EQ(result.errors, "") << name;
        EXPECT_EQ(run.colour, colour) << name;
        EXPECT_EQ(folder_contents(run.folder.path), expected) << name;
    }
}

TEST(WriteEdges, AReaderGoneOrAFileSizeLimitIsAFailedWrite) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals";
    const std::vector<std::string> board = {"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG",
                                            "VPDAT.CNF"};
    {
        // SIGPIPE: the FIFO's reader leaves part way through the colour menu.
        StoppedRun run;
        ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
        close(run.reader);
        RunResult result = finish(run.child);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n\nWriting to FORUMSG\n"
                                                 "\nError writing FORUMSG.\n");
        EXPECT_EQ(result.errors, "qdx: FORUMSG: Broken pipe\n");
        EXPECT_EQ(read_bytes(run.folder / "FORUMS"), "old plain menu");
        EXPECT_EQ(folder_names(run.folder.path), board);
    }
    {
        // SIGXFSZ: a file-size limit cuts the plain menu.
        TempFolder folder;
        write_board(folder, {}, large_door());
        write_bytes(folder / "FORUMS", "old plain menu");
        write_bytes(folder / "FORUMSG", "old colour menu");
        Limits limits;
        limits.file_size = 1000;
        Child child = start_qdx(folder.path, limits);
        RunResult result = finish(child);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n\nError writing FORUMS.\n");
        EXPECT_EQ(result.errors, "qdx: FORUMS: File too large\n");
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu");
        EXPECT_EQ(folder_names(folder.path), board);
    }
}

TEST(WriteEdges, NextRunRemovesWhatAKilledRunLeft) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals";
    StoppedRun run;
    ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
    kill(run.child.pid, SIGKILL);
    EXPECT_EQ(finish(run.child).status, 128 + SIGKILL);
    close(run.reader);
    const std::string left = ".FORUMS.qdx-" + std::to_string(run.child.pid) + ".new";
    ASSERT_EQ(temporaries(run.folder.path), std::vector<std::string>{left});

    // Leftovers of these menus go; files that only look alike, or belong to other
    // menus, stay.
    // A run killed while it committed leaves the old menu's second name (".kept").
    ASSERT_EQ(unlink((run.folder / "FORUMSG").c_str()), 0);
    for (const char* name : {".FORUMSG.qdx-7-3.new", ".FORUMS.qdx-12.new", ".FORUMS.qdx-12.kept"})
        write_bytes(run.folder / name, "left by a killed run");
    const std::vector<std::string> kept = {".FORUMS.BBS.qdx-12.new", ".FORUMS.qdx-12.old",
                                           ".FORUMS.qdx-x.new", ".OTHER.qdx-12.new",
                                           "FORUMS.qdx-12.new"};
    for (const std::string& name : kept) write_bytes(run.folder / name, "not ours");
    // Only a regular file is a leftover: a link, a FIFO or a folder named like one is
    // the operator's, and so is what a link leads to.
    ASSERT_EQ(mkdir((run.folder / "precious").c_str(), 0755), 0);
    write_bytes(run.folder / "precious/MENU", "the operator's own menu");
    ASSERT_EQ(symlink("precious/MENU", (run.folder / ".FORUMS.qdx-13.new").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (run.folder / ".FORUMSG.qdx-14.kept").c_str()), 0);
    ASSERT_EQ(mkfifo((run.folder / ".FORUMS.qdx-15.new").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((run.folder / ".FORUMSG.qdx-16.new").c_str(), 0755), 0);
    auto expected = folder_contents(run.folder.path);
    for (const std::string& name :
         {left, std::string(".FORUMSG.qdx-7-3.new"), std::string(".FORUMS.qdx-12.new"),
          std::string(".FORUMS.qdx-12.kept")})
        expected.erase(name);
    TempFolder reference;
    write_board(reference, {}, large_door());
    ASSERT_TRUE(ended_well(run_qdx(reference)));
    expected["FORUMS"] = read_bytes(reference / "FORUMS");
    expected["FORUMSG"] = read_bytes(reference / "FORUMSG");
    RunResult result = run_qdx(run.folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(folder_contents(run.folder.path), expected)
        << names_of(folder_contents(run.folder.path));
    EXPECT_EQ(folder_contents(run.folder / "precious"),
              (std::map<std::string, std::string>{{"MENU", "the operator's own menu"}}));
    EXPECT_EQ(folder_names(run.folder / ".FORUMSG.qdx-16.new"), std::vector<std::string>{});
}

TEST(WriteEdges, LeftoversAreSweptOnlyBesideTheirOwnMenu) {
    if (testing_windows_build()) GTEST_SKIP() << "links are POSIX ones here";
    // The colour menu is a link into a folder of its own: its new file is made there,
    // beside MENUG, and the plain menu's beside FORUMS.
    struct Case {
        const char* path;
        bool swept;
    };
    const Case cases[] = {
        {".FORUMS.qdx-12.new", true},        {".MENUG.qdx-12.new", false},
        {"colour/.MENUG.qdx-12.new", true},  {"colour/.FORUMS.qdx-12.new", false},
        {"colour/.MENUG.qdx-12.kept", true}, {".FORUMSG.qdx-12.new", false},
    };
    TempFolder folder;
    write_board(folder, {}, three_forums());
    ASSERT_EQ(mkdir((folder / "colour").c_str(), 0755), 0);
    ASSERT_EQ(symlink("colour/MENUG", (folder / "FORUMSG").c_str()), 0);
    for (const Case& c : cases) write_bytes(folder / c.path, "left by a killed run");
    auto board = folder_contents(folder.path);
    auto colour = folder_contents(folder / "colour");
    for (const Case& c : cases) {
        if (!c.swept) continue;
        const std::string path = c.path;
        if (path.compare(0, 7, "colour/") == 0) colour.erase(path.substr(7));
        else board.erase(path);
    }
    board["FORUMS"] = golden_bytes("boxed-three-forums");
    colour["MENUG"] = golden_bytes("boxed-three-forums-colour");
    RunResult result = run_qdx(folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(folder_contents(folder.path), board) << names_of(folder_contents(folder.path));
    EXPECT_EQ(folder_contents(folder / "colour"), colour)
        << names_of(folder_contents(folder / "colour"));
}

TEST(WriteEdges, TwoRunsAtOnceLeaveAPairFromOneRun) {
    // Two boards that give different menus write the same menus at once, round after
    // round; at rest the plain and colour menu always come from the same board. The
    // second board may name the menus' folder another way: one folder is one lock.
    struct Case {
        const char* name;
        const char* other_menu;  // the second board's menu path
    };
    const Case cases[] = {
        {"one spelling", "FORUMS"},
        {"the folder through a link to it", "alias/FORUMS"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        write_board(folder, config, three_forums());
        write_bytes(folder / "A.CFG", configuration_text(config));
        config.title = "Other";
        config.layout = "Compact";
        config.menu = c.other_menu;
        write_bytes(folder / "B.CFG", configuration_text(config));
        ASSERT_EQ(symlink(".", (folder / "alias").c_str()), 0);
        std::string menus[2][2];
        for (int b = 0; b < 2; ++b) {
            ASSERT_EQ(
                run_program(qdx_program(), {b == 0 ? "A.CFG" : "B.CFG"}, in_folder(folder.path))
                    .status,
                0)
                << c.name;
            menus[b][0] = read_bytes(folder / "FORUMS");
            menus[b][1] = read_bytes(folder / "FORUMSG");
        }
        const int rounds = testing_windows_build() ? 20 : 200;
        int mixed = 0, failed = 0;
        for (int round = 0; round < rounds; ++round) {
            RunResult results[2];
            std::thread other([&] {
                results[1] = run_program(qdx_program(), {"B.CFG"}, in_folder(folder.path));
            });
            results[0] = run_program(qdx_program(), {"A.CFG"}, in_folder(folder.path));
            other.join();
            if (results[0].status != 0 || results[1].status != 0) ++failed;
            std::string plain = read_bytes(folder / "FORUMS");
            std::string colour = read_bytes(folder / "FORUMSG");
            bool from_a = plain == menus[0][0] && colour == menus[0][1];
            bool from_b = plain == menus[1][0] && colour == menus[1][1];
            if (!from_a && !from_b) ++mixed;
        }
        EXPECT_EQ(failed, 0) << c.name;
        EXPECT_EQ(mixed, 0) << c.name << ": of " << rounds << " rounds";
        EXPECT_EQ(folder_names(folder.path),
                  (std::vector<std::string>{"A.CFG", "B.CFG", "FORUM.DAT", "FORUMS", "FORUMSG",
                                            "QDX.CFG", "VPDAT.CNF", "alias"}))
            << c.name;
    }
}

TEST(WriteEdges, HeaderThatIsNotARegularFileIsLeftOut) {
    if (testing_windows_build()) GTEST_SKIP() << "devices and FIFOs are POSIX ones here";
    // Under a limit of memory far below what /dev/zero would fill; a FIFO with no writer
    // is not waited for.
    for (const char* header : {"/dev/zero", "PIPE"}) {
        TempFolder folder;
        BoardConfig config;
        config.header = header;
        write_board(folder, config, three_forums());
        ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
        Limits limits;
        if (!under_sanitizer) limits.memory = 256LL << 20;
        Child child = start_qdx(folder.path, limits);
        RunResult result = finish(child);
        EXPECT_EQ(result.status, 0) << header;
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << header;
        EXPECT_EQ(result.errors, "") << header;
        EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums")) << header;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"))
            << header;
    }
}

TEST(WriteEdges, RunningOutOfMemoryIsAMessageAndTheOldMenusStand) {
    if (testing_windows_build())
        GTEST_SKIP() << "a limit on address space is a POSIX resource limit";
    if (under_sanitizer)
        GTEST_SKIP() << "a sanitized program needs more address space than any limit";
    // A board large enough that the door data needs many times what qdx needs to start,
    // under limits from too little to start at all to plenty.
    TempFolder folder;
    DoorPlan door;
    door.networks = {"Local"};
    door.forums = numbered_forums(8000, 0);
    write_board(folder, {}, door);
    ASSERT_TRUE(ended_well(run_qdx(folder)));
    const std::string plain = read_bytes(folder / "FORUMS");
    const std::string colour = read_bytes(folder / "FORUMSG");
    const std::vector<std::string> board = {"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG",
                                            "VPDAT.CNF"};
    int out_of_memory = 0, completed = 0;
    for (long long kilobytes = 2048; kilobytes <= 12288; kilobytes += 160) {
        write_bytes(folder / "FORUMS", "old plain menu");
        write_bytes(folder / "FORUMSG", "old colour menu");
        Limits limits;
        limits.memory = kilobytes << 10;
        Child child = start_qdx(folder.path, limits);
        RunResult result = finish(child);
        std::string at = std::to_string(kilobytes) + " kB";
        if (result.status == 127 && result.output.empty()) continue;  // too little to start
        if (result.status == 0) {
            ++completed;
            EXPECT_EQ(result.output, complete_run_output("FORUMS")) << at;
            EXPECT_EQ(read_bytes(folder / "FORUMS"), plain) << at;
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), colour) << at;
        } else {
            ++out_of_memory;
            EXPECT_EQ(result.status, 255) << at;
            EXPECT_EQ(result.errors, "qdx: out of memory; the menus were left as they were\n")
                << at;
            EXPECT_EQ(complete_run_output("FORUMS").compare(0, result.output.size(), result.output),
                      0)
                << at << ": what was printed is where the run had got to";
            EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu") << at;
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu") << at;
        }
        EXPECT_EQ(folder_names(folder.path), board) << at;
    }
    EXPECT_GT(out_of_memory, 0);
    EXPECT_GT(completed, 0);
}

TEST(WriteEdges, ReplacedMenuKeepsItsSetuidAndSetgidBits) {
    if (testing_windows_build()) GTEST_SKIP() << "modes are POSIX";
    // A write by root keeps the bits that one by anyone else clears: as root, qdx runs as
    // nobody, on a board that is nobody's.
    const std::vector<std::string> nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    const bool as_root = geteuid() == 0;
    if (as_root && run_program("setpriv", {nobody[0], nobody[1], nobody[2], "true"}).status != 0)
        GTEST_SKIP() << "setpriv cannot run qdx as nobody here, and root's writes keep the bits";
    for (mode_t mode : {04755, 02750, 06711}) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        for (const char* menu : {"FORUMS", "FORUMSG"}) write_bytes(folder / menu, "old");
        if (as_root) {
            ASSERT_EQ(chown(folder.path.c_str(), 65534, 65534), 0);
            for (const auto& entry : std::filesystem::directory_iterator(folder.path))
                ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        }
        for (const char* menu : {"FORUMS", "FORUMSG"})
            ASSERT_EQ(chmod((folder / menu).c_str(), mode), 0);
        std::vector<std::string> args = nobody;
        args.insert(args.end(), {qdx_program(), "QDX.CFG"});
        ASSERT_TRUE(ended_well(as_root ? run_program("setpriv", args, in_folder(folder.path))
                                       : run_qdx(folder)));
        for (const char* menu : {"FORUMS", "FORUMSG"}) {
            struct stat info;
            ASSERT_EQ(stat((folder / menu).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, mode) << menu << " " << std::oct << mode;
        }
        EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"));
    }
}

// A read-only menu (on Windows the attribute, which Wine keeps as a mode without write
// bits) is replaced and stays read-only; its second name, read-only with it, goes.
TEST(WriteEdges, ReadOnlyMenuIsReplacedAndStaysReadOnly) {
    const std::vector<std::string> board = {"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG",
                                            "VPDAT.CNF"};
    struct Case {
        const char* name;
        std::vector<std::string> read_only;
    };
    const Case cases[] = {
        {"the plain menu", {"FORUMS"}},
        {"the colour menu", {"FORUMSG"}},
        {"both menus", {"FORUMS", "FORUMSG"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        for (const char* menu : {"FORUMS", "FORUMSG"}) write_bytes(folder / menu, "old");
        for (const std::string& menu : c.read_only)
            ASSERT_EQ(chmod((folder / menu).c_str(), 0444), 0) << c.name;
        for (int run = 1; run <= 2; ++run) {  // the second replaces what the first made
            const RunResult result = run_qdx(folder);
            EXPECT_EQ(result.status, 0) << c.name << " run " << run << ": " << result.errors;
            EXPECT_EQ(result.output, complete_run_output("FORUMS")) << c.name << " run " << run;
            EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"))
                << c.name << " run " << run;
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"))
                << c.name << " run " << run;
            for (const char* menu : {"FORUMS", "FORUMSG"}) {
                const bool read_only = std::find(c.read_only.begin(), c.read_only.end(), menu) !=
                                       c.read_only.end();
                struct stat info;
                ASSERT_EQ(stat((folder / menu).c_str(), &info), 0) << c.name << " " << menu;
                EXPECT_EQ((info.st_mode & 0222) == 0, read_only)
                    << c.name << " run " << run << " " << menu << " " << std::oct
                    << (info.st_mode & 07777);
            }
            EXPECT_EQ(folder_names(folder.path), board) << c.name << " run " << run;
        }
    }
}

TEST(WriteEdges, FailuresSayWhyOnStandardError) {
    if (testing_windows_build()) GTEST_SKIP() << "the reasons are the POSIX system's words";
    struct Case {
        const char* name;
        const char* argument;
        const char* door_config;
        int status;
        std::string console;
        std::string errors;
    };
    const Case cases[] = {
        {"no configuration", "MISSING.CFG", "VPDAT.CNF", 1,
         "\nUnable to open configuration file for reading.\n",
         "qdx: MISSING.CFG: No such file or directory\n"},
        {"no door file", "QDX.CFG", "NONE.CNF", 1, "Error opening VPDAT.CNF\n",
         "qdx: NONE.CNF: No such file or directory{relative}\n"},
        {"a short door file", "QDX.CFG", "SHORT.CNF", 1, "Error reading VPDAT.CNF\n",
         "qdx: SHORT.CNF: the file ends before its network table does\n"},
        {"no folder for the menu", "NOWHERE.CFG", "VPDAT.CNF", 3,
         "\nWriting to NOWHERE/FORUMS\n" + refused("NOWHERE/FORUMS"),
         "qdx: NOWHERE/FORUMS: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.door_config = c.door_config;
        write_board(folder, config, three_forums());
        write_bytes(folder / "SHORT.CNF", "short");
        config.menu = "NOWHERE/FORUMS";
        write_bytes(folder / "NOWHERE.CFG", configuration_text(config));
        RunResult result = run_program(qdx_program(), {c.argument}, in_folder(folder.path));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, banner_text() + c.console) << c.name;
        EXPECT_EQ(result.errors, with_folder(c.errors, folder.path)) << c.name;
    }
}

TEST(WriteEdges, WindowsMenuHeldOpenIsWaitedForUpToTenSeconds) {
    if (!testing_windows_build()) GTEST_SKIP() << "for the Windows build";
    std::string command = qdx_program();
    std::string holder = command.substr(0, command.rfind("qdx.exe")) + "qdx_hold_open.exe";
    const std::vector<std::string> board = {"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG",
                                            "VPDAT.CNF"};
    struct Case {
        const char* held_for;  // milliseconds
        bool replaced;         // the run waited and put both menus in place
    };
    for (const Case& c : {Case{"1000", true}, Case{"12000", false}}) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "FORUMS", "old plain menu");
        write_bytes(folder / "FORUMSG", "old colour menu");
        Child hold = start_command(holder, {"FORUMS", c.held_for}, folder.path);
        ASSERT_TRUE(wait_for_output(hold, "held")) << c.held_for;
        RunResult result = run_qdx(folder);
        kill(hold.pid, SIGTERM);  // done with it, whether or not it has let go
        finish(hold);
        if (c.replaced) {
            EXPECT_EQ(result.status, 0) << c.held_for;
            EXPECT_EQ(result.output, complete_run_output("FORUMS")) << c.held_for;
            EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"));
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"));
        } else {
            EXPECT_EQ(result.status, 255) << c.held_for;
            EXPECT_EQ(result.output, complete_run_output("FORUMS") + "\nError writing FORUMS.\n")
                << c.held_for;
            // The system's words: Wine's, or those of Windows itself; the old menu is found
            // held open before it is given a second name, or when it is replaced.
            EXPECT_TRUE(result.errors == "qdx: FORUMS: Access denied\n" ||
                        result.errors == "qdx: FORUMS: Access is denied\n" ||
                        result.errors == "qdx: FORUMS: Sharing violation\n" ||
                        result.errors == "qdx: FORUMS: The process cannot access the file "
                                         "because it is being used by another process\n")
                << result.errors;
            EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu");
        }
        EXPECT_EQ(folder_names(folder.path), board) << c.held_for;
    }
}

// A commit refused on the colour menu takes away the plain menu's second name, which is
// read-only with it: the old plain menu stays read-only.
TEST(WriteEdges, WindowsCommitRefusedLeavesAReadOnlyMenuReadOnly) {
    if (!testing_windows_build()) GTEST_SKIP() << "for the Windows build";
    std::string command = qdx_program();
    std::string holder = command.substr(0, command.rfind("qdx.exe")) + "qdx_hold_open.exe";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", "old plain menu");
    write_bytes(folder / "FORUMSG", "old colour menu");
    ASSERT_EQ(chmod((folder / "FORUMS").c_str(), 0444), 0);
    Child hold = start_command(holder, {"FORUMSG", "12000"}, folder.path);
    ASSERT_TRUE(wait_for_output(hold, "held"));
    RunResult result = run_qdx(folder);
    kill(hold.pid, SIGTERM);
    finish(hold);
    EXPECT_EQ(result.status, 255) << result.errors;
    EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
    EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu");
    struct stat info;
    ASSERT_EQ(stat((folder / "FORUMS").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(folder_names(folder.path),
              (std::vector<std::string>{"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG", "VPDAT.CNF"}));
}

}  // namespace
