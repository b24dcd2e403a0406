// qdxtool list: the forums by network as text, CSV, JSON and a web page.
#include <gtest/gtest.h>

#include <sstream>

#include "door/load_door.hpp"
#include "settings/read_settings.hpp"
#include "support/board.hpp"
#include "support/golden.hpp"
#include "support/page.hpp"
#include "tools/commands/list.hpp"
#include "tools/commands/sample.hpp"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each byte becomes one character: control bytes map to their pictures from U+2400 up, so 0x0A
// gives U+240A, while 0x7F has its own at U+2421 and 0xFF becomes a no-break space. Quotes,
// markup, commas and backslashes pass through unchanged, which leaves escaping to each output
// format.
TEST(ListNames, ShowCp437AsUnicodeAndControlBytesAsTheirPictures) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ham Radio", "Ham Radio"},
        {"Caf\x82 \xC4\xB3", "Caf\u00E9 \u2500\u2502"},
        {"a\nb\rc\td", "a\u240Ab\u240Dc\u2409d"},
        {std::string("\x01\x1B\x1F\x7F\x80\xFF", 6), "\u2401\u241B\u241F\u2421\u00C7\u00A0"},
        {"\"<&>,\\", "\"<&>,\\"},
    };
    // The raw bytes label a failure, since the shown text is the thing in doubt.
    for (const auto& [bytes, text] : cases) EXPECT_EQ(shown_text(bytes), text) << bytes;
}

// A board with a forum on no network, an empty network and names that need care in
// every format: a quote, a comma, a line feed, a byte above 127, markup, a control byte.
DoorPlan awkward_door() {
    // A forum's network is an index into this list, so 0 is Local and 2 is Empty, which no forum
    // names.
    DoorPlan door;
    door.networks = {"Local", "Fido<Net>", "Empty"};
    // The fields are name, network, P field and F field. A forum's number is its place here plus
    // one, so the third entry is forum 3 even though forum 2 names network 7 and is in no menu.
    // The lists mark P for 'N' and F for any value but 0.
    door.forums = {
        {"Sysops", 0, 'N', 0},
        {"Lost \"one\"", 7, ' ', 1},
        {"Caf\x82, \"Bar\"\nTwo", 0, 'N', 2},
        {"A&B <c>\x01", 1, ' ', 0},
    };
    return door;
}

// The rows both CSV and JSON must give back for the awkward board.
const Rows awkward_rows = {
    {"yes", "0", "Local", "1", "Sysops", "P", ""},
    {"yes", "0", "Local", "3", "Caf\u00E9, \"Bar\"\u240ATwo", "P", "F"},
    {"yes", "1", "Fido<Net>", "4", "A&B <c>\u2401", "", ""},
    {"no", "7", "", "2", "Lost \"one\"", "", "F"},
};

// Forums are grouped by network and keep their own numbers, so Local shows 1 and 3, and 2 turns up
// only in the last section. A missing mark leaves its column blank, which keeps the names aligned.
// The counts cover the three wordings: none, one and several.
const std::string awkward_text = "Test Forums\n"
                                 "\n"
                                 "Network 0: Local (2 forums)\n"
                                 "  forum  P F  name\n"
                                 "      1  P    Sysops\n"
                                 "      3  P F  Caf\u00E9, \"Bar\"\u240ATwo\n"
                                 "\n"
                                 "Network 1: Fido<Net> (1 forum)\n"
                                 "  forum  P F  name\n"
                                 "      4       A&B <c>\u2401\n"
                                 "\n"
                                 "Network 2: Empty (no forums)\n"
                                 "\n"
                                 "Forums in no menu, as their network does not exist (1 forum)\n"
                                 "  forum  network  P F  name\n"
                                 "      2        7    F  Lost \"one\"\n";

