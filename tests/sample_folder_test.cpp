// qdxtool sample's limit on the folder's length, at its boundary: the longest path the
// configuration holds (FOLDER/FORUMS.BBS, as long as FOLDER/HEADER.BBS) may be exactly the
// longest line qdx reads whole, and not one byte more; the colour files' paths, one byte
// longer, are made by qdx and stand in no line.
#include <gtest/gtest.h>

#include "settings/read_settings.hpp"
#include "support/board.hpp"
#include "tools/commands/sample.hpp"

namespace {

TEST(SampleFolder, TheLongestPathQdxReadsIsAcceptedAndOneByteMoreRefused) {
    const PathStyle style = testing_windows_build() ? PathStyle::windows : PathStyle::posix;
    const std::size_t room = 78 - std::string("/FORUMS.BBS").size();  // the folder's
    struct Case {
        const char* name;
        std::string folder;
        bool accepted;
    };
    const Case cases[] = {
        {"a folder whose menu path is exactly the longest", std::string(room, 'b'), true},
        {"one byte more", std::string(room + 1, 'b'), false},
        {"a slash of its own counted once", std::string(room, 'b') + "/", true},
        {"the ./ before a folder starting with ; counted", ";" + std::string(room - 3, 'b'), true},
        {"one byte more after ./", ";" + std::string(room - 2, 'b'), false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const RunResult made = run_program(qdxtool_program(), {"sample", c.folder},
                                           in_folder(folder.path));
        if (!c.accepted) {
            EXPECT_EQ(made.status, 2) << c.name;
            EXPECT_EQ(made.output, "") << c.name;
            EXPECT_EQ(made.errors,
                      "qdxtool sample: the folder name is too long: the configuration holds "
                      "paths of at most 78 bytes\n")
                << c.name;
            EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{}) << c.name;
            continue;
        }
        ASSERT_EQ(made.status, 0) << c.name << ": " << made.errors;
        const std::string menu = sample_path(c.folder, "FORUMS.BBS", style);
        ASSERT_EQ(menu.size(), 78u) << c.name;
        // qdx reads every path whole and writes both menus where the sample says.
        const std::string config = sample_path(c.folder, "QDX.CFG", style);
        const RunResult run = run_program(qdx_program(), {config}, in_folder(folder.path));
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.output;
        EXPECT_EQ(run.output, complete_run_output(sample_path(c.folder, "FORUMS.BBS", style)))
            << c.name;
        // The suite itself spells the files' paths with slashes.
        const auto here = [&](const char* name) {
            return folder / sample_path(c.folder, name, PathStyle::posix);
        };
        EXPECT_TRUE(exists(here("FORUMS.BBSG"))) << c.name;
        const MenuSettings settings = parse_settings(read_bytes(here("QDX.CFG")));
        EXPECT_EQ(settings.menu_path, sample_path(c.folder, "FORUMS.BBS", style)) << c.name;
        EXPECT_EQ(settings.header_path, sample_path(c.folder, "HEADER.BBS", style)) << c.name;
    }
}

}  // namespace
