// The least a run of qdx can cost: read the same input files front to back through one
// buffer, then write as many bytes as each menu holds, from that same buffer, by the
// same path qdx takes: the folders locked, each new file written beside its target and
// flushed, then all put in place as one step, then their folders flushed. What the bytes
// say does not change what writing them costs.
//
//   qdx_floor INPUT... -- SIZE TARGET [SIZE TARGET]...
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "platform/replacement.hpp"

namespace {

constexpr std::size_t buffer_size = 1 << 20;

// Writes `size` bytes from `buffer` as the whole content of new file `at`, flushed and
// closed but not yet in place.
bool write_sized(Replacement& replacement, std::size_t at, std::size_t size, const char* buffer) {
    if (start_file(replacement, at, {}) != ReplaceStatus::ok) return false;
    for (std::size_t left = size; left > 0;) {
        std::size_t part = left < buffer_size ? left : buffer_size;
        if (!write_pending(replacement.files[at].file, std::string_view(buffer, part)))
            return false;
        left -= part;
    }
    return finish_file(replacement, at) == ReplaceStatus::ok;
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
    std::vector<std::size_t> sizes;
    std::vector<std::string> targets;
    for (++at; at + 1 < args.size(); at += 2) {
        sizes.push_back(std::strtoull(args[at].c_str(), nullptr, 10));
        targets.push_back(args[at + 1]);
    }
    Replacement replacement;
    if (!lock_replacement(targets, replacement)) return 1;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!write_sized(replacement, i, sizes[i], buffer.get())) {
            std::fprintf(stderr, "qdx_floor: cannot write %s\n", targets[i].c_str());
            return 1;
        }
    }
    if (commit_replacement(replacement) != ReplaceStatus::ok) return 1;
    return 0;
}