// Only fields that need it are quoted: the name with a comma and quotes has its quotes doubled,
// while markup and the picture of a control byte stay bare. The line feed in forum 3's name is
// already a picture, so no record spans two lines. Forum 2 has an empty network_name because index
// 7 names nothing.
const std::string awkward_csv = "listed,network,network_name,forum,name,p,f\r\n"
                                "yes,0,Local,1,Sysops,P,\r\n"
                                "yes,0,Local,3,\"Caf\u00E9, \"\"Bar\"\"\u240ATwo\",P,F\r\n"
                                "yes,1,Fido<Net>,4,A&B <c>\u2401,,\r\n"
                                "no,7,,2,\"Lost \"\"one\"\"\",,F\r\n";

// Unlike the CSV, which has no row for a network without forums, this keeps Empty with an empty
// array. An unlisted forum carries its network's index, as no enclosing object gives it. Markup
// needs no escape here; quotes do.
const std::string awkward_json =
    "{\n"
    "  \"networks\": [\n"
    "    {\n"
    "      \"index\": 0,\n"
    "      \"name\": \"Local\",\n"
    "      \"forums\": [\n"
    "        {\"number\": 1, \"name\": \"Sysops\", \"p\": true, \"f\": false},\n"
    "        {\"number\": 3, \"name\": \"Caf\u00E9, \\\"Bar\\\"\u240ATwo\", \"p\": true, \"f\": true}\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      \"index\": 1,\n"
    "      \"name\": \"Fido<Net>\",\n"
    "      \"forums\": [\n"
    "        {\"number\": 4, \"name\": \"A&B <c>\u2401\", \"p\": false, \"f\": false}\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      \"index\": 2,\n"
    "      \"name\": \"Empty\",\n"
    "      \"forums\": []\n"
    "    }\n"
    "  ],\n"
    "  \"unlisted\": [\n"
    "    {\"number\": 2, \"network\": 7, \"name\": \"Lost \\\"one\\\"\", \"p\": false, \"f\": true}\n"
    "  ]\n"
    "}\n";

// The end of a heading row, shared by the network tables and the unlisted table, which put their
// own number columns before it. It must stay above awkward_tables: strings at namespace scope in
// one file are initialised in the order they are defined, and that one is built from this.
const std::string forum_columns =
    "<th scope=\"col\">Name</th><th scope=\"col\">P</th><th scope=\"col\">F</th></tr>\n"
    "</thead>\n"
    "<tbody>\n";

// The page's tables, between its heading and its end.
const std::string awkward_tables =
    "<h2 id=\"network-0\">Local</h2>\n"
    "<table aria-labelledby=\"network-0\">\n"
    "<thead>\n"
    "<tr><th scope=\"col\" class=\"number\">Forum</th>" +
    forum_columns +
    "<tr><th scope=\"row\" class=\"number\">1</th><td>Sysops</td><td>P</td><td></td></tr>\n"
    "<tr><th scope=\"row\" class=\"number\">3</th><td>Caf\u00E9, &quot;Bar&quot;\u240ATwo</td>"
    "<td>P</td><td>F</td></tr>\n"
    "</tbody>\n"
    "</table>\n"
    "<h2 id=\"network-1\">Fido&lt;Net&gt;</h2>\n"
    "<table aria-labelledby=\"network-1\">\n"
    "<thead>\n"
    "<tr><th scope=\"col\" class=\"number\">Forum</th>" +
    forum_columns +
    "<tr><th scope=\"row\" class=\"number\">4</th><td>A&amp;B &lt;c&gt;\u2401</td><td></td>"
    "<td></td></tr>\n"
    "</tbody>\n"
    "</table>\n"
    "<h2 id=\"network-2\">Empty</h2>\n"
    "<p>No forums.</p>\n"
    "<h2 id=\"unlisted\">In no menu</h2>\n"
    "<p>These forums' network does not exist.</p>\n"
    "<table aria-labelledby=\"unlisted\">\n"
    "<thead>\n"
    "<tr><th scope=\"col\" class=\"number\">Forum</th><th scope=\"col\" class=\"number\">"
    "Network</th>" +
    forum_columns +
    "<tr><th scope=\"row\" class=\"number\">2</th><td class=\"number\">7</td>"
    "<td>Lost &quot;one&quot;</td><td></td><td>F</td></tr>\n"
    "</tbody>\n"
    "</table>\n";

