// The replacement's lock and the checks made once it is held: every folder is locked in
// one order, a wait of more than a second is said, a lock that cannot be had fails the run
// before anything is swept, and what changed while the run waited (a link put at a path,
// the folder renamed, a FIFO) is refused on the names the commit will use. These rows run
// in process through the test host; replacement_lock_runs_test.cpp has those that run qdx
// and convert.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "replace/replacement.hpp"
#include "support/host_files_test_host.hpp"
#include "support/replacement_rows.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

TEST(ReplacementLock, MoreFilesThanTheInterruptionKnowsAreRefused) {
    RowFolder folder;
    std::vector<WholeFile> files;
    std::vector<std::string> names;
    for (std::size_t n = 0; n <= 16; ++n)
        names.push_back(std::string(1, 'F').append(std::to_string(n)));
    for (const std::string& name : names) files.push_back({folder.at(name), "bytes"});
    std::ostringstream notes;
    ReplaceFailure failure;
    EXPECT_EQ(replace_files(files, {}, "qdx", notes, failure), ReplaceStatus::write_failed);
    EXPECT_EQ(failure.reason, "more files than one replacement holds (16)");
    EXPECT_EQ(contents(folder), Contents{});
    files.pop_back();
    EXPECT_EQ(replace_files(files, {}, "qdx", notes, failure), ReplaceStatus::ok);
    EXPECT_EQ(contents(folder).size(), 16u);
}

// The colour menu swapped for a link or a pipe while the run writes the plain one, with no
// wait for a lock at all: refused in words that say when it changed.
TEST(ReplacementLock, ASwapWithNoLockWaitIsSaidToHaveComeWhileTheRunPrepared) {
#ifdef _WIN32
    GTEST_SKIP() << "links and pipes are POSIX ones here";
#else
    for (const char* swap : {"a link", "a pipe"}) {
        RowFolder folder;
        put(folder, "FORUMS", old_plain);
        put(folder, "FORUMSG", old_colour);
        put(folder, "ELSEWHERE", "another file");
        Replacement replacement;
        std::ostringstream notes;
        ReplaceFailure failure;
        ASSERT_TRUE(lock_replacement(replacement, {folder.at("FORUMS"), folder.at("FORUMSG")},
                                     "qdx", notes, failure));
        ASSERT_EQ(start_file(replacement, 0, {}), ReplaceStatus::ok);
        std::filesystem::remove(folder.at("FORUMSG"));
        if (std::string(swap) == "a link")
            std::filesystem::create_symlink("ELSEWHERE", folder.at("FORUMSG"));
        else ASSERT_EQ(mkfifo(folder.at("FORUMSG").c_str(), 0644), 0);
        EXPECT_EQ(start_file(replacement, 1, {}), ReplaceStatus::cannot_create) << swap;
        EXPECT_EQ(replaced_file(replacement, 1).reason,
                  "it changed while the run prepared the menus; nothing was written")
            << swap;
        EXPECT_EQ(notes.str(), "") << swap;
    }
#endif
}

// Windows: the lock file's name cannot be removed while a run holds it, so a second run
// opens the same lock and waits, and the first run's new files stay its own.
TEST(ReplacementLock, TheWindowsLockCannotBeRemovedWhileHeld) {
#ifndef _WIN32
    GTEST_SKIP() << "the lock file is the Windows build's";
#else
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    {
        Replacement first;
        std::ostringstream notes;
        ReplaceFailure failure;
        ASSERT_TRUE(lock_replacement(first, {folder.at("FORUMS")}, "qdx", notes, failure));
        ASSERT_EQ(start_file(first, 0, {}), ReplaceStatus::ok);
        std::error_code removed;
        EXPECT_FALSE(std::filesystem::remove(folder.at(".qdx.lock"), removed))
            << "the lock's name was removed while it was held";
        HostFolder second;
        ASSERT_FALSE(host_open_folder((folder.path / "").string(), second));
        EXPECT_EQ(host_try_lock(second).fault, HostFault::busy);
        host_release_folder(second);
        EXPECT_TRUE(write_pending(replaced_file(first, 0), new_plain));
        EXPECT_EQ(finish_file(first, 0), ReplaceStatus::ok);
        EXPECT_EQ(commit_replacement(first, failure), ReplaceStatus::ok) << failure.reason;
    }
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain}}));
#endif
}

// The lock is held by an object in this thread while a second thread writes the same path, so two
// replacements within one process must shut each other out just as two runs do. The second must
// finish with success once the lock is let go, having said that it waited.
TEST(ReplacementLock, AWaitForTheLockIsSaidAfterASecond) {
    RowFolder folder;
    const std::string plain = folder.at("FORUMS");
    std::ostringstream first_notes;
    ReplaceFailure failure;
    // Held through a pointer so that the lock can be dropped at a chosen moment, in the middle of
    // the test, and not at the end of the scope.
    auto holder = std::make_unique<Replacement>();
    ASSERT_TRUE(lock_replacement(*holder, {plain}, "qdx", first_notes, failure));
    std::ostringstream notes;
    ReplaceStatus status = ReplaceStatus::write_failed;
    std::thread second([&] {
        // The thread fills a failure of its own; the outer one belongs to the holder's call. What
        // the thread does share, status and notes, is read here only after the join.
        ReplaceFailure failed;
        status = replace_files({{plain, new_plain}}, {}, "qdx", notes, failed);
    });
    // Half a second past the one second after which a wait is said, so the line is due before the
    // lock is released. A sleep under a second would let the second writer finish in silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    holder.reset();  // and its lock with it
    second.join();
    EXPECT_EQ(status, ReplaceStatus::ok);
    std::string shown = folder.path.string();
    // The folder is said with a separator at its end, the kind its path already uses: /tmp/row is
    // shown as /tmp/row/, and a path holding a backslash gets a backslash.
    shown += shown.find('\\') != std::string::npos ? '\\' : '/';
    // Compared whole, so a wait line said twice, or any other note beside it, fails the row.
    EXPECT_EQ(notes.str(), "qdx: " + shown +
                               ": waiting for another run, which holds this folder's lock (an "
                               "interruption stops the wait)\n");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain}}));
}

TEST(ReplacementLock, ALockThatCannotBeHadFailsTheRunAndSweepsNothing) {
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    put(folder, ".FORUMS.qdx-99999.new", "what a killed run left");
    const Contents before = contents(folder);
    std::ostringstream notes;
    ReplaceFailure failure;
    {
        Refusals refused({{HostStep::lock, ""}});
        EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::write_failed);
    }
    std::string shown = folder.path.string();
    shown += shown.find('\\') != std::string::npos ? '\\' : '/';
    EXPECT_EQ(failure.path, folder.at("FORUMS"));
    EXPECT_EQ(failure.reason, "cannot lock the folder " + shown + ": " + test_host_words);
    EXPECT_EQ(notes.str(), "");
    EXPECT_EQ(contents(folder), before);
}

}  // namespace
