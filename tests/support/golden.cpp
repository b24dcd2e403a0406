/*
 * Compares what the programs wrote with golden files. Menus are kept as UTF-8 with LF line ends,
 * so that they can be read and edited, and are turned back to CP437 with CR LF before comparing;
 * other texts are compared as they are. With QDX_UPDATE_GOLDEN set, even to nothing, the expect
 * functions rewrite the file and compare nothing.
 */
#include "golden.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>

#include "support.hpp"

namespace {

// Each picture must be three bytes long in UTF-8, as cp437_menu compares and skips exactly three.
const std::pair<const char*, char> pictures[] = {
    {"\u2554", '\xC9'}, {"\u2557", '\xBB'}, {"\u255A", '\xC8'}, {"\u255D", '\xBC'},
    {"\u2550", '\xCD'}, {"\u2551", '\xBA'}, {"\u2500", '\xC4'}, {"\u2502", '\xB3'},
};

}  // namespace

std::string cp437_menu(const std::string& utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        bool drawn = false;
        for (const auto& [picture, byte] : pictures) {
            if (utf8.compare(at, 3, picture) == 0) {
                out.push_back(byte);
                at += 3;
                drawn = true;
                break;
            }
        }
        if (drawn) continue;
        if (utf8[at] == '\n') out.push_back('\r');
        // Bytes that start no picture pass through unchanged.
        out.push_back(utf8[at++]);
    }
    return out;
}

bool utf8_menu(const std::string& bytes, std::string& utf8) {
    utf8.clear();
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        char byte = bytes[at];
        // Only a CR right before LF is dropped, as cp437_menu puts it back; a lone CR is kept.
        if (byte == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') continue;
        if (static_cast<unsigned char>(byte) < 0x80) {
            utf8.push_back(byte);
            continue;
        }
        bool drawn = false;
        for (const auto& [picture, cp437] : pictures) {
            if (cp437 == byte) {
                utf8 += picture;
                drawn = true;
            }
        }
        // By now `utf8` holds the part converted so far, so it is of use only after true.
        if (!drawn) return false;
    }
    return true;
}

namespace {

std::string golden_path(const std::string& name) {
    return std::string(QDX_GOLDEN_DIR) + "/" + name + ".txt";
}

}  // namespace

std::string golden_bytes(const std::string& name) {
    return cp437_menu(read_bytes(golden_path(name)));
}

void expect_golden(const std::string& name, const std::string& actual) {
    const std::string path = golden_path(name);
    if (std::getenv("QDX_UPDATE_GOLDEN") != nullptr) {
        std::string utf8;
        // A failed ASSERT returns from here, so the old golden file stays untouched.
        ASSERT_TRUE(utf8_menu(actual, utf8)) << name << " holds bytes a golden file cannot show";
        write_bytes(path, utf8);
        return;
    }
    ASSERT_TRUE(exists(path)) << "no golden file " << path;
    EXPECT_EQ(actual, golden_bytes(name)) << "menu differs from " << path;
}

// Here `name` carries its own extension, unlike in golden_path, which adds ".txt".
std::string golden_text(const std::string& name) {
    return read_bytes(std::string(QDX_GOLDEN_DIR) + "/" + name);
}

void expect_golden_text(const std::string& name, const std::string& actual) {
    const std::string path = std::string(QDX_GOLDEN_DIR) + "/" + name;
    if (std::getenv("QDX_UPDATE_GOLDEN") != nullptr) {
        write_bytes(path, actual);
        return;
    }
    ASSERT_TRUE(exists(path)) << "no golden file " << path;
    EXPECT_EQ(actual, read_bytes(path)) << "output differs from " << path;
}