// The page of the awkward board, with the list's style sheet as reviewed.
std::string awkward_html() {
    // Made on each call rather than kept as a constant, so the style sheet is fetched while a test
    // runs and not during static initialisation.
    return written_page("Test Forums", golden_text("list/list.css"), awkward_tables);
}

// What qdx would read of `plan` with `config`.
ForumList list_of(const BoardConfig& config, const DoorPlan& plan) {
    // The plan goes through the same file images the door would leave, built and then decoded,
    // rather than being copied into a DoorData. Both decoders fill the one object, the
    // configuration first. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value, so a failed decode is reported and the list is still made.
    DoorData door;
    EXPECT_EQ(decode_door_config(build_door_config(plan), door), DoorStatus::ok);
    EXPECT_EQ(decode_forum_file(build_forum_file(plan), door), DoorStatus::ok);
    // The settings also pass through their text form, so the parser takes part as it does in a
    // real run.
    return forum_list(parse_settings(configuration_text(config)), door);
}

// The program's standard output as the tests see it: a Windows build's CR LF come as LF.
std::string as_seen(const std::string& output) {
    // Elsewhere the output is compared byte for byte, so the CSV's CR LF is still checked there.
    if (!testing_windows_build()) return output;
    std::string lf;
    // A CR is dropped only when an LF follows it, so "a\r\nb" becomes "a\nb" while a lone CR, or
    // one at the very end, is kept. The test on at + 1 keeps the look ahead inside the string.
    for (std::size_t at = 0; at < output.size(); ++at)
        if (!(output[at] == '\r' && at + 1 < output.size() && output[at + 1] == '\n'))
            lf.push_back(output[at]);
    return lf;
}

