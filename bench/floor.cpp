// The least a run of qdx can cost: read the same input files whole, then write the
// same output bytes, prepared beforehand, to the same paths in the same way (a new
// file written beside the target and put in place).
//
//   qdx_floor INPUT... -- PREPARED TARGET [PREPARED TARGET]...
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files.hpp"

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t at = 0;
    // Every input is read front to back through one buffer and its bytes dropped.
    std::vector<char> buffer(1 << 20);
    for (; at < args.size() && args[at] != "--"; ++at) {
        InputFile file;
        if (!open_input(args[at], file)) {
            std::fprintf(stderr, "qdx_floor: cannot read %s\n", args[at].c_str());
            return 1;
        }
        std::size_t got = 0;
        do {
            if (read_input(file, buffer.data(), buffer.size(), got) != ReadStatus::ok) return 1;
        } while (got == buffer.size());
        close_input(file);
    }
    for (++at; at + 1 < args.size(); at += 2) {
        // The prepared bytes are mapped, not read: they stand for what qdx builds in memory.
        int fd = open(args[at].c_str(), O_RDONLY);
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0) return 1;
        std::size_t size = static_cast<std::size_t>(info.st_size);
        void* mapped = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
        close(fd);
        if (size > 0 && mapped == MAP_FAILED) return 1;
        std::string_view bytes(static_cast<const char*>(mapped), size);
        if (replace_file(args[at + 1], "", bytes) != ReplaceStatus::ok) return 1;
        if (size > 0) munmap(mapped, size);
    }
    return 0;
}
