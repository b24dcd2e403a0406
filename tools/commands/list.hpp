// The forums of a board as data: by network in menu order, and those no menu lists.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_data.hpp"
#include "menu/frame.hpp"
#include "settings/menu_settings.hpp"
#include "tools/command_line.hpp"

struct ListedForum {
    std::size_t number = 0;   // the forum number the menus show, from 1
    std::size_t network = 0;  // the network index of its link entry, from 0
    std::string name;         // UTF-8, as shown_text gives it
    bool p_marker = false;    // the boxed layout shows "P" after the name
    bool f_marker = false;    // the boxed layout shows "F" after the name
};

struct ListedNetwork {
    std::size_t index = 0;            // in the door's network table, from 0
    std::string name;                 // UTF-8, as shown_text gives it
    std::vector<ListedForum> forums;  // in menu order
};

struct ForumList {
    std::string title;                    // the board's title, UTF-8
    std::vector<ListedNetwork> networks;  // every network, in the door's order
    std::vector<ListedForum> unlisted;    // forums whose network does not exist, by number
};

// CP437 bytes as UTF-8 text: each byte the character it stands for, a control byte
// (below 0x20, and 0x7F) its Unicode control picture (U+2400 up, U+2421), never itself.
std::string shown_text(std::string_view bytes);

// The board's forums from what qdx reads, in the groups the menus show them in.
ForumList forum_list(const MenuSettings& settings, const DoorData& door);

enum class ListFormat { text, csv, json, html };

std::string list_text(const ForumList& list);
std::string list_csv(const ForumList& list);   // RFC 4180, with a header row; formulas guarded
std::string list_json(const ForumList& list);  // one object: "networks" and "unlisted"
std::string list_html(const ForumList& list);  // a standalone page of tables

// The style sheet of the list's page.
extern const std::string_view list_style;

// `qdxtool list [--format text|csv|json|html] CONFIGFILE`; returns the exit status.
int run_list(const CommandLine& line, std::ostream& out, std::ostream& err);
