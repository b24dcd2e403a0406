/*
 * Gives a row its own folder, fills and reads it as raw bytes, and runs the replacement on the
 * pair of menus inside it.
 */
#include "replacement_rows.hpp"

#include <fstream>
#include <random>
#include <sstream>

#include "host_files_test_host.hpp"

namespace fs = std::filesystem;

RowFolder::RowFolder() {
    std::random_device seed;
    path = fs::temp_directory_path() / ("qdx-rules-" + std::to_string(seed()));
    fs::create_directories(path);
}

RowFolder::~RowFolder() {
    // With an error code a failed removal does not throw, which in a destructor would end the test
    // binary.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void put(const RowFolder& folder, const std::string& name, const std::string& bytes) {
    // Without binary mode Windows would write each LF as CR LF.
    std::ofstream(folder.path / name, std::ios::binary) << bytes;
}

Contents contents(const RowFolder& folder) {
    Contents found;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        found[entry.path().filename().string()] = bytes.str();
    }
    return found;
}

std::string own(const std::string& base, const char* suffix) {
    // In process 42, "FORUMS" with ".kept" gives ".FORUMS.qdx-42.kept".
    return "." + base + ".qdx-" + std::to_string(host_process()) + suffix;
}

ReplaceStatus replace_pair(const RowFolder& folder, std::ostream& notes, ReplaceFailure& failure) {
    return replace_files({{folder.at("FORUMS"), new_plain}, {folder.at("FORUMSG"), new_colour}}, {},
                         "qdx", notes, failure);
}
