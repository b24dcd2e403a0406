// Writes the benchmark's data sets, each in a folder of its own under DIR:
//   largest   255 networks, 65534 forums spread over them, both skipped tables full
//   one-net   the same 65534 forums, all in one network
//   typical   12 networks, 800 forums
//   sample    the sample board's 104 forums on 4 networks
//   empty     one network and no forums: the fixed cost of a run
// Each folder holds VPDAT.CNF, FORUM.DAT, a 4 KiB HEADER and HEADERG, and boxed.cfg
// and compact.cfg, whose paths are relative to the folder.
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>

#include "platform/files.hpp"
#include "replace/replacement.hpp"
#include "tools/commands/sample.hpp"
#include "tools/door/door_builder.hpp"

namespace {

struct DataSet {
    const char* name;
    std::size_t networks;
    std::size_t forums;
    bool sample = false;  // the sample board's door instead
};

const DataSet sets[] = {
    {"largest", 255, 65534}, {"one-net", 1, 65534}, {"typical", 12, 800},
    {"sample", 0, 0, true},  {"empty", 1, 0},
};

// A name of exactly 20 characters that differs from forum to forum.
std::string forum_name(std::size_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "Forum number %07zu", n);
    return name;
}

std::string header(char colour_digit) {
    std::string text;
    while (text.size() < 4096) {
        text += "@X0";
        text += colour_digit;
        text += " Welcome to the benchmark board: pick a forum by its number.\r\n";
    }
    text.resize(4096);
    return text;
}

std::string configuration(const char* layout) {
    return std::string("; benchmark\n1\n2\nBenchmark Board\nVPDAT.CNF\nFORUM.DAT\nMENU\nHEADER\n") +
           layout + "\n0F09070E0B0F0C0A\n";
}

bool write_file(const std::string& path, const std::string& bytes) {
    ReplaceFailure failure;
    return replace_files({{path, bytes}}, {}, "qdx_bench", std::cerr, failure) == ReplaceStatus::ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qdx_bench_data DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    mkdir(root.c_str(), 0777);
    for (const DataSet& set : sets) {
        DoorPlan door = set.sample ? sample_door() : DoorPlan{};
        for (std::size_t j = 0; j < set.networks; ++j)
            door.networks.push_back("Network " + std::to_string(j));
        if (!set.sample) {
            door.first_table_count = set.forums > 0 ? 255 : 0;
            door.second_table_count = set.forums > 0 ? 255 : 0;
        }
        for (std::size_t n = 1; n <= set.forums; ++n) {
            // Round robin spreads the forums over every network, as a board does.
            std::uint8_t network = static_cast<std::uint8_t>((n - 1) % set.networks);
            door.forums.push_back({forum_name(n), network, n % 7 == 0 ? 'N' : ' ',
                                   static_cast<std::uint16_t>(n % 5 == 0 ? 1 : 0)});
        }
        const std::string folder = root + "/" + set.name;
        mkdir(folder.c_str(), 0777);
        bool ok = write_file(folder + "/VPDAT.CNF", build_door_config(door)) &&
                  write_file(folder + "/FORUM.DAT", build_forum_file(door)) &&
                  write_file(folder + "/HEADER", header('7')) &&
                  write_file(folder + "/HEADERG", header('E')) &&
                  write_file(folder + "/boxed.cfg", configuration("Boxed")) &&
                  write_file(folder + "/compact.cfg", configuration("Compact"));
        if (!ok) {
            std::fprintf(stderr, "qdx_bench_data: cannot write %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}