// Each format is checked twice: the text its function returns, then what the program prints for
// the same board on disk. A failure in the second part alone points at the command line, file
// reading or output rather than at the formatting.
TEST(ForumList, EveryFormatOfAnAwkwardBoardWhole) {
    TempFolder folder;
    write_board(folder, {}, awkward_door());
    const ForumList list = list_of({}, awkward_door());
    // The report comes through the console's code page on Windows, where the control
    // bytes' pictures are "?".
    const std::string report = testing_windows_build()
                                   ? from_console_code_page(to_console_code_page(awkward_text))
                                   : awkward_text;
    const std::pair<const char*, std::string> formats[] = {
        {"text", report}, {"csv", awkward_csv}, {"json", awkward_json}, {"html", awkward_html()}};
    // The function's own result is compared with the UTF-8 text, not with the report, because the
    // code page comes in only when the program prints.
    EXPECT_EQ(list_text(list), awkward_text);
    EXPECT_EQ(list_csv(list), awkward_csv);
    EXPECT_EQ(list_json(list), awkward_json);
    EXPECT_EQ(list_html(list), awkward_html());
    for (const auto& [format, expected] : formats) {
        RunResult result = run_program(qdxtool_program(), {"list", "--format", format, "QDX.CFG"},
                                       in_folder(folder.path));
        EXPECT_EQ(result.status, 0) << format;
        EXPECT_EQ(result.errors, "") << format;
        // The expected text goes through as_seen as well, since the CSV holds CR LF by itself and
        // a Windows run's output has lost those CRs.
        EXPECT_EQ(result.output, as_seen(expected)) << format;
    }
    // Without --format the output must be that of "--format text".
    RunResult plain = run_program(qdxtool_program(), {"list", "QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(plain.output, as_seen(report)) << "text is the default";
    // The value may also be joined to the option by "=", with the same result as two separate
    // words.
    RunResult joined = run_program(qdxtool_program(), {"list", "--format=csv", "QDX.CFG"},
                                   in_folder(folder.path));
    EXPECT_EQ(joined.output, as_seen(awkward_csv)) << "--format=csv";
}

// On Windows the text report ends its lines as check and inspect do, CR LF (a text file
// there), CSV keeps RFC 4180's CR LF, and JSON and the page keep LF, as they are made.
// The bytes are read from a file, as a shell redirect leaves them.
TEST(ForumList, LineEndsOfEachFormatOnWindows) {
    // run_program's output would not do here, as its line ends are already folded on Windows; only
    // a file keeps the bytes.
    if (!testing_windows_build()) GTEST_SKIP() << "POSIX text files end lines with LF";
    TempFolder folder;
    write_board(folder, {}, awkward_door());
    // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The text given must hold bare LFs
    // only: an existing CR LF would come out as CR CR LF.
    auto with_crlf = [](const std::string& text) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        return crlf;
    };
    // The report is text in the console's code page, CP437 under Wine, where the control
    // bytes' pictures have no character; CSV, JSON and the page are UTF-8 as made.
    const std::pair<const char*, std::string> formats[] = {
        {"text", with_crlf(to_console_code_page(awkward_text))},
        {"csv", awkward_csv},
        {"json", awkward_json},
        {"html", awkward_html()}};
    for (const auto& [format, expected] : formats) {
        // The shell is there for the redirect, which makes the program's standard output a file.
        const std::string command = qdxtool_program() + " list --format " + format +
                                    " QDX.CFG > OUT";
        RunResult result = run_program("sh", {"-c", command}, in_folder(folder.path));
        EXPECT_EQ(result.status, 0) << format;
        EXPECT_EQ(read_bytes(folder / "OUT"), expected) << format;
    }
    // The inspect report is only searched for a CR LF, enough to show the convention that the
    // list's text report is held to.
    RunResult result = run_program("sh", {"-c", qdxtool_program() + " inspect QDX.CFG > OUT"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 0) << "inspect";
    EXPECT_NE(read_bytes(folder / "OUT").find("\r\n"), std::string::npos) << "inspect: CR LF";
}

// Python's own CSV and JSON readers, run strictly over a CSV and a JSON file: every row,
// its fields as hex of their UTF-8 ("-" for an empty field), "csv" or "json" first.
const char* const read_back_script = R"(import csv, json, sys

def line(kind, fields):
    print(kind, " ".join(f.encode("utf-8").hex() or "-" for f in fields))

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
assert rows[0] == ["listed", "network", "network_name", "forum", "name", "p", "f"], rows[0]
for row in rows[1:]:
    assert len(row) == 7, row
    line("csv", row)

def unique(pairs):
    keys = [k for k, _ in pairs]
    assert len(keys) == len(set(keys)), keys
    return dict(pairs)

def marks(forum):
    assert type(forum["p"]) is bool and type(forum["f"]) is bool, forum
    return ["P" if forum["p"] else "", "F" if forum["f"] else ""]

with open(sys.argv[2], encoding="utf-8") as f:
    document = json.load(f, object_pairs_hook=unique)
assert sorted(document) == ["networks", "unlisted"], sorted(document)
for network in document["networks"]:
    assert sorted(network) == ["forums", "index", "name"], network
    for forum in network["forums"]:
        assert sorted(forum) == ["f", "name", "number", "p"], forum
        line("json", ["yes", str(network["index"]), network["name"], str(forum["number"]),
                      forum["name"]] + marks(forum))
for forum in document["unlisted"]:
    assert sorted(forum) == ["f", "name", "network", "number", "p"], forum
    line("json", ["no", str(forum["network"]), "", str(forum["number"]), forum["name"]] +
         marks(forum))
)";

// Runs an empty program, so a zero status shows that the interpreter starts, not merely that a
// file of that name exists.
bool python_present() { return run_program("python3", {"-c", "pass"}).status == 0; }

// Undoes the script's encoding: "436166" gives "Caf" and "-" gives an empty string. The dash is
// needed because an empty field would vanish when the line is split at spaces. Digits are taken in
// pairs, and an odd one at the end is ignored.
std::string unhex(const std::string& hex) {
    if (hex == "-") return "";
    std::string out;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return out;
}

// The rows Python read back from the CSV and from the JSON, in that order.
std::pair<Rows, Rows> read_back(const TempFolder& folder, const std::string& csv,
                                const std::string& json) {
    // The script and both inputs go into the caller's folder under fixed names, so a second call
    // with the same folder replaces them.
    write_bytes(folder / "read_back.py", read_back_script);
    write_bytes(folder / "list.csv", csv);
    write_bytes(folder / "list.json", json);
    RunResult python = run_program("python3", {"read_back.py", "list.csv", "list.json"},
                                   in_folder(folder.path));
    // A failed assert in the script ends Python with a non-zero status, and its message appears
    // here. The rows printed before that are still returned, so the caller's comparison may fail
    // as well.
    EXPECT_EQ(python.status, 0) << python.errors;
    std::pair<Rows, Rows> rows;
    // Each line is a kind followed by hex fields. Hex holds no blanks, so splitting at spaces is
    // exact even for names such as "Ham Radio".
    std::istringstream lines(python.output);
    std::string kind;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        // The kind is taken off first, so that it chooses the list but is not part of the row.
        fields >> kind;
        std::vector<std::string> row;
        for (std::string field; fields >> field;) row.push_back(unhex(field));
        (kind == "csv" ? rows.first : rows.second).push_back(row);
    }
    return rows;
}

