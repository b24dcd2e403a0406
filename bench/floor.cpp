// The least a run of qdx can cost: read the same input files front to back through one
// buffer, then write as many bytes as each menu holds, from that same buffer, by the
// same path qdx takes: each new file written beside its target and flushed, then all put
// in place, then their folders flushed. What the bytes say does not change what writing
// them costs.
//
//   qdx_floor INPUT... -- SIZE TARGET [SIZE TARGET]...
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace {

constexpr std::size_t buffer_size = 1 << 20;

// Writes `size` bytes from `buffer` as the whole content of the new file for `target`,
// flushed and closed but not yet in place.
bool write_sized(const std::string& target, std::size_t size, const char* buffer,
                 PendingFile& file) {
    if (begin_replace(target, file) != ReplaceStatus::ok) return false;
    for (std::size_t left = size; left > 0;) {
        std::size_t part = left < buffer_size ? left : buffer_size;
        if (!write_pending(file, std::string_view(buffer, part))) {
            abandon_replace(file);
            return false;
        }
        left -= part;
    }
    return finish_pending(file) == ReplaceStatus::ok;
}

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
    std::vector<PendingFile> files;
    for (++at; at + 1 < args.size(); at += 2) {
        files.emplace_back();
        std::size_t size = std::strtoull(args[at].c_str(), nullptr, 10);
        if (!write_sized(args[at + 1], size, buffer.get(), files.back())) {
            std::fprintf(stderr, "qdx_floor: cannot write %s\n", args[at + 1].c_str());
            return 1;
        }
    }
    for (PendingFile& file : files)
        if (put_in_place(file) != ReplaceStatus::ok) return 1;
    for (const PendingFile& file : files) flush_folder(file);
    return 0;
}
