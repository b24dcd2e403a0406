// The least any program can pay for a run of qdx, in bare system calls: read each input
// file front to back through one 1 MiB buffer, then write as many bytes as each menu
// holds from that buffer into a new file beside its target, flush each, rename each over
// its target and flush the folder. None of the bytes is made, no lock is taken, nothing
// is checked: what the bytes say does not change what writing them costs.
//
// With --hold BYTES it also writes that many bytes of memory of its own, once each, as
// the inputs are read, taken as qdx takes its rows (take_block: in huge pages when large):
// the held floor, the least a program pays that keeps what a menu row shows of every forum
// from the reading of FORUM.DAT to the writing of the menus, since the menus list the
// forums network by network and FORUM.DAT holds them in number order.
//
//   qdx_bare_floor [--hold BYTES] INPUT... -- SIZE TARGET [SIZE TARGET]...
//
// The targets are in one folder, the current one or the first target's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/large_block.hpp"

namespace {

constexpr std::size_t buffer_size = 1 << 20;

int fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "qdx_bare_floor: %s: %s: %s\n", what, path.c_str(), std::strerror(errno));
    return 1;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string beside(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + "." + path.substr(name) + ".new";
}

bool read_all(const std::string& path, char* buffer) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got;
    while ((got = read(fd, buffer, buffer_size)) > 0) {
    }
    close(fd);
    return got == 0;
}

bool write_flushed(const std::string& path, std::size_t size, const char* buffer) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    for (std::size_t left = size; left > 0;) {
        const ssize_t wrote = write(fd, buffer, left < buffer_size ? left : buffer_size);
        if (wrote <= 0) {
            close(fd);
            return false;
        }
        left -= static_cast<std::size_t>(wrote);
    }
    const bool flushed = fsync(fd) == 0;
    return close(fd) == 0 && flushed;
}

// Memory of the program's own, `size` bytes, each written once. The compiler is told
// that the bytes are used, so that it keeps the writes.
LargeBlock held_memory(std::size_t size) {
    LargeBlock held = take_block(size, size);
    if (size > 0) std::memset(held.bytes, ' ', size);
    asm volatile("" : : "r"(held.bytes) : "memory");
    return held;
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
    int at = 1;
    std::size_t hold = 0;
    if (at + 1 < argc && std::strcmp(argv[at], "--hold") == 0) {
        hold = std::strtoull(argv[at + 1], nullptr, 10);
        at += 2;
    }
    const LargeBlock held = held_memory(hold);
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at)
        if (!read_all(argv[at], buffer.get())) return fail("cannot read", argv[at]);
    std::vector<std::size_t> sizes;
    std::vector<std::string> targets;
    for (++at; at + 1 < argc; at += 2) {
        sizes.push_back(std::strtoull(argv[at], nullptr, 10));
        targets.emplace_back(argv[at + 1]);
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (!write_flushed(beside(targets[i]), sizes[i], buffer.get()))
            return fail("cannot write", targets[i]);
    for (const std::string& target : targets)
        if (rename(beside(target).c_str(), target.c_str()) != 0)
            return fail("cannot rename", target);
    if (targets.empty()) return 0;
    const std::string folder = folder_of(targets[0]);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) return fail("cannot flush", folder);
    close(fd);
    return 0;
}