// Both formats are held to one table of rows, so they must agree with each other as well as with
// the board. The network without forums shows in neither, because the script prints rows for
// forums only.
TEST(ForumList, CsvAndJsonReadBackAsTheSameRows) {
    if (!python_present()) GTEST_SKIP() << "python3 reads the files back; it is not installed";
    TempFolder folder;
    const auto [csv, json] = read_back(folder, awkward_csv, awkward_json);
    EXPECT_EQ(csv, awkward_rows);
    EXPECT_EQ(json, awkward_rows);
}

// A name holding a comma, quotes and a backslash, one holding a comma alone, and a forum on
// the network one past the last, in CSV and JSON as the program writes them, and as Python reads
// them back.
TEST(ForumList, CsvAndJsonOfANameWithCommaQuoteAndBackslashAndOfTheNetworkPastTheLast) {
    // With two networks the valid indexes are 0 and 1, so Edge's 2 is the smallest that names
    // none. A bound that let the count itself through would list Edge or read past the table.
    DoorPlan door;
    door.networks = {"Local", "Fido"};
    door.forums = {{"a,b \"c\" d\\e", 0, ' ', 0}, {"Edge", 2, ' ', 0}, {"Tea, coffee", 1, ' ', 0}};
    // Rows follow the networks, not the forum numbers: 1, then 3, then the unlisted 2. A comma
    // alone is enough for quotes, and a backslash stays single because CSV gives it no meaning.
    const std::string csv = "listed,network,network_name,forum,name,p,f\r\n"
                            "yes,0,Local,1,\"a,b \"\"c\"\" d\\e\",,\r\n"
                            "yes,1,Fido,3,\"Tea, coffee\",,\r\n"
                            "no,2,,2,Edge,,\r\n";
    // Here the backslash is an escape character, so the one in the name is written as two, and the
    // quotes are escaped rather than doubled. The comma needs nothing inside a JSON string.
    const std::string json =
        "{\n"
        "  \"networks\": [\n"
        "    {\n"
        "      \"index\": 0,\n"
        "      \"name\": \"Local\",\n"
        "      \"forums\": [\n"
        "        {\"number\": 1, \"name\": \"a,b \\\"c\\\" d\\\\e\", \"p\": false, \"f\": false}\n"
        "      ]\n"
        "    },\n"
        "    {\n"
        "      \"index\": 1,\n"
        "      \"name\": \"Fido\",\n"
        "      \"forums\": [\n"
        "        {\"number\": 3, \"name\": \"Tea, coffee\", \"p\": false, \"f\": false}\n"
        "      ]\n"
        "    }\n"
        "  ],\n"
        "  \"unlisted\": [\n"
        "    {\"number\": 2, \"network\": 2, \"name\": \"Edge\", \"p\": false, \"f\": false}\n"
        "  ]\n"
        "}\n";
    TempFolder folder;
    write_board(folder, {}, door);
    const std::pair<const char*, std::string> formats[] = {{"csv", csv}, {"json", json}};
    for (const auto& [format, expected] : formats) {
        RunResult result = run_program(qdxtool_program(), {"list", "--format", format, "QDX.CFG"},
                                       in_folder(folder.path));
        EXPECT_EQ(result.status, 0) << format;
        EXPECT_EQ(result.errors, "") << format;
        EXPECT_EQ(result.output, as_seen(expected)) << format;
    }
    // Placed after the program's own checks, so those run whether or not Python is installed.
    if (!python_present()) GTEST_SKIP() << "python3 reads the files back; it is not installed";
    const Rows rows = {
        {"yes", "0", "Local", "1", "a,b \"c\" d\\e", "", ""},
        {"yes", "1", "Fido", "3", "Tea, coffee", "", ""},
        {"no", "2", "", "2", "Edge", "", ""},
    };
    // The expected texts are read back, not the program's output; the loop above has already
    // compared the two.
    const auto [read_csv, read_json] = read_back(folder, csv, json);
    EXPECT_EQ(read_csv, rows);
    EXPECT_EQ(read_json, rows);
}

