// The rules of replacing files, run in process through the test host, which refuses the
// steps each row chooses: a failed commit leaves the old pair, a failed undo says what is
// where and keeps the old file until a later run puts it back, the sweep finishes what a
// killed run left, and the lock says whom it waits for. Only the standard library and
// GoogleTest: the same rows run in the Windows build's test binary under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "platform/host_files.hpp"
#include "platform/replacement.hpp"
#include "support/host_files_test_host.hpp"

namespace {

namespace fs = std::filesystem;

// Every name in a folder with its bytes.
using Contents = std::map<std::string, std::string>;

// A folder of its own for one row, removed with everything in it afterwards.
struct RowFolder {
    fs::path path;
    RowFolder() {
        std::random_device seed;
        // The number from random_device keeps concurrent test binaries apart in the shared
        // temporary folder. create_directories accepts a folder that already exists, so a repeated
        // number would be reused rather than reported.
        path = fs::temp_directory_path() / ("qdx-rules-" + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~RowFolder() {
        std::error_code ignored;
        // The error_code overload reports trouble through its argument. The throwing one could end
        // the whole test binary from inside a destructor.
        fs::remove_all(path, ignored);
    }
    std::string at(const std::string& name) const { return (path / name).string(); }
};

void put(const RowFolder& folder, const std::string& name, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a replacement run looks at it. Binary mode keeps the bytes exact on Windows too,
    // and an existing file is truncated.
    std::ofstream(folder.path / name, std::ios::binary) << bytes;
}

// Dotted names are listed like the others, so a stray kept or new file makes a comparison of whole
// folders fail. The map sorts by name, so the order in which the directory is read does not
// matter.
Contents contents(const RowFolder& folder) {
    Contents found;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        // For an empty file this insertion sets the stream's fail bit, but str() still gives "",
        // so the file is recorded with no bytes.
        bytes << file.rdbuf();
        found[entry.path().filename().string()] = bytes.str();
    }
    return found;
}

// The name this process gives a kept or new file of `base`.
std::string own(const std::string& base, const char* suffix) {
    // In process 4242, own("FORUMS", ".kept") gives ".FORUMS.qdx-4242.kept". The rows that imitate
    // a killed run use the same shape with a fixed number in place of this process's own.
    return "." + base + ".qdx-" + std::to_string(host_process()) + suffix;
}

// The four texts all differ, so the bytes found under a name tell both which menu they belong to
// and whether they are old or new.
const std::string old_plain = "old plain menu";
const std::string old_colour = "old colour menu";
const std::string new_plain = "new plain menu";
const std::string new_colour = "new colour menu";

// Replaces the pair in `folder` with the new menus; the notes are said into `notes`.
ReplaceStatus replace_pair(const RowFolder& folder, std::ostream& notes, ReplaceFailure& failure) {
    // The order of the two files matters to the rows: FORUMS is renamed first, so refusing the
    // rename of FORUMSG catches the run with one menu already replaced and forces an undo.
    return replace_files({{folder.at("FORUMS"), new_plain}, {folder.at("FORUMSG"), new_colour}}, {},
                         "qdx", notes, failure);
}

// Each test starts and ends with nothing refused.
struct Refusals {
    // The refusals are held by the test host, not by this object, so two of these must not
    // overlap: the first one destroyed clears the list for both. Keep the object in a block around
    // the run it is meant for.
    explicit Refusals(const std::vector<StepRefusal>& refusals) { refuse_steps(refusals); }
    ~Refusals() { refuse_steps({}); }
};

TEST(ReplacementRules, ARefusedStepLeavesTheOldPair) {
    struct Case {
        const char* name;
        bool colour_there;  // an old colour menu before the run
        std::vector<StepRefusal> refusals;
        ReplaceStatus status;
        const char* failed;  // the file the failure names
        bool replaced;       // both menus new afterwards; else the old ones as they were
    };
    // The no_link fault stands for a file system without hard links, where the old menu is kept as
    // a copy instead. A link refused with the default fault is another matter: the row that does
    // so expects the run to fail.
    const StepRefusal no_links = {HostStep::link, "", 1, true, HostFault::no_link};
    // Refusals name the file that a step touches. Renames go over the menu itself, hence
    // "FORUMSG", while create, write and flush work on the dotted new file, hence ".FORUMSG.*",
    // which fits ".FORUMSG.qdx-4242.new". The failure is still expected to name the menu, not the
    // dotted file.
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
        // Taken after the menus are put down, so in the row without an old colour menu the undo
        // must leave FORUMSG absent, not empty or new.
        const Contents before = contents(folder);
        std::ostringstream notes;
        ReplaceFailure failure;
        ReplaceStatus status;
        {
            // The block ends the refusals as soon as the run returns; status is declared outside
            // it so that it can be checked afterwards.
            Refusals refused(c.refusals);
            status = replace_pair(folder, notes, failure);
        }
        EXPECT_EQ(status, c.status) << c.name;
        if (c.status != ReplaceStatus::ok) {
            EXPECT_EQ(failure.path, folder.at(c.failed)) << c.name;
            EXPECT_EQ(failure.reason, test_host_words) << c.name;
        }
        // An undo that works is silent, as is the fall back to copies: the failure alone tells the
        // caller what went wrong.
        EXPECT_EQ(notes.str(), "") << c.name;
        // The whole folder is compared, so a row also fails if the right menus are there but a
        // kept or new file was left beside them.
        const Contents after = c.replaced ? Contents{{"FORUMS", new_plain}, {"FORUMSG", new_colour}}
                                          : before;
        EXPECT_EQ(contents(folder), after) << c.name;
    }
}

// Three runs share one folder and one process, and each starts from what the one before left. The
// kept file therefore carries this process's own number, and the next run must still take it up as
// a leftover.
TEST(ReplacementRules, AFailedUndoIsSaidAndItsKeptFileWaitsForTheNextRun) {
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    put(folder, "FORUMSG", old_colour);
    std::ostringstream notes;
    ReplaceFailure failure;
    {
        // The colour menu's rename fails, and so does the plain menu's rename back.
        Refusals refused(
            {{HostStep::rename_over, "FORUMSG"}, {HostStep::rename_over, "FORUMS", 2}});
        // The steps go: FORUMS is renamed to new, the rename over FORUMSG is refused, and the
        // undo's rename over FORUMS, the second for that name, is refused as well. Without the 2,
        // the first rename over FORUMS would be refused and there would be nothing to undo.
        EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::write_failed);
    }
    // The failure keeps the first cause, the colour menu's rename. The undo that failed after it
    // is told in the notes.
    EXPECT_EQ(failure.path, folder.at("FORUMSG"));
    const std::string kept = own("FORUMS", ".kept");
    const std::string plain = folder.at("FORUMS"), colour = folder.at("FORUMSG");
    // Two notes are expected: one for the file that could not be put back, with the path of its
    // kept old bytes, and one that sums up which menu is new and which is old.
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
        // The colour menu's new file is made after the sweep and before any rename, so refusing it
        // stops the run at the point where the folder shows the sweep's work alone.
        Refusals refused({{HostStep::create, ".FORUMSG.*"}});
        EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::cannot_create);
    }
    EXPECT_EQ(notes.str(), "");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", old_plain}, {"FORUMSG", old_colour}}));
    // With nothing refused, the same call now goes through, which shows that neither the failed
    // undo nor the failed run after it blocks a later one.
    EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::ok);
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain}, {"FORUMSG", new_colour}}));
}

