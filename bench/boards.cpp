// Writes random boards for comparing two builds of qdx byte for byte: each in a folder
// DIR/NNNN of its own, holding QDX.CFG, VPDAT.CNF, FORUM.DAT and, for most, HEADER and
// HEADERG. The boards lean to the edges: empty and full pages, names of 0, 20, 21 and
// 213 bytes, line feeds and "%" in names, short colour lines, networks that do not
// exist, five-digit forum numbers.
//
//   qdx_bench_boards DIR COUNT [SEED]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <sys/stat.h>

#include "platform/files.hpp"
#include "replace/replacement.hpp"
#include "tools/door/door_builder.hpp"

namespace {

using Random = std::mt19937_64;

// Both ends are included, and low must not exceed high. Every choice draws from the one generator,
// so adding, dropping or moving a draw changes all that follows for the same seed.
std::size_t pick(Random& random, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

bool chance(Random& random, std::size_t percent) { return pick(random, 1, 100) <= percent; }

// Bytes a name may hold: mostly letters, at times a line feed, "%", a drawing character.
char name_byte(Random& random) {
    // The two escapes are single bytes above 127, so the string holds seven bytes, each equally
    // likely.
    static const std::string odd = "\n%\r\xC9\xB3@\t";
    if (chance(random, 4)) return odd[pick(random, 0, odd.size() - 1)];
    return static_cast<char>(pick(random, ' ' + 1, '~'));
}

// Four sizes in ten are fixed edges: 0, 20, 21 and `longest`, which is 86 for a network and 213
// for a forum. The rest run from 1 to 24.
std::string name(Random& random, std::size_t longest) {
    std::size_t size = 0;
    switch (pick(random, 0, 9)) {
    case 0: size = 0; break;
    case 1: size = 20; break;
    case 2: size = 21; break;
    case 3: size = longest; break;
    default: size = pick(random, 1, 24); break;
    }
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += name_byte(random);
    return text;
}

std::size_t forum_total(Random& random) {
    switch (pick(random, 0, 19)) {
    case 0: return 0;
    case 1: return pick(random, 10000, 12000);  // five-digit numbers
    case 2: return pick(random, 35, 38);
    case 3: return pick(random, 53, 56);
    default: return pick(random, 1, 400);
    }
}

DoorPlan door(Random& random) {
    DoorPlan plan;
    std::size_t networks = chance(random, 10) ? pick(random, 100, 255) : pick(random, 0, 6);
    for (std::size_t j = 0; j < networks; ++j) plan.networks.push_back(name(random, 86));
    plan.first_table_count = static_cast<std::uint8_t>(pick(random, 0, 3));
    plan.second_table_count = static_cast<std::uint8_t>(pick(random, 0, 3));
    std::size_t forums = forum_total(random);
    for (std::size_t n = 0; n < forums; ++n) {
        ForumPlan forum;
        forum.name = name(random, 213);
        // One forum in twenty may point past the last network: with 6 networks, reach is 8 and the
        // pick runs from 0 to 7, where 6 and 7 do not exist. With 255 networks a pick of 256 wraps
        // to 0 in the cast. A reach of 0 is caught first, since reach - 1 would wrap round.
        std::size_t reach = networks + (chance(random, 5) ? 2 : 0);
        forum.network = static_cast<std::uint8_t>(reach == 0 ? 0 : pick(random, 0, reach - 1));
        // The second chance is drawn only when the first fails, so about 30% get 'N', 7% 'n' and
        // 63% a space.
        forum.p_field = chance(random, 30) ? 'N' : (chance(random, 10) ? 'n' : ' ');
        forum.f_field = static_cast<std::uint16_t>(chance(random, 30) ? pick(random, 1, 65535) : 0);
        plan.forums.push_back(forum);
    }
    return plan;
}

std::string configuration(Random& random) {
    std::string title;
    for (std::size_t i = 0, size = pick(random, 0, 40); i < size; ++i) {
        char byte = name_byte(random);
        // A line feed would split the title and push every later setting down a line.
        title += byte == '\n' ? '%' : byte;
    }
    std::string colours;
    // Seven in ten have 16 characters, the others 0 to 20. The range '0' to 'F' also takes in the
    // seven characters between '9' and 'A', so some are no hex digits.
    for (std::size_t i = 0, size = chance(random, 70) ? 16 : pick(random, 0, 20); i < size; ++i)
        colours += static_cast<char>(pick(random, '0', 'F'));
    std::string cfg = "; board\n1\n2\n" + title + "\nVPDAT.CNF\nFORUM.DAT\nMENU\n";
    // About 20% leave the header line empty, 8% name MISSING, which main does not write, and 72%
    // name HEADER.
    cfg += chance(random, 20) ? "\n" : (chance(random, 10) ? "MISSING\n" : "HEADER\n");
    cfg += chance(random, 50) ? "Compact\n" : "Boxed\n";
    return cfg + colours + "\n";
}

// Any byte value may occur. The closing mark keeps the text from being empty and makes HEADER and
// HEADERG differ.
std::string header(Random& random, char mark) {
    std::string text;
    for (std::size_t i = 0, size = pick(random, 0, 300); i < size; ++i)
        text += static_cast<char>(pick(random, 0, 255));
    return text + mark;
}

bool write_file(const std::string& path, const std::string& bytes) {
    ReplaceFailure failure;
    return replace_files({{path, bytes}}, {}, "qdx_bench", std::cerr, failure) == ReplaceStatus::ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qdx_bench_boards DIR COUNT [SEED]\n");
        return 2;
    }
    const std::string root = argv[1];
    const long count = std::atol(argv[2]);
    // Without a seed the boards come from seed 1. A larger COUNT only adds boards after the same
    // first ones.
    Random random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    // The result is not looked at: the folder may exist already, and if it could not be made the
    // first write fails.
    mkdir(root.c_str(), 0777);
    for (long i = 0; i < count; ++i) {
        char folder_name[32];
        std::snprintf(folder_name, sizeof folder_name, "/%04ld", i);
        const std::string folder = root + folder_name;
        mkdir(folder.c_str(), 0777);
        const DoorPlan plan = door(random);
        // && runs left to right, which fixes the order of the draws, and stops at the first failed
        // write.
        bool ok = write_file(folder + "/QDX.CFG", configuration(random)) &&
                  write_file(folder + "/VPDAT.CNF", build_door_config(plan)) &&
                  write_file(folder + "/FORUM.DAT", build_forum_file(plan)) &&
                  write_file(folder + "/HEADER", header(random, 'p')) &&
                  write_file(folder + "/HEADERG", header(random, 'g'));
        if (!ok) {
            std::fprintf(stderr, "qdx_bench_boards: cannot write %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}
