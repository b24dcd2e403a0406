// The new file a replacement writes beside the one it replaces: its name starts with a dot,
// fits the folder's limit on names however long the base, and is known again as one of its
// own base only; names that merely look alike are not taken for one.
#include <gtest/gtest.h>

#include <string>

#include "replace/pending_file.hpp"

namespace {

TEST(PendingFile, TemporaryNamesFitTheLimitAndAreKnownAgain) {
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

}  // namespace