TEST(ForumList, CsvGuardsWhatASpreadsheetWouldRunAsAFormula) {
    // Each forum's name, and the cell a CSV reader gives back for it.
    const std::pair<std::string, std::string> names[] = {
        {"=1+2", "'=1+2"},         {"+1", "'+1"},        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"}, {"a=b -c", "a=b -c"}, {"'quoted", "'quoted"},
        {"-\"x\",y", "'-\"x\",y"},
    };
    // The network's name begins with "=" too, so the guard is tested in the network_name column as
    // well as in name.
    DoorPlan door;
    door.networks = {"=Net"};
    for (const auto& [name, cell] : names) door.forums.push_back({name, 0});
    const ForumList list = list_of({}, door);
    const std::string csv = list_csv(list);
    // An apostrophe goes before a leading =, +, - or @, and a cell guarded in this way is quoted
    // even when it has no comma. Only the first character counts: "a=b -c" is left alone, and a
    // name that already starts with an apostrophe gains no second one. The guard comes before the
    // quoting, so -"x",y becomes '-"x",y and then has its quotes doubled.
    EXPECT_EQ(csv, "listed,network,network_name,forum,name,p,f\r\n"
                   "yes,0,\"'=Net\",1,\"'=1+2\",,\r\n"
                   "yes,0,\"'=Net\",2,\"'+1\",,\r\n"
                   "yes,0,\"'=Net\",3,\"'-2\",,\r\n"
                   "yes,0,\"'=Net\",4,\"'@SUM(A1)\",,\r\n"
                   "yes,0,\"'=Net\",5,a=b -c,,\r\n"
                   "yes,0,\"'=Net\",6,'quoted,,\r\n"
                   "yes,0,\"'=Net\",7,\"'-\"\"x\"\",y\",,\r\n");
    if (!python_present()) GTEST_SKIP() << "python3 reads the files back; it is not installed";
    TempFolder folder;
    const auto [read_csv, read_json] = read_back(folder, csv, list_json(list));
    // The sizes are asserted because the loop below indexes both lists by the place in names.
    ASSERT_EQ(read_csv.size(), std::size(names));
    ASSERT_EQ(read_json.size(), std::size(names));
    for (std::size_t k = 0; k < std::size(names); ++k) {
        const auto& [name, cell] = names[k];
        // A row's columns are listed, network, network_name, forum, name, p and f, so 2 is the
        // network's name and 4 the forum's.
        EXPECT_EQ(read_csv[k][2], "'=Net") << name;
        EXPECT_EQ(read_csv[k][4], cell) << name;
        EXPECT_EQ(read_json[k][4], name) << name << ": JSON keeps the name as it is";
    }
}