TEST(ReplacementRules, TheSweepFinishesWhatAKilledRunLeft) {
    struct Case {
        const char* name;
        Contents left;  // the menus and what a run killed in its commit left
        // A run that succeeds ends with the new pair whatever its sweep did. Failing it right
        // after the sweep is what lets a row tell old menus put back from new ones kept.
        bool fails;     // the run after it fails once its sweep is done
        Contents after;
    };
    const Contents old_pair = {{"FORUMS", old_plain}, {"FORUMSG", old_colour}};
    const Contents new_pair = {{"FORUMS", new_plain}, {"FORUMSG", new_colour}};
    // What is left tells how far the killed run came. A new file still waiting beside kept ones
    // means the renames were not finished, so the old pair comes back; kept files with no new file
    // mean both renames were done, so the new pair stays and the kept files go. New files without
    // kept ones are dropped, even a half-written one.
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
            // Both arms spell out the vector type because a conditional expression needs a common
            // type, which bare braces do not have.
            Refusals refused(c.fails ? std::vector<StepRefusal>{{HostStep::create, ".FORUMSG.*"}}
                                     : std::vector<StepRefusal>{});
            replace_pair(folder, notes, failure);
        }
        // Finishing a killed run's work is silent, whether it puts old menus back or clears
        // leftovers. The rows are judged by the notes and the folder, not by the returned status.
        EXPECT_EQ(notes.str(), "") << c.name;
        EXPECT_EQ(contents(folder), c.after) << c.name;
    }
}

