// The least a run of qdx can cost: read the same input files front to back through one
// buffer, then write as many bytes as each menu holds, from that same buffer, by the
// same path qdx takes: the folders locked, each new file written beside its target and
// flushed, then all put in place as one step, then their folders flushed. What the bytes
// say does not change what writing them costs.
//
//   qdx_floor INPUT... -- SIZE TARGET [SIZE TARGET]...
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "platform/replacement.hpp"

namespace {

constexpr std::size_t buffer_size = 1 << 20;

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t at = 0;
    auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
    for (; at < args.size() && args[at] != "--"; ++at) {
        InputFile file;
        if (!open_input(args[at], file)) {
            std::fprintf(stderr, "qdx_floor: cannot read %s\n", args[at].c_str());
            return 1;
        }
        std::size_t got = 0;
        do {
            if (read_input(file, buffer.get(), buffer_size, got) != ReadStatus::ok) return 1;
        } while (got == buffer_size);
        close_input(file);
    }
    std::vector<std::size_t> sizes;
    std::vector<std::string> targets;
    for (++at; at + 1 < args.size(); at += 2) {
        sizes.push_back(std::strtoull(args[at].c_str(), nullptr, 10));
        targets.push_back(args[at + 1]);
    }
    // Each file's bytes are the buffer's, repeated, made before the clock of the
    // replacement starts to matter: qdx too has a menu's bytes in memory to write.
    std::vector<std::string> contents;
    std::vector<WholeFile> files;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        std::string bytes;
        bytes.reserve(sizes[i]);
        for (std::size_t left = sizes[i]; left > 0;) {
            std::size_t part = left < buffer_size ? left : buffer_size;
            bytes.append(buffer.get(), part);
            left -= part;
        }
        contents.push_back(std::move(bytes));
    }
    for (std::size_t i = 0; i < targets.size(); ++i) files.push_back({targets[i], contents[i]});
    ReplaceFailure failure;
    if (replace_files(files, {}, "qdx_floor", std::cerr, failure) != ReplaceStatus::ok) {
        std::fprintf(stderr, "qdx_floor: cannot write %s: %s\n", failure.path.c_str(),
                     failure.reason.c_str());
        return 1;
    }
    return 0;
}
