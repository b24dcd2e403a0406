/*
 * Checks how the colour menu's file and header paths follow from the plain ones: settings go
 * through menu_paths(), and header_path() then picks the header for each variant.
 */
#include "menu/menu_paths.hpp"

#include <gtest/gtest.h>

TEST(MenuPaths, ColourFilesTakeTheirPathsFromThePlainOnes) {
    struct Case {
        const char* name;
        bool compact;
        const char* header;
        MenuPaths want;
    };
    // The colour menu gains a "G" in each row, its header only in the boxed layout; an empty
    // header path stays empty instead of turning into "G".
    const Case cases[] = {
        {"boxed with a header", false, "HEAD", {"FORUMS", "FORUMSG", "HEAD", "HEADG"}},
        {"compact with a header", true, "HEAD", {"FORUMS", "FORUMSG", "HEAD", "HEAD"}},
        {"boxed without a header", false, "", {"FORUMS", "FORUMSG", "", ""}},
        {"compact without a header", true, "", {"FORUMS", "FORUMSG", "", ""}},
    };
    for (const Case& c : cases) {
        MenuSettings settings;
        settings.menu_path = "FORUMS";
        settings.header_path = c.header;
        settings.compact_layout = c.compact;
        const MenuPaths got = menu_paths(settings);
        EXPECT_EQ(got.plain, c.want.plain) << c.name;
        EXPECT_EQ(got.colour, c.want.colour) << c.name;
        EXPECT_EQ(header_path(got, Variant::plain), c.want.plain_header) << c.name;
        EXPECT_EQ(header_path(got, Variant::colour), c.want.colour_header) << c.name;
    }
}
