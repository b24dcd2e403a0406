// The least a run of qdx can cost by its own path: read the same input files front to
// back through one buffer, then write as many bytes as each menu holds, from that same
// buffer a buffer's worth at a time, as qdx does: the folders locked, each new file
// checked against the inputs, written beside its target and flushed, then all put in
// place as one step, then their folders flushed. What the bytes say does not change what
// writing them costs.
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
#include "replace/replacement.hpp"

namespace {

constexpr std::size_t buffer_size = 1 << 20;

int failed(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "qdx_floor: cannot write %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t at = 0;
    auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
    std::vector<std::string> inputs;
    for (; at < args.size() && args[at] != "--"; ++at) {
        InputFile file;
        if (open_input(args[at], file)) {
            std::fprintf(stderr, "qdx_floor: cannot read %s\n", args[at].c_str());
            return 1;
        }
        std::size_t got = 0;
        do {
            if (read_input(file, buffer.get(), buffer_size, got)) return 1;
        } while (got == buffer_size);
        inputs.push_back(args[at]);
    }
    std::vector<std::size_t> sizes;
    std::vector<std::string> targets;
    for (++at; at + 1 < args.size(); at += 2) {
        sizes.push_back(std::strtoull(args[at].c_str(), nullptr, 10));
        targets.push_back(args[at + 1]);
    }
    Replacement replacement;
    ReplaceFailure failure;
    if (!lock_replacement(replacement, targets, "qdx_floor", std::cerr, failure))
        return failed(failure.path, failure.reason);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        PendingFile& file = replaced_file(replacement, i);
        if (start_file(replacement, i, inputs) != ReplaceStatus::ok)
            return failed(targets[i], file.reason);
        for (std::size_t left = sizes[i]; left > 0;) {
            const std::size_t part = left < buffer_size ? left : buffer_size;
            if (!write_pending(file, std::string_view(buffer.get(), part)))
                return failed(targets[i], file.reason);
            left -= part;
        }
        if (finish_file(replacement, i) != ReplaceStatus::ok)
            return failed(targets[i], file.reason);
    }
    if (commit_replacement(replacement, failure) != ReplaceStatus::ok)
        return failed(failure.path, failure.reason);
    return 0;
}
