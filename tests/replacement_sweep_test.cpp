// The replacement's sweep, once the lock is held: what killed runs left beside the files
// being replaced is finished. A run that left a new file had not put all its files in
// place, so each old file it kept gets its name back; one that left only kept files had,
// and they go; anything else named like them (a link, a folder, another menu's file)
// stays. These rows run in process through the test host; replacement_sweep_runs_test.cpp
// has those that run qdx.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "replace/replacement.hpp"
#include "support/host_files_test_host.hpp"
#include "support/replacement_rows.hpp"

namespace {

TEST(ReplacementSweep, TheSweepFinishesWhatAKilledRunLeft) {
    struct Case {
        const char* name;
        Contents left;  // the menus and what a run killed in its commit left
        bool fails;     // the run after it fails once its sweep is done
        Contents after;
    };
    const Contents old_pair = {{"FORUMS", old_plain}, {"FORUMSG", old_colour}};
    const Contents new_pair = {{"FORUMS", new_plain}, {"FORUMSG", new_colour}};
    const Case cases[] = {
        {"killed between the renames, the next run fails",
         {{"FORUMS", new_plain},
          {"FORUMSG", old_colour},
          {".FORUMS.qdx-99999.kept", old_plain},
          {".FORUMSG.qdx-99999.kept", old_colour},
          {".FORUMSG.qdx-99999.new", new_colour}},
         true,
         old_pair},
        {"killed once both menus were in place, the next run fails",
         {{"FORUMS", new_plain},
          {"FORUMSG", new_colour},
          {".FORUMS.qdx-99999.kept", old_plain},
          {".FORUMSG.qdx-99999.kept", old_colour}},
         true,
         new_pair},
        {"killed while the menus were written, the next run fails",
         {{"FORUMS", old_plain},
          {"FORUMSG", old_colour},
          {".FORUMS.qdx-99999.new", new_plain},
          {".FORUMSG.qdx-99999.new", "half a colour"}},
         true,
         old_pair},
        {"the plain menu moved aside, killed before its rename",
         {{"FORUMSG", old_colour},
          {".FORUMS.qdx-99999.kept", old_plain},
          {".FORUMS.qdx-99999.new", new_plain}},
         true,
         old_pair},
        {"killed between the renames, the next run succeeds",
         {{"FORUMS", new_plain},
          {"FORUMSG", old_colour},
          {".FORUMS.qdx-99999.kept", old_plain},
          {".FORUMSG.qdx-99999.kept", old_colour},
          {".FORUMSG.qdx-99999.new", new_colour}},
         false,
         new_pair},
        {"a kept file beside each menu that exists, the next run succeeds",
         {{"FORUMS", old_plain},
          {"FORUMSG", old_colour},
          {".FORUMS.qdx-99999.kept", "a plain menu before it"},
          {".FORUMSG.qdx-99999.kept", "a colour menu before it"}},
         false,
         new_pair},
    };
    for (const Case& c : cases) {
        RowFolder folder;
        for (const auto& [name, bytes] : c.left) put(folder, name, bytes);
        std::ostringstream notes;
        ReplaceFailure failure;
        {
            Refusals refused(c.fails ? std::vector<StepRefusal>{{HostStep::create, ".FORUMSG.*"}}
                                     : std::vector<StepRefusal>{});
            replace_pair(folder, notes, failure);
        }
        EXPECT_EQ(notes.str(), "") << c.name;
        EXPECT_EQ(contents(folder), c.after) << c.name;
    }
}

// Run 1 was killed between its renames; run 2's sweep cannot give the kept plain menu its
// name back. Run 2 then writes nothing and keeps all that run 1 left, its new colour menu
// included, which tells run 3 that run 1 had not finished: run 3 mends the pair. No copy
// of the old plain menu is removed meanwhile.
TEST(ReplacementSweep, ASweepThatCannotFinishKeepsWhatMendsThePair) {
    RowFolder folder;
    const Contents left = {{"FORUMS", new_plain},
                           {"FORUMSG", old_colour},
                           {".FORUMS.qdx-99999.kept", old_plain},
                           {".FORUMSG.qdx-99999.kept", old_colour},
                           {".FORUMSG.qdx-99999.new", new_colour}};
    for (const auto& [name, bytes] : left) put(folder, name, bytes);
    // The old menus were written a night before.
    for (const char* name : {"FORUMSG", ".FORUMS.qdx-99999.kept", ".FORUMSG.qdx-99999.kept"})
        std::filesystem::last_write_time(folder.at(name),
                                         std::filesystem::last_write_time(folder.at(name)) -
                                             std::chrono::hours(24));
    std::ostringstream notes;
    ReplaceFailure failure;
    {
        Refusals refused({{HostStep::rename_over, "FORUMS"}});
        EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::write_failed);
    }
    EXPECT_EQ(notes.str(), "qdx: " + folder.at(".FORUMS.qdx-99999.kept") +
                               ": a kept old file could not get back its name FORUMS (refused by "
                               "the test host); it stays\n");
    EXPECT_EQ(failure.path, folder.at("FORUMS"));
    EXPECT_EQ(failure.reason, "the pair is mixed: " + folder.at("FORUMS") + " is new, " +
                                  folder.at("FORUMSG") + " is old; the old " + folder.at("FORUMS") +
                                  " is kept as " + folder.at(".FORUMS.qdx-99999.kept") +
                                  ", which a later run puts back; nothing was written");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain},
                                          {"FORUMSG", old_colour},
                                          {".FORUMS.qdx-99999.kept", old_plain},
                                          {".FORUMSG.qdx-99999.new", new_colour}}));
    // Run 3 mends the pair, and then fails at its colour menu: the old pair stands.
    std::ostringstream later;
    {
        Refusals refused({{HostStep::create, ".FORUMSG.*"}});
        EXPECT_EQ(replace_pair(folder, later, failure), ReplaceStatus::cannot_create);
    }
    EXPECT_EQ(later.str(), "");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", old_plain}, {"FORUMSG", old_colour}}));
}

// What the sweep may remove and cannot is said; the run goes on, and the next run removes it.
TEST(ReplacementSweep, ALeftoverThatCannotBeRemovedIsSaid) {
    RowFolder folder;
    for (const auto& [name, bytes] : Contents{{"FORUMS", old_plain},
                                              {"FORUMSG", old_colour},
                                              {".FORUMS.qdx-99999.kept", "a plain menu before it"}})
        put(folder, name, bytes);
    std::ostringstream notes;
    ReplaceFailure failure;
    {
        Refusals refused({{HostStep::remove, ".FORUMS.qdx-99999.kept"}});
        EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::ok);
    }
    EXPECT_EQ(notes.str(), "qdx: " + folder.at(".FORUMS.qdx-99999.kept") +
                               ": a file that an earlier run left could not be removed (refused "
                               "by the test host); the next run tries again\n");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain},
                                          {"FORUMSG", new_colour},
                                          {".FORUMS.qdx-99999.kept", "a plain menu before it"}}));
}

TEST(ReplacementSweep, LeftoversAreComparedAsTheFileSystemComparesNames) {
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    put(folder, ".forums.qdx-77.new", "a new menu of another spelling");
    std::ostringstream notes;
    ReplaceFailure failure;
    ASSERT_EQ(replace_files({{folder.at("FORUMS"), new_plain}}, {}, "qdx", notes, failure),
              ReplaceStatus::ok);
    Contents after = {{"FORUMS", new_plain}};
#ifndef _WIN32
    after[".forums.qdx-77.new"] = "a new menu of another spelling";  // another name here
#endif
    EXPECT_EQ(contents(folder), after);
}

}  // namespace