TEST(ForumList, SampleBoardInEveryFormat) {
    TempFolder folder;
    // A board that was not made would fail each later step, so the test stops here.
    ASSERT_EQ(run_program(qdxtool_program(), {"sample", "board"}, in_folder(folder.path)).status,
              0);
    std::string output[4];
    const char* const formats[] = {"text", "csv", "json", "html"};
    for (int i = 0; i < 4; ++i) {
        RunResult result = run_program(qdxtool_program(),
                                       {"list", "--format", formats[i], "board/QDX.CFG"},
                                       in_folder(folder.path));
        EXPECT_EQ(result.status, 0) << formats[i];
        EXPECT_EQ(result.errors, "") << formats[i];
        output[i] = result.output;
    }
    // The rows the sample's door plan says, in menu order.
    const DoorPlan plan = sample_door();
    // The expected rows come from the plan by a plain search, one pass over the forums for each
    // network, which gives menu order without using the code under test. A forum on no network
    // would get no row here but a "no" row from the program, so the comparisons at the end also
    // show that the sample has none.
    Rows rows;
    for (std::size_t j = 0; j < plan.networks.size(); ++j)
        for (std::size_t k = 0; k < plan.forums.size(); ++k)
            if (plan.forums[k].network == j)
                rows.push_back({"yes", std::to_string(j), plan.networks[j], std::to_string(k + 1),
                                plan.forums[k].name, plan.forums[k].p_field == 'N' ? "P" : "",
                                plan.forums[k].f_field != 0 ? "F" : ""});
    // The fixed count and the row below tie the expected rows to known values; without them a
    // mistake in the plan would change both sides alike. The size is asserted before rows[2] is
    // used.
    ASSERT_EQ(rows.size(), 104u);
    EXPECT_EQ(rows[2],
              (std::vector<std::string>{"yes", "0", "Local", "3", "C Programming", "P", "F"}));

    // The text and the page as reviewed, written out whole.
    expect_golden_text("list/sample.txt", output[0]);
    expect_golden_text("list/sample.html", output[3]);
    // The opening lines are also spelled out here, so a golden file renewed with a wrong heading
    // or wrong marks would still fail.
    const std::string text_start = "Harbour Lights Forums\n"
                                   "\n"
                                   "Network 0: Local (7 forums)\n"
                                   "  forum  P F  name\n"
                                   "      1  P    Sysops\n"
                                   "      2    F  Ham Radio\n";
    EXPECT_EQ(output[0].substr(0, text_start.size()), text_start);
    // A network without forums keeps its heading in the text.
    EXPECT_NE(output[0].find("\nNetwork 3: Empty Net (no forums)\n"), std::string::npos);
    if (!python_present()) GTEST_SKIP() << "python3 reads the files back; it is not installed";
    // These are the bytes the program printed for CSV and JSON, not expected texts, so Python
    // reads the real output.
    const auto [csv, json] = read_back(folder, output[1], output[2]);
    EXPECT_EQ(csv, rows);
    EXPECT_EQ(json, rows);
}

