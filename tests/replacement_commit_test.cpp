// The replacement's commit and its undoing: every new file is finished before any is put
// in place, each old file keeps its name (and a second one) while the new files are
// renamed in, and a commit that fails part way puts the old files back, or says what is
// where. These rows run in process and refuse the host's steps through the test host;
// replacement_commit_runs_test.cpp has those that run the programs.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "replace/replacement.hpp"
#include "support/host_files_test_host.hpp"
#include "support/replacement_rows.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(ReplacementCommit, ARefusedStepLeavesTheOldPair) {
    struct Case {
        const char* name;
        bool colour_there;  // an old colour menu before the run
        std::vector<StepRefusal> refusals;
        ReplaceStatus status;
        const char* failed;  // the file the failure names
        bool replaced;       // both menus new afterwards; else the old ones as they were
    };
    const StepRefusal no_links = {HostStep::link, "", 1, true, HostFault::no_link};
    const Case cases[] = {
        {"the colour menu's rename refused",
         true,
         {{HostStep::rename_over, "FORUMSG"}},
         ReplaceStatus::write_failed,
         "FORUMSG",
         false},
        {"the plain menu's rename refused",
         true,
         {{HostStep::rename_over, "FORUMS"}},
         ReplaceStatus::write_failed,
         "FORUMS",
         false},
        {"the colour menu's rename refused, no old colour menu",
         false,
         {{HostStep::rename_over, "FORUMSG"}},
         ReplaceStatus::write_failed,
         "FORUMSG",
         false},
        {"the old colour menu cannot be kept: the folder failed, no copy is tried",
         true,
         {{HostStep::link, "FORUMSG"}, {HostStep::copy, "", 1, true}},
         ReplaceStatus::write_failed,
         "FORUMSG",
         false},
        {"the new colour menu cannot be flushed",
         true,
         {{HostStep::flush, ".FORUMSG.*"}},
         ReplaceStatus::write_failed,
         "FORUMSG",
         false},
        {"the new plain menu cannot be made",
         true,
         {{HostStep::create, ".FORUMS.*"}},
         ReplaceStatus::cannot_create,
         "FORUMS",
         false},
        {"the new colour menu cannot be written",
         true,
         {{HostStep::write, ".FORUMSG.*"}},
         ReplaceStatus::write_failed,
         "FORUMSG",
         false},
        {"no hard links: the old menus are copied", true, {no_links}, ReplaceStatus::ok, "", true},
        {"no hard links, the copy of the old colour menu refused",
         true,
         {no_links, {HostStep::copy, "FORUMSG"}},
         ReplaceStatus::write_failed,
         "FORUMSG",
         false},
        {"no hard links, the colour menu's rename refused",
         true,
         {no_links, {HostStep::rename_over, "FORUMSG"}},
         ReplaceStatus::write_failed,
         "FORUMSG",
         false},
    };
    for (const Case& c : cases) {
        RowFolder folder;
        put(folder, "FORUMS", old_plain);
        if (c.colour_there) put(folder, "FORUMSG", old_colour);
        // The old menus were written long ago; an old menu put back keeps that time, also
        // where it comes back as its kept copy. A whole second, which every file system
        // keeps as it is given (Windows keeps 100 ns, not the clock's nanoseconds).
        std::vector<std::string> old_names = {"FORUMS"};
        if (c.colour_there) old_names.push_back("FORUMSG");
        const std::filesystem::file_time_type written = std::chrono::floor<std::chrono::seconds>(
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(9000));
        for (const std::string& name : old_names)
            std::filesystem::last_write_time(folder.path / name, written);
        const Contents before = contents(folder);
        std::ostringstream notes;
        ReplaceFailure failure;
        ReplaceStatus status;
        {
            Refusals refused(c.refusals);
            status = replace_pair(folder, notes, failure);
        }
        EXPECT_EQ(status, c.status) << c.name;
        if (c.status != ReplaceStatus::ok) {
            EXPECT_EQ(failure.path, folder.at(c.failed)) << c.name;
            EXPECT_EQ(failure.reason, test_host_words) << c.name;
        }
        EXPECT_EQ(notes.str(), "") << c.name;
        const Contents after = c.replaced ? Contents{{"FORUMS", new_plain}, {"FORUMSG", new_colour}}
                                          : before;
        EXPECT_EQ(contents(folder), after) << c.name;
        if (c.replaced) continue;
        for (const std::string& name : old_names) {
            EXPECT_TRUE(std::filesystem::last_write_time(folder.path / name) == written)
                << c.name << ": " << name << " lost its time";
        }
    }
}