TEST(ReplacementRules, AKeptFileThatCannotBeRemovedIsSaid) {
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    put(folder, "FORUMSG", old_colour);
    std::ostringstream notes;
    ReplaceFailure failure;
    {
        // The full name is given, so the kept file of FORUMSG can still be removed. By this point
        // both renames are done, which is why the run counts as ok and the trouble goes into the
        // notes.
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
    // The second run has no refusals: it clears the leftover kept file as well as its own, without
    // a note.
    EXPECT_EQ(replace_pair(folder, notes, failure), ReplaceStatus::ok);
    EXPECT_EQ(notes.str(), "");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain}, {"FORUMSG", new_colour}}));
}

TEST(ReplacementRules, LeftoversAreComparedAsTheFileSystemComparesNames) {
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    // On Windows this name counts as a leftover of FORUMS, since names there are compared without
    // regard to case, and the sweep removes it. Elsewhere it would belong to a different file,
    // "forums", and must be left alone.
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

TEST(ReplacementRules, MoreFilesThanTheInterruptionKnowsAreRefused) {
    RowFolder folder;
    std::vector<WholeFile> files;
    std::vector<std::string> names;
    // The <= makes one name too many: with a limit of 16 the names run from F0 to F16, which is
    // 17.
    for (std::size_t n = 0; n <= most_replaced_files; ++n)
        names.push_back(std::string(1, 'F').append(std::to_string(n)));
    for (const std::string& name : names) files.push_back({folder.at(name), "bytes"});
    std::ostringstream notes;
    ReplaceFailure failure;
    EXPECT_EQ(replace_files(files, {}, "qdx", notes, failure), ReplaceStatus::write_failed);
    EXPECT_EQ(failure.reason, "more files than one replacement holds (16)");
    // The count is checked before anything is written, so the refused run leaves the folder empty.
    EXPECT_EQ(contents(folder), Contents{});
    // Dropping F16 leaves exactly 16 files, which shows that the limit itself is still allowed.
    files.pop_back();
    EXPECT_EQ(replace_files(files, {}, "qdx", notes, failure), ReplaceStatus::ok);
    // The count equals the number of menus, so no kept, new or lock file stays behind in the
    // folder.
    EXPECT_EQ(contents(folder).size(), most_replaced_files);
}

TEST(ReplacementRules, AWaitForTheLockIsSaidAfterASecond) {
    RowFolder folder;
    const std::string plain = folder.at("FORUMS");
    std::ostringstream first_notes;
    ReplaceFailure failure;
    // Held by pointer so that the lock can be let go in the middle of the test, while the second
    // run is waiting for it.
    auto holder = std::make_unique<Replacement>();
    // ASSERT_TRUE returns from the test on failure, which is fine here because the thread has not
    // started; a joinable thread destroyed on the way out would end the program.
    ASSERT_TRUE(lock_replacement(*holder, {plain}, "qdx", first_notes, failure));
    std::ostringstream notes;
    ReplaceStatus status = ReplaceStatus::write_failed;
    // The thread writes status and notes through references, so the test must not read them before
    // join() returns.
    std::thread second([&] {
        ReplaceFailure failed;
        status = replace_files({{plain, new_plain}}, {}, "qdx", notes, failed);
    });
    // The wait is announced after one second, so the lock has to be held for longer than that.
    // With a shorter sleep the second run could get the lock before it had said anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    holder.reset();  // and its lock with it
    second.join();
    EXPECT_EQ(status, ReplaceStatus::ok);
    std::string shown = folder.path.string();
    // The note shows the folder with a separator at its end, in the style the path already uses: a
    // backslash if the path contains one, otherwise a slash.
    shown += shown.find('\\') != std::string::npos ? '\\' : '/';
    EXPECT_EQ(notes.str(), "qdx: " + shown +
                               ": waiting for another run, which holds this folder's lock (an "
                               "interruption stops the wait)\n");
    EXPECT_EQ(contents(folder), (Contents{{"FORUMS", new_plain}}));
}

TEST(ReplacementRules, ALockThatCannotBeHadFailsTheRunAndSweepsNothing) {
    RowFolder folder;
    put(folder, "FORUMS", old_plain);
    // Any run that got as far as its sweep would remove this file, so its survival shows that the
    // sweep never began.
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
    // The lock belongs to the folder, but the failure names the first file of the run; the folder
    // appears in the reason.
    EXPECT_EQ(failure.path, folder.at("FORUMS"));
    EXPECT_EQ(failure.reason, "cannot lock the folder " + shown + ": " + test_host_words);
    EXPECT_EQ(notes.str(), "");
    // Without the lock, another run may be at work in the folder, and what looks like a leftover
    // may be a file it still needs.
    EXPECT_EQ(contents(folder), before);
}

}  // namespace
