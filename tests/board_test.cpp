// load_board: a whole board, or the one file that failed and why, worded once; and the
// console message and status qdx has always given for each failure.
#include <gtest/gtest.h>

#include <sstream>

#include "board/load_board.hpp"
#include "driver/board_failure.hpp"
#include "support/board.hpp"

namespace {

// Reading /proc/self/mem from its start fails: the first page is never mapped.
const std::string failing_file = "/proc/self/mem";

// Asked when the tests run, since a system without /proc can still run the other cases.
bool failing_file_present() { return exists(failing_file); }

// One damaged board and what must be said of it: the first members after the name build it, and
// the later ones are the expected BoardError, field by field, with its wording.
struct BoardCase {
    const char* name;
    std::string config;  // the configuration's name in the folder, or an outside path
    BoardConfig values;  // its value lines; paths in the folder are made absolute
    DoorPlan door;
    BoardFile file;
    BoardFailure failure;
    std::string path;    // the failing path, as the record names it
    std::string reason;  // the system's words, or empty
    std::string text;    // board_error_text
    bool needs_failing_file = false;
};

// A board whose paths are absolute, so that it is read from any folder.
BoardConfig in(const TempFolder& folder, BoardConfig values) {
    // The pointers lead into this function's own copy, so the caller's values stay as they were.
    // An empty path is left empty because two cases are about just that, and a path that is
    // already absolute, such as the failing file, is kept.
    for (std::string* path : {&values.door_config, &values.forum_file, &values.menu})
        if (!path->empty() && path->front() != '/') *path = folder / *path;
    return values;
}

// The folder is needed here because the expected paths and messages contain it. Default values
// with three_forums() make a sound board, and each case spoils one thing in it, so the failure can
// have only one cause.
std::vector<BoardCase> board_cases(const TempFolder& folder) {
    // The network table ends at 337 + 4 * 3 + 86 = 435: three forums have four link entries of 3
    // bytes, and the one network takes 86. Cutting at 434 loses its last byte.
    DoorPlan cut_door = three_forums();
    cut_door.config_cut = 337 + 4 * 3 + 86 - 1;  // a byte short of the network table's end
    DoorPlan cut_forums = three_forums();
    // Three records of 213 bytes make 639; with 638 the third is incomplete, which must count as
    // too few records.
    cut_forums.forum_cut = 3 * 213 - 1;
    DoorPlan one_forum_cut = three_forums();
    // A single forum brings out the singular, "1 forum record", in the message.
    one_forum_cut.forums.resize(1);
    one_forum_cut.forum_cut = 100;
    BoardConfig no_door;
    no_door.door_config = "NONE.CNF";
    BoardConfig no_forums;
    no_forums.forum_file = "NONE.DAT";
    BoardConfig failing_door;
    // This file opens and then fails when read, which is how the cases reach read_failed rather
    // than cannot_open.
    failing_door.door_config = failing_file;
    BoardConfig failing_forums;
    failing_forums.forum_file = failing_file;
    BoardConfig no_door_path;
    // An empty path is recorded as cannot_open with an empty path and the system's reason, but the
    // text points to the value line that should hold it, since there is no file name to show.
    no_door_path.door_config = "";
    BoardConfig no_forum_path;
    no_forum_path.forum_file = "";
    // These are the system's own words for a missing file and for a failed read, and they are
    // compared exactly.
    const std::string missing = "No such file or directory";
    const std::string io_error = "Input/output error";
    const std::string cnf = folder / "VPDAT.CNF";
    const std::string dat = folder / "FORUM.DAT";
    // The rows go through the three files in the order in which a board is read. A folder given as
    // configuration counts as cannot_open, although POSIX lets a folder be opened for reading. The
    // too_short rows expect an empty reason, because no system call failed: the file was read and
    // held too little.
    return {
        {"no configuration",
         folder / "NONE.CFG",
         {},
         three_forums(),
         BoardFile::configuration,
         BoardFailure::cannot_open,
         folder / "NONE.CFG",
         missing,
         "cannot read " + folder / "NONE.CFG" + ": " + missing},
        {"a folder as configuration",
         folder.path,
         {},
         three_forums(),
         BoardFile::configuration,
         BoardFailure::cannot_open,
         folder.path,
         "Is a directory",
         "cannot read " + folder.path + ": Is a directory"},
        {"a configuration that fails part way",
         failing_file,
         {},
         three_forums(),
         BoardFile::configuration,
         BoardFailure::read_failed,
         failing_file,
         io_error,
         "cannot read " + failing_file + ": " + io_error,
         true},
        {"no door configuration", "QDX.CFG", no_door, three_forums(), BoardFile::door_config,
         BoardFailure::cannot_open, folder / "NONE.CNF", missing,
         "cannot read " + folder / "NONE.CNF" + ": " + missing},
        {"a door configuration cut short",
         "QDX.CFG",
         {},
         cut_door,
         BoardFile::door_config,
         BoardFailure::too_short,
         cnf,
         "",
         "cannot read " + cnf + ": the file ends before its network table does"},
        {"a door configuration that fails part way", "QDX.CFG", failing_door, three_forums(),
         BoardFile::door_config, BoardFailure::read_failed, failing_file, io_error,
         "cannot read " + failing_file + ": " + io_error, true},
        {"no forum file", "QDX.CFG", no_forums, three_forums(), BoardFile::forum_file,
         BoardFailure::cannot_open, folder / "NONE.DAT", missing,
         "cannot read " + folder / "NONE.DAT" + ": " + missing},
        {"a forum file cut short",
         "QDX.CFG",
         {},
         cut_forums,
         BoardFile::forum_file,
         BoardFailure::too_short,
         dat,
         "",
         "cannot read " + dat +
             ": the file holds fewer than 3 forum records; the door may be writing it, or it belongs with another VPDAT.CNF: run qdx again once the door is done"},
        {"the one forum record cut short",
         "QDX.CFG",
         {},
         one_forum_cut,
         BoardFile::forum_file,
         BoardFailure::too_short,
         dat,
         "",
         "cannot read " + dat +
             ": the file holds fewer than 1 forum record; the door may be writing it, or it belongs with another VPDAT.CNF: run qdx again once the door is done"},
        {"a forum file that fails part way", "QDX.CFG", failing_forums, three_forums(),
         BoardFile::forum_file, BoardFailure::read_failed, failing_file, io_error,
         "cannot read " + failing_file + ": " + io_error, true},
        {"an empty door configuration path", "QDX.CFG", no_door_path, three_forums(),
         BoardFile::door_config, BoardFailure::cannot_open, "", missing,
         folder / "QDX.CFG" +
             ": value line 4 is empty; it should hold the path of the door's VPDAT.CNF"},
        {"an empty forum file path", "QDX.CFG", no_forum_path, three_forums(),
         BoardFile::forum_file, BoardFailure::cannot_open, "", missing,
         folder / "QDX.CFG" +
             ": value line 5 is empty; it should hold the path of the door's FORUM.DAT"},
    };
}

// Writes the case's board into `folder`; returns the configuration's path.
std::string write_case(const TempFolder& folder, const BoardCase& c) {
    // The cases share one folder, so each writes its board over the last one. Cases that need a
    // missing file name one that is never written, such as NONE.CNF, so a file left by an earlier
    // case cannot be found in its place.
    write_board(folder, in(folder, c.values), c.door);
    // front() needs a configuration name that is not empty. An absolute one, like the failing file
    // or the folder itself, is used as it stands, and the board just written then goes unread.
    return c.config.front() == '/' ? c.config : folder / c.config;
}

TEST(LoadBoard, NamesTheFileTheFailureAndTheReason) {
    // Both tables are indexed by the enum values, so that a mismatch prints a word instead of a
    // number. They must keep the order of BoardFile and BoardFailure: a new value needs its word
    // at the same place.
    const char* const files[] = {"configuration", "door_config", "forum_file"};
    const char* const failures[] = {"cannot_open", "read_failed", "too_short"};
    TempFolder folder;
    SkippedRows skipped;
    for (const BoardCase& c : board_cases(folder)) {
        // Only the cases that rest on the failing file are passed over; the others are still
        // checked.
        if (c.needs_failing_file && !failing_file_present()) {
            skipped.add(c.name, "there is no " + failing_file);
            continue;
        }
        // Made anew for each case, so that nothing left from the case before can satisfy the
        // comparisons.
        Board board;
        BoardError error;
        EXPECT_FALSE(load_board(write_case(folder, c), board, error)) << c.name;
        EXPECT_STREQ(files[static_cast<int>(error.file)], files[static_cast<int>(c.file)])
            << c.name;
        EXPECT_STREQ(failures[static_cast<int>(error.failure)],
                     failures[static_cast<int>(c.failure)])
            << c.name;
        EXPECT_EQ(error.path, c.path) << c.name;
        EXPECT_EQ(error.reason, c.reason) << c.name;
        EXPECT_EQ(board_error_text(error), c.text) << c.name;
    }
    // GTEST_SKIP leaves the test at once, so it has to wait until every case that can run has run.
    if (!skipped.said.empty()) GTEST_SKIP() << skipped.said;
}

TEST(LoadBoard, KeepsWhatWasReadBeforeTheFileThatFailed) {
    TempFolder folder;
    DoorPlan cut = three_forums();
    // Ten bytes are less than one forum record, so loading fails only after the settings and the
    // door configuration are in. Callers may then still use those two parts, as inspect does for
    // its report.
    cut.forum_cut = 10;
    BoardConfig values;
    values.title = "Harbour";
    write_board(folder, in(folder, values), cut);
    Board board;
    BoardError error;
    ASSERT_FALSE(load_board(folder / "QDX.CFG", board, error));
    EXPECT_EQ(board.settings.title, "Harbour");
    // There is one link entry more than there are forums: four for three.
    EXPECT_EQ(board.door.link_count, 4u);
    EXPECT_EQ(board.door.network_count, 1u);
}

TEST(LoadBoard, GivesTheSettingsTheDoorAndTheForumsByNetwork) {
    TempFolder folder;
    DoorPlan door;
    door.networks = {"Local", "Fido"};
    // Forum numbers follow this order from 1. The networks are mixed on purpose, so that grouping
    // has to move records, and network 9 does not exist.
    door.forums = {{"One", 1}, {"Two", 0}, {"Lost", 9}, {"Four", 1}};
    BoardConfig values;
    values.title = "Harbour";
    write_board(folder, in(folder, values), door);
    Board board;
    BoardError error;
    ASSERT_TRUE(load_board(folder / "QDX.CFG", board, error)) << board_error_text(error);
    EXPECT_EQ(board.settings.title, "Harbour");
    EXPECT_EQ(board.settings.forum_file_path, folder / "FORUM.DAT");
    // The count takes in the forum whose network does not exist, although it belongs to no group.
    EXPECT_EQ(forum_count(board.door), 4u);
    // Network 0's forum, network 1's two, then the one whose network does not exist.
    EXPECT_EQ(board.door.groups.start, (std::vector<std::uint32_t>{0, 1, 3}));
    // Records come grouped by network, in number order within each: forum 2 for network 0, forums
    // 1 and 4 for network 1, then forum 3. The starts 0, 1, 3 fit this: network 1 has places 1 and
    // 2, and the last entry is where the listed forums end.
    std::vector<std::uint16_t> numbers;
    std::vector<std::string_view> names;
    for (const ForumRecord& forum : forum_records(board.door)) {
        numbers.push_back(static_cast<std::uint16_t>(forum_number(forum)));
        names.push_back(forum_name(board.door, forum));
    }
    EXPECT_EQ(numbers, (std::vector<std::uint16_t>{2, 1, 4, 3}));
    EXPECT_EQ(names, (std::vector<std::string_view>{"Two", "One", "Four", "Lost"}));
    // The inverse of the record order, indexed by forum number with entry 0 unused: forum 1 is at
    // place 1, forum 2 at 0, forum 3 at 3 and forum 4 at 2.
    EXPECT_EQ(forum_places(board.door), (std::vector<std::uint32_t>{0, 1, 0, 3, 2}));
    // The overload that also hands back the reading state goes into a second Board, so the title
    // cannot come from the first load. Nine value lines mean that the configuration was read to
    // its end.
    SettingsReader reader;
    Board again;
    ASSERT_TRUE(load_board(folder / "QDX.CFG", reader, again, error));
    EXPECT_EQ(again.settings.title, "Harbour");
    EXPECT_EQ(reader.value_lines, 9);
}

// qdx's console message and status come from the record alone; the real qdx run on the
// same board is the measure.
TEST(ReportBoardError, SaysWhatQdxSaysOnTheConsole) {
    TempFolder folder;
    // The program's output starts with the banner, which report_board_error does not write, so it
    // is put in front before the two are compared.
    const std::string banner = banner_text();
    SkippedRows skipped;
    for (const BoardCase& c : board_cases(folder)) {
        // The tests may see /proc while the program they start is a Windows build that cannot open
        // it, so the file's presence alone is not enough here.
        if (c.needs_failing_file && (!failing_file_present() || testing_windows_build())) {
            skipped.add(c.name, testing_windows_build()
                                    ? "a Windows build cannot open " + failing_file
                                    : "there is no " + failing_file);
            continue;
        }
        const std::string config = write_case(folder, c);
        Board board;
        BoardError error;
        // ASSERT, because without a failure there is no filled record for report_board_error to
        // word.
        ASSERT_FALSE(load_board(config, board, error)) << c.name;
        std::ostringstream out, errors;
        const int status = report_board_error(error, out, errors);
        const RunResult run = run_program(qdx_program(), {config});
        EXPECT_EQ(status, run.status) << c.name;
        EXPECT_EQ(banner + out.str(), run.output) << c.name;
        // "cannot read PATH: REASON" is "qdx: PATH: REASON"; what names no path is said of
        // the configuration.
        const std::string reading = "cannot read " + c.path + ": ";
        // "cannot read /b/FORUM.DAT: Is a directory" would become "qdx: /b/FORUM.DAT: Is a
        // directory". For an empty path the prefix is "cannot read : ", which the text does not
        // start with, so the whole text follows "qdx: ".
        EXPECT_EQ(errors.str(),
                  "qdx: " +
                      (c.text.starts_with(reading) ? c.path + ": " + c.text.substr(reading.size())
                                                   : c.text) +
                      "\n")
            << c.name;
    }
    if (!skipped.said.empty()) GTEST_SKIP() << skipped.said;
}

// A door file cut short or missing is worded the same by every command that reads the board,
// show and html given a configuration among them.
TEST(BoardFailures, AreWordedOnceInCheckInspectListShowAndHtml) {
    // The shared reasons are written once and built into the rows, so that each command is held to
    // the same words and only what stands before them may differ.
    const std::string cut_forums =
        "the file holds fewer than 2 forum records; the door may be writing it, or it belongs with another VPDAT.CNF: run qdx again once the door is done";
    const std::string cut_door = "the file ends before its network table does";
    const std::string missing = missing_file_reason();
    // The report up to its door section: the search matches the line feed right before "Door" at
    // the start of a line, so the blank line between the sections is cut off too. The indented
    // "door configuration" line does not match.
    const std::string inspected_config =
        inspected_up_to_the_forum_file().substr(0, inspected_up_to_the_forum_file().find("\nDoor"));
    // One damage and the five commands run on it, each row with its arguments, status, output and
    // errors.
    struct Case {
        const char* damage;
        std::string file;  // FORUM.DAT or VPDAT.CNF, cut to `bytes` or removed
        long bytes;        // -1: removed
        CommandRow check;
        CommandRow inspect;
        CommandRow list;
        CommandRow show;
        CommandRow html;
    };
    const Case cases[] = {
        {"FORUM.DAT cut in half",
         "FORUM.DAT",
         213,
         {"check",
          {"check", "QDX.CFG"},
          1,
          "QDX.CFG:7: cannot read the forum file \"FORUM.DAT\": " + cut_forums + "\n",
          ""},
         {"inspect",
          {"inspect", "QDX.CFG"},
          1,
          inspected_up_to_the_forum_file(),
          "qdxtool inspect: cannot read FORUM.DAT: " + cut_forums + "\n"},
         {"list",
          {"list", "QDX.CFG"},
          1,
          "",
          "qdxtool list: cannot read FORUM.DAT: " + cut_forums + "\n"},
         {"show",
          {"show", "QDX.CFG"},
          1,
          "",
          "qdxtool show: cannot read FORUM.DAT: " + cut_forums + "\n"},
         {"html",
          {"html", "QDX.CFG"},
          1,
          "",
          "qdxtool html: cannot read FORUM.DAT: " + cut_forums + "\n"}},
        {"VPDAT.CNF cut in its network table",
         "VPDAT.CNF",
         337 + 3 * 3 + 40,
         {"check",
          {"check", "QDX.CFG"},
          1,
          "QDX.CFG:6: cannot read the door configuration \"VPDAT.CNF\": " + cut_door + "\n",
          ""},
         {"inspect",
          {"inspect", "QDX.CFG"},
          1,
          inspected_config,
          "qdxtool inspect: cannot read VPDAT.CNF: " + cut_door + "\n"},
         {"list",
          {"list", "QDX.CFG"},
          1,
          "",
          "qdxtool list: cannot read VPDAT.CNF: " + cut_door + "\n"},
         {"show",
          {"show", "QDX.CFG"},
          1,
          "",
          "qdxtool show: cannot read VPDAT.CNF: " + cut_door + "\n"},
         {"html",
          {"html", "QDX.CFG"},
          1,
          "",
          "qdxtool html: cannot read VPDAT.CNF: " + cut_door + "\n"}},
        {"FORUM.DAT missing",
         "FORUM.DAT",
         -1,
         {"check",
          {"check", "QDX.CFG"},
          1,
          "QDX.CFG:7: cannot read the forum file \"FORUM.DAT\": " + missing + "{relative}\n",
          ""},
         {"inspect",
          {"inspect", "QDX.CFG"},
          1,
          inspected_up_to_the_forum_file(),
          "qdxtool inspect: cannot read FORUM.DAT: No such file or directory{relative}\n"},
         {"list",
          {"list", "QDX.CFG"},
          1,
          "",
          "qdxtool list: cannot read FORUM.DAT: No such file or directory{relative}\n"},
         {"show",
          {"show", "QDX.CFG"},
          1,
          "",
          "qdxtool show: cannot read FORUM.DAT: No such file or directory{relative}\n"},
         {"html",
          {"html", "QDX.CFG"},
          1,
          "",
          "qdxtool html: cannot read FORUM.DAT: No such file or directory{relative}\n"}},
    };
    for (const Case& c : cases) {
        // A new folder for each damage, so that one case's cut or removed file does not reach the
        // next.
        TempFolder folder;
        write_board(folder, {}, two_forums());
        if (c.bytes < 0) std::remove((folder / c.file).c_str());
        else
            write_bytes(folder / c.file,
                        read_bytes(folder / c.file).substr(0, static_cast<std::size_t>(c.bytes)));
        // Each row is copied because its name and expected texts are changed below, while the
        // cases are const.
        for (CommandRow row : {c.check, c.inspect, c.list, c.show, c.html}) {
            row.name = std::string(c.damage) + ": " + row.name;
            // The folder's path is known only once it has been made, so the rows carry
            // "{relative}" until here.
            row.output = with_folder(row.output, folder.path);
            row.errors = with_folder(row.errors, folder.path);
            expect_row(qdxtool_program(), row, in_folder(folder.path));
        }
    }
}

// The folder that relative paths are read from is said for a door file that is not there,
// not for one that is there but may not be read: a file mode binds only a user that is not
// root, so a suite run as root runs both programs as nobody.
TEST(BoardFailures, SayTheFolderOnlyForADoorFileThatIsMissing) {
    if (testing_windows_build()) GTEST_SKIP() << "file modes are POSIX ones";
    std::string why;
    // An empty path means that the program cannot be run without root's rights, and `why` then
    // holds the reason for the skip.
    const std::string checker = unprivileged(qdxtool_program(), why);
    const std::string runner = unprivileged(qdx_program(), why);
    if (checker.empty() || runner.empty()) GTEST_SKIP() << why;
    TempFolder folder;
    write_board(folder, {}, two_forums());
    // The other user must be able to get into the folder, or the refusal could come from the
    // folder instead of the file.
    open_to_everyone(folder, 0777);
    // Set after the folder is opened up, so that mode 0 is the last one the file gets.
    ASSERT_EQ(chmod((folder / "VPDAT.CNF").c_str(), 0), 0);
    const RunResult checked = run_program(checker, {"check", "QDX.CFG"}, in_folder(folder.path));
    // The whole output is compared, so a mention of the folder after the reason would fail the
    // test.
    EXPECT_EQ(checked.output,
              "QDX.CFG:6: cannot read the door configuration \"VPDAT.CNF\": Permission denied\n");
    EXPECT_EQ(checked.status, 1);
    const RunResult run = run_program(runner, {"QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(run.errors, "qdx: VPDAT.CNF: Permission denied\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