// Three runs in one folder: the first fails and cannot undo itself, the second mends the pair and
// then fails early, the third succeeds. The state each leaves is the starting point of the next,
// so their order matters.
TEST(ReplacementCommit, AFailedUndoIsSaidAndItsKeptFileWaitsForTheNextRun) {
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    put(folder, "FORUMSG", old_colour);
    std::ostringstream notes;
    ReplaceFailure failure;
    {
        // The colour menu's rename fails, and so does the plain menu's rename back.
        Refusals refused(
            {{HostStep::rename_over, "FORUMSG"}, {HostStep::rename_over, "FORUMS", 2}});
        // The first rename onto FORUMS goes through and puts the new plain menu in place. The
        // rename onto FORUMSG is refused, which starts the undoing, and the undoing's rename is
        // the second one onto FORUMS, refused as well. Hence a new plain menu beside an old colour
        // one.
        EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::write_failed);
    }
    // The reported failure stays the one that stopped the commit, the colour menu's rename. The
    // failed undoing does not replace it and is told in the notes.
    EXPECT_EQ(failure.path, folder.at("FORUMSG"));
    // The same expected name is used for the message and for the folder's contents, so the note
    // must point at the file that really holds the old menu.
    const std::string kept = own("FORUMS", ".kept");
    const std::string plain = folder.at("FORUMS"), colour = folder.at("FORUMSG");
    // Two lines are expected: the first says which file could not be put back and where its old
    // contents are, the second sums up which menu is new and which is old. Both begin with the
    // plain menu's path.
    EXPECT_EQ(notes.str(), "qdx: " + plain + ": the old file could not be put back (" +
                               test_host_words +
                               "): it is the new one, and the old one is kept as " +
                               folder.at(kept) + " until the next run puts it back\nqdx: " + plain +
                               ": " + plain + " is new; " + colour + " is old\n");
    // The pair is mixed, and what the next run needs to mend it is there.
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain},
                                          {"FORUMSG", old_colour},
                                          {kept, old_plain},
                                          {own("FORUMSG", ".new"), new_colour}}));
    // A run that fails after its sweep leaves the old pair, and nothing else.
    notes.str("");
    {
        // Refusing the creation of the new colour menu stops this run before any rename of its
        // own. The old plain menu found afterwards must therefore have come from the kept file,
        // put back by the sweep at the start of the run.
        Refusals refused({{HostStep::create, ".FORUMSG.*"}});
        EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::cannot_create);
    }
    EXPECT_EQ(notes.str(), "");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", old_plain}, {"FORUMSG", old_colour}}));
    // With nothing refused the mended folder behaves like any other: the new pair goes in and
    // neither a kept nor a new file remains.
    EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::ok);
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain}, {"FORUMSG", new_colour}}));
}

TEST(ReplacementCommit, AKeptFileThatCannotBeRemovedIsSaid) {
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    put(folder, "FORUMSG", old_colour);
    std::ostringstream notes;
    ReplaceFailure failure;
    {
        Refusals refused({{HostStep::remove, own("FORUMS", ".kept")}});
        EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::ok);
    }
    EXPECT_EQ(notes.str(), "qdx: " + folder.at(own("FORUMS", ".kept")) +
                               ": the old file's second name could not be removed (" +
                               test_host_words +
                               "); the new files are in place, and the next run removes it\n");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain},
                                          {"FORUMSG", new_colour},
                                          {own("FORUMS", ".kept"), old_plain}}));
    notes.str("");
    EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::ok);
    EXPECT_EQ(notes.str(), "");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain}, {"FORUMSG", new_colour}}));
}

// Windows: a menu that another program holds open without sharing its deletion is said at
// once and waited for, and replaced once that program lets it go.
TEST(ReplacementCommit, AMenuHeldOpenOnWindowsIsSaidAndWaitedFor) {
#ifndef _WIN32
    GTEST_SKIP() << "a file held open without sharing its deletion is the Windows build's";
#else
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    put(folder, "FORUMSG", old_colour);
    HANDLE held = CreateFileA(folder.at("FORUMS").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread holder([held] {
        Sleep(500);
        CloseHandle(held);
    });
    std::ostringstream notes;
    ReplaceFailure failure;
    EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::ok) << failure.reason;
    holder.join();
    EXPECT_EQ(notes.str(), "qdx: " + folder.at("FORUMS") +
                               ": another program has FORUMS open; waiting up to 10 seconds for "
                               "it to close the file\n");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain}, {"FORUMSG", new_colour}}));
#endif
}
}  // namespace