// Each row gives a label, the arguments, the exit status, standard output and standard error.
// Mistakes in the command line end with 2 and the usage line, files that cannot be read end with 1
// and no usage, and help ends with 0 and prints to standard output.
TEST(ForumList, CommandLineAndFailures) {
    const std::string usage = "usage: qdxtool list [--format text|csv|json|html] CONFIGFILE\n";
    const std::string no_file = ": No such file or directory\n";
    // Format names are matched exactly, so "XML" is quoted back as typed. The word after --format
    // is its value even when it looks like an option, so "-h" is refused as a format and does not
    // bring up the help.
    const std::string formats = "--format takes text, csv, json or html";
    const CommandRow rows[] = {
        {"no file",
         {"list"},
         2,
         "",
         "qdxtool list: takes exactly one configuration file\n" + usage},
        {"two files",
         {"list", "A", "B"},
         2,
         "",
         "qdxtool list: takes exactly one configuration file\n" + usage},
        {"unknown format",
         {"list", "--format", "xml", "QDX.CFG"},
         2,
         "",
         "qdxtool list: " + formats + ", not 'xml'\n" + usage},
        {"unknown format after =",
         {"list", "--format=XML", "QDX.CFG"},
         2,
         "",
         "qdxtool list: " + formats + ", not 'XML'\n" + usage},
        {"a format that looks like an option",
         {"list", "--format", "-h", "QDX.CFG"},
         2,
         "",
         "qdxtool list: " + formats + ", not '-h'\n" + usage},
        {"format without a name",
         {"list", "QDX.CFG", "--format"},
         2,
         "",
         "qdxtool list: --format needs a value\n" + usage},
        {"unknown option",
         {"list", "-x", "QDX.CFG"},
         2,
         "",
         "qdxtool list: unknown option '-x'\n" + usage},
        {"help",
         {"list", "--help"},
         0,
         usage + "  --format FORMAT  text (the default), csv, json or html\n",
         ""},
        {"missing configuration",
         {"list", "NONE.CFG"},
         1,
         "",
         "qdxtool list: cannot read NONE.CFG" + no_file},
        {"missing door file",
         {"list", "NODOOR.CFG"},
         1,
         "",
         "qdxtool list: cannot read NOPE.CNF: No such file or directory{relative}\n"},
        {"short door file",
         {"list", "SHORTDOOR.CFG"},
         1,
         "",
         "qdxtool list: cannot read SHORT.CNF: the file ends before its network table does\n"},
        {"short forum file",
         {"list", "SHORTFORUM.CFG"},
         1,
         "",
         "qdxtool list: cannot read SHORT.DAT: the file holds fewer than 4 forum records; the door may be writing it, or it belongs with another VPDAT.CNF: run qdx again once the door is done\n"},
    };
    TempFolder folder;
    // The good board gives the broken configurations their other files: each one below changes a
    // single file name, so only that file can be the cause of its failure.
    write_board(folder, {}, awkward_door());
    BoardConfig no_door;
    no_door.door_config = "NOPE.CNF";
    write_bytes(folder / "NODOOR.CFG", configuration_text(no_door));
    // Both files are built from one shortened plan under new names, which leaves the good
    // VPDAT.CNF and FORUM.DAT whole. The forum file still belongs to a board of four forums, the
    // number its message gives.
    DoorPlan cut = awkward_door();
    cut.config_cut = 100;
    cut.forum_cut = 400;
    write_bytes(folder / "SHORT.CNF", build_door_config(cut));
    write_bytes(folder / "SHORT.DAT", build_forum_file(cut));
    // Pairs the short door file with the usual forum file; the next configuration does the
    // reverse, so the two messages cannot hide each other.
    BoardConfig short_door;
    short_door.door_config = "SHORT.CNF";
    write_bytes(folder / "SHORTDOOR.CFG", configuration_text(short_door));
    BoardConfig short_forum;
    short_forum.forum_file = "SHORT.DAT";
    write_bytes(folder / "SHORTFORUM.CFG", configuration_text(short_forum));
    // Each row is copied because the table is const and the expected errors are completed with
    // this run's folder, whose path is not known until the test runs.
    for (CommandRow row : rows) {
        row.errors = with_folder(row.errors, folder.path);
        expect_row(qdxtool_program(), row, in_folder(folder.path));
    }
}

}  // namespace
