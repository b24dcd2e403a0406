// Where the replacement writes each file: the file a path finally names, each link
// followed from its own folder as the kernel follows it, to a file there already or not
// made yet; the new file made beside it and renamed over it, the links left as they are;
// and a device or a pipe written as it stands, never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "replace/replacement.hpp"
#include "support/board.hpp"
#include "support/golden.hpp"
#include "support/replaced_menus.hpp"

namespace {

// Writes `bytes` to the file `path` names, as the kernel follows it.
bool write_bytes_through(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) ==
                         static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

TEST(ReplacementTargets, SymbolicLinkKeepsPointingAtTheNewMenu) {
    if (testing_windows_build()) GTEST_SKIP() << "symbolic links are POSIX ones here";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    ASSERT_EQ(mkdir((folder / "real").c_str(), 0755), 0);
    write_bytes(folder / "real/MENU", "old menu");
    ASSERT_EQ(symlink("real/MENU", (folder / "FORUMS").c_str()), 0);
    ASSERT_EQ(symlink("real/NEW", (folder / "FORUMSG").c_str()), 0);  // dangling: made there
    ASSERT_TRUE(ended_well(run_qdx(folder)));
    char target[64] = {};
    ASSERT_GT(readlink((folder / "FORUMS").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "real/MENU");
    EXPECT_EQ(read_bytes(folder / "real/MENU"), golden_bytes("boxed-three-forums"));
    EXPECT_EQ(read_bytes(folder / "real/NEW"), golden_bytes("boxed-three-forums-colour"));
    EXPECT_EQ(folder_names(folder / "real"), (std::vector<std::string>{"MENU", "NEW"}));
}

// Every name under `folder`, sub-folders' contents as "sub/NAME", links not followed.
std::vector<std::string> all_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string link_target(const std::string& path) {
    char target[256];
    ssize_t size = readlink(path.c_str(), target, sizeof target);
    return size < 0 ? std::string() : std::string(target, static_cast<std::size_t>(size));
}

TEST(ReplacementTargets, SymbolicLinksAreFollowedFromTheirOwnFolder) {
    if (testing_windows_build()) GTEST_SKIP() << "symbolic links are POSIX ones here";
    struct Link {
        const char* at;
        const char* target;
    };
    struct Case {
        const char* name;
        const char* menu;  // the configured menu path
        std::vector<Link> links;
        const char* replaced;           // the file the plain menu's links finally name
        std::vector<std::string> left;  // everything in the board's folder afterwards
    };
    // As many links as the kernel follows (40): FORUMS to links/L1, each links/LN to the
    // next, links/L39 to MENU.
    std::vector<std::string> chain_at = {"FORUMS"}, chain_to = {"links/L1"};
    std::vector<std::string> chain_left = {"FORUMS", "FORUMSG", "MENU", "links", "links/MENU"};
    for (int n = 1; n <= 39; ++n) {
        chain_at.push_back("links/L" + std::to_string(n));
        chain_to.push_back(n < 39 ? "L" + std::to_string(n + 1) : "MENU");
        chain_left.push_back(chain_at.back());
    }
    std::vector<Link> chain;
    for (std::size_t n = 0; n < chain_at.size(); ++n)
        chain.push_back({chain_at[n].c_str(), chain_to[n].c_str()});
    // A link resolved from the working folder instead of its own would land on the
    // decoy MENU there.
    const Case cases[] = {
        {"a chain of two links",
         "FORUMS",
         {{"FORUMS", "links/NEXT"}, {"links/NEXT", "MENU"}},
         "links/MENU",
         {"FORUMS", "FORUMSG", "MENU", "links", "links/MENU", "links/NEXT"}},
        {"a chain of as many links as the kernel follows", "FORUMS", chain, "links/MENU",
         chain_left},
        {"a relative link in a sub-folder",
         "links/FORUMS",
         {{"links/FORUMS", "MENU"}},
         "links/MENU",
         {"MENU", "links", "links/FORUMS", "links/FORUMSG", "links/MENU"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.menu = c.menu;
        write_board(folder, config, three_forums());
        ASSERT_EQ(mkdir((folder / "links").c_str(), 0755), 0);
        write_bytes(folder / "MENU", "decoy");
        write_bytes(folder / c.replaced, "old menu");
        for (const Link& link : c.links)
            ASSERT_EQ(symlink(link.target, (folder / link.at).c_str()), 0);
        RunResult result = run_qdx(folder);
        ASSERT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.output, complete_run_output(c.menu)) << c.name;
        for (const Link& link : c.links)
            EXPECT_EQ(link_target(folder / link.at), link.target) << c.name << ", " << link.at;
        EXPECT_EQ(read_bytes(folder / c.replaced), golden_bytes("boxed-three-forums")) << c.name;
        EXPECT_EQ(read_bytes(folder / (std::string(c.menu) + "G")),
                  golden_bytes("boxed-three-forums-colour"))
            << c.name;
        EXPECT_EQ(read_bytes(folder / "MENU"), "decoy") << c.name;
        EXPECT_EQ(all_names(folder.path), plus(board_names, c.left)) << c.name;
    }
}

// A chain of relative links, each "../FOLDER/next", whose joined spelling passes PATH_MAX:
// the kernel follows each from its own folder and opens it, and so does the replacement.
TEST(ReplacementTargets, ALinkChainLongerThanPathMaxWhenJoinedIsFollowed) {
    if (testing_windows_build()) GTEST_SKIP() << "symbolic links are POSIX ones here";
    TempFolder folder;
    const std::string long_name(200, 'd');
    const std::string inner = folder / long_name + "/";
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    constexpr int links = 30;  // 30 joins of 200-odd bytes: past 4096
    for (int at = 1; at <= links; ++at) {
        const std::string to = at == links ? std::string("MENU")
                                           : "../" + long_name + "/l" + std::to_string(at + 1);
        ASSERT_EQ(symlink(to.c_str(), (inner + "l" + std::to_string(at)).c_str()), 0);
    }
    const std::string path = inner + "l1";
    ASSERT_EQ(write_bytes_through(path, "old menu"), true) << "the kernel follows the chain";
    EXPECT_EQ(replace_refusal(path), "");
    std::ostringstream notes;
    ReplaceFailure failure;
    EXPECT_EQ(replace_files({{path, "new menu"}}, {}, "qdx", notes, failure), ReplaceStatus::ok)
        << failure.reason;
    EXPECT_EQ(read_bytes(inner + "MENU"), "new menu");
    EXPECT_EQ(notes.str(), "");
}

TEST(ReplacementTargets, LinksThatLeadNowhereYetLandWhereTheKernelPutsTheFile) {
    if (testing_windows_build()) GTEST_SKIP() << "links are POSIX ones here";
    const Menus made = new_menus({});
    struct Link {
        const char* at;
        const char* to;
    };
    struct Case {
        const char* name;
        const char* menu;
        std::vector<Link> links;
        const char* lands;   // where the plain menu's bytes end up
        const char* colour;  // where the colour menu is made
    };
    const Case cases[] = {
        {"a chain of links to a file not made yet",
         "FORUMS",
         {{"FORUMS", "one"}, {"one", "sub/two"}, {"sub/two", "three"}},
         "sub/three",
         "FORUMSG"},
        {"a relative link in a sub-folder to a file not made yet",
         "sub/FORUMS",
         {{"sub/FORUMS", "real"}},
         "sub/real",
         "sub/FORUMSG"},
        {"a relative link up and down again",
         "sub/FORUMS",
         {{"sub/FORUMS", "../other/FORUMS"}},
         "other/FORUMS",
         "sub/FORUMSG"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.menu = c.menu;
        write_board(folder, config, three_forums());
        ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((folder / "other").c_str(), 0755), 0);
        for (const Link& link : c.links) ASSERT_EQ(symlink(link.to, (folder / link.at).c_str()), 0);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.errors;
        EXPECT_EQ(result.output, complete_run_output(c.menu)) << c.name;
        EXPECT_EQ(read_bytes(folder / c.lands), made.plain) << c.name;
        EXPECT_EQ(read_bytes(folder / c.colour), made.colour) << c.name;
        for (const Link& link : c.links) {
            char target[256] = {};
            EXPECT_GT(readlink((folder / link.at).c_str(), target, sizeof target - 1), 0)
                << c.name << ": " << link.at << " is no longer a link";
            EXPECT_EQ(std::string(target), link.to) << c.name;
        }
        // Nothing else new: the links, the two menus and the board.
        std::size_t names = folder_names(folder.path).size() + folder_names(folder / "sub").size() +
                            folder_names(folder / "other").size();
        EXPECT_EQ(names, 3 + 2 + c.links.size() + 2) << c.name;
    }
}

TEST(ReplacementTargets, OddMenuTargets) {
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
         "\nWriting to \n" + refused_line(""),
         "qdx: : No such file or directory\n",
         {},
         {}},
        {"a configuration that ends before the menu line",
         "; short\none\ntwo\nTest\nVPDAT.CNF\nFORUM.DAT\n",
         "",
         3,
         "\nWriting to \n" + refused_line(""),
         "qdx: : No such file or directory\n",
         {},
         {}},
        {"a Ctrl-Z before the menu line",
         "one\ntwo\nTest\nVPDAT.CNF\nFORUM.DAT\n\x1A"
         "FORUMS\n",
         "",
         3,
         "\nWriting to \n" + refused_line(""),
         "qdx: : No such file or directory\n",
         {},
         {}},
        {"a link loop",
         "",
         "FORUMS",
         3,
         "\nWriting to FORUMS\n" + refused_line("FORUMS"),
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

// Reads the pipe `fd` until its writer closes it, or until `ended` can be read (the
// writer's program has ended: what it wrote is in the pipe), or at a deadline; then
// closes it, so that a writer still writing fails rather than waits.
std::string read_pipe(int fd, int ended, bool& timed_out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {ended, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                bytes.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) break;  // the writer has closed it
        }
        if (fds[1].revents != 0) {
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(got));
            break;
        }
    }
    close(fd);
    return bytes;
}

TEST(ReplacementTargets, PipeAtTheMenuPathIsWrittenInPlace) {
    if (testing_windows_build()) GTEST_SKIP() << "a named pipe is a POSIX one here";
    // What is not a regular file cannot be replaced: the menu goes into it as it stands.
    TempFolder folder;
    write_board(folder, {}, paged_door());
    ASSERT_EQ(mkfifo((folder / "FORUMS").c_str(), 0644), 0);
    // The pipe is opened before qdx runs, without waiting for a writer, and read until
    // qdx has ended: a qdx that never opens it cannot keep the reader waiting.
    int pipe_end = open((folder / "FORUMS").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe_end, 0);
    int ended[2];
    ASSERT_EQ(pipe2(ended, O_CLOEXEC), 0);
    std::string through_pipe;
    bool timed_out = false;
    std::thread reader([&] { through_pipe = read_pipe(pipe_end, ended[0], timed_out); });
    RunResult result = run_qdx(folder);
    EXPECT_EQ(write(ended[1], "e", 1), 1);
    reader.join();
    close(ended[0]);
    close(ended[1]);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    struct stat info;
    ASSERT_EQ(lstat((folder / "FORUMS").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    TempFolder plain_file;
    write_board(plain_file, {}, paged_door());
    ASSERT_TRUE(ended_well(run_qdx(plain_file)));
    EXPECT_EQ(through_pipe, read_bytes(plain_file / "FORUMS"));
    EXPECT_EQ(folder_names(folder.path),
              (std::vector<std::string>{"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG", "VPDAT.CNF"}));
}

}  // namespace
