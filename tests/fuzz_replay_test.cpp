// The menu fuzz target run as the suite replays it, two processes side by side.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/support.hpp"
#include "tools/door/door_builder.hpp"

extern char** environ;

namespace {

// `first` and `second` as one input of the fuzz targets: the first part's length in two
// bytes, little-endian, then both parts.
std::string two_parts(const std::string& first, const std::string& second) {
    std::string bytes;
    bytes.push_back(static_cast<char>(first.size() & 0xFF));
    bytes.push_back(static_cast<char>(first.size() >> 8));
    return bytes + first + second;
}

// An input whose menu the target writes through its scratch folder.
std::string menu_input() {
    DoorPlan door;
    door.networks = {"Local"};
    door.forums = numbered_forums(3, 0);
    const std::string settings = "1\n2\nTest\nV\nF\nM\n\nBoxed\n0102030405060708\n";
    return two_parts(two_parts(settings, "header\r\n"),
                     two_parts(build_door_config(door), build_forum_file(door)));
}

// Waits for `child` until the deadline; kills it if it is still running then.
int wait_with_deadline(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int raw = 0;
    while (waitpid(child, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(FuzzReplay, ProcessesSideBySideKeepFoldersOfTheirOwn) {
    // The first process replays one input, then waits on a named pipe as its next; the
    // second replays the same input and ends meanwhile; then the first gets its second
    // input. Each writes its menus in a folder of its own and removes it when it ends.
    TempFolder folder;
    const std::string scratch = folder / "tmp";
    for (const char* name : {"tmp", "first", "second"})
        ASSERT_EQ(mkdir((folder / name).c_str(), 0755), 0);
    write_bytes(folder / "first/input", menu_input());
    ASSERT_EQ(mkfifo((folder / "second/input").c_str(), 0644), 0);

    std::vector<std::string> environment = {"TMPDIR=" + scratch};
    for (char** pair = environ; *pair != nullptr; ++pair)
        if (std::string(*pair).compare(0, 7, "TMPDIR=") != 0) environment.push_back(*pair);
    std::vector<char*> envp;
    for (std::string& pair : environment) envp.push_back(pair.data());
    envp.push_back(nullptr);
    std::string program = QDX_MENU_REPLAY, first = folder / "first", second = folder / "second";
    char* argv[] = {program.data(), first.data(), second.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t waiting = -1;
    ASSERT_EQ(posix_spawn(&waiting, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The pipe opens for writing without waiting once the first process waits on it.
    int pipe_end = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string pipe_path = folder / "second/input";
    while ((pipe_end = open(pipe_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           errno == ENXIO && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (pipe_end < 0) {
        wait_with_deadline(waiting);  // it ended early, or it is killed now
        FAIL() << "the first process never waited on its second input";
    }
    const std::vector<std::string> its_own = folder_names(scratch);
    EXPECT_EQ(its_own.size(), 1u);

    RunOptions options;
    options.environment = {"TMPDIR=" + scratch};
    RunResult beside = run_program(QDX_MENU_REPLAY, {first}, options);
    EXPECT_EQ(beside.status, 0) << beside.errors;
    EXPECT_EQ(beside.output, "1 inputs replayed\n");
    EXPECT_EQ(folder_names(scratch), its_own) << "the second process left or took a folder";
    if (its_own.size() == 1) {
        EXPECT_EQ(folder_names(scratch + "/" + its_own[0]),
                  (std::vector<std::string>{"HEADER", "MENU", "pair"}));
    }

    const std::string input = menu_input();
    EXPECT_EQ(write(pipe_end, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(pipe_end);
    EXPECT_EQ(wait_with_deadline(waiting), 0);
    EXPECT_EQ(folder_names(scratch), std::vector<std::string>{});
}

}  // namespace
