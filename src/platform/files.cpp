// The file operations every host shares, made of the host's own.
#include "platform/files.hpp"

#include <algorithm>
#include <cstdio>

namespace {

// What a temporary name adds to its base: ".qdx-", a process number of up to ten
// digits, "-" and an attempt of up to two, ".new" (or ".kept" for an old file kept while
// a commit runs); and the leading dot.
constexpr std::size_t temporary_extra = 1 + 5 + 10 + 3 + 5;

// The base as the temporary name holds it: whole when it fits, else cut and followed by
// "~" and a hash of the whole base, so that two long bases alike at the start differ.
std::string temporary_stem(const std::string& base, std::size_t name_max) {
    if (base.size() + temporary_extra <= name_max) return base;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char byte : base) hash = (hash ^ byte) * 16777619u;
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
    std::size_t keep = name_max > temporary_extra + 9 ? name_max - temporary_extra - 9 : 0;
    return base.substr(0, keep) + mark;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string temporary_name(const std::string& base, unsigned long pid, int attempt,
                           std::size_t name_max) {
    // Appended piece by piece: GCC 12 warns falsely about `"." + std::string`.
    std::string name(1, '.');
    name.append(temporary_stem(base, name_max)).append(".qdx-").append(std::to_string(pid));
    if (attempt > 0) name.append("-").append(std::to_string(attempt));
    return name.append(".new");
}

bool is_temporary_of(const std::string& name, const std::string& base, std::size_t name_max) {
    std::string prefix(1, '.');
    prefix.append(temporary_stem(base, name_max)).append(".qdx-");
    constexpr std::string_view suffix = ".new";
    constexpr std::string_view kept_suffix = ".kept";  // an old file kept while a commit ran
    std::size_t end = 0;
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        end = suffix.size();
    else if (name.size() > kept_suffix.size() &&
             name.compare(name.size() - kept_suffix.size(), kept_suffix.size(), kept_suffix) == 0)
        end = kept_suffix.size();
    if (end == 0 || name.size() <= prefix.size() + end ||
        name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string_view middle(name);
    middle = middle.substr(prefix.size(), middle.size() - prefix.size() - end);
    auto dash = middle.find('-');
    if (dash == std::string_view::npos) return all_digits(middle);
    return all_digits(middle.substr(0, dash)) && all_digits(middle.substr(dash + 1));
}

ReadStatus read_input(InputFile& file, std::size_t count, std::string& out) {
    std::size_t start = out.size();
    out.resize(start + count);
    std::size_t got = 0;
    ReadStatus status = read_input(file, out.data() + start, count, got);
    out.resize(start + got);
    return status;
}

bool open_regular_input(const std::string& path, InputFile& file) {
    return open_regular(path, file) == OpenStatus::ok;
}

FileReadStatus read_regular_file(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    InputFile file;
    switch (open_regular(path, file)) {
    case OpenStatus::ok: break;
    case OpenStatus::missing: return FileReadStatus::missing;
    case OpenStatus::folder: return FileReadStatus::folder;
    case OpenStatus::not_regular: return FileReadStatus::not_regular;
    case OpenStatus::refused: return FileReadStatus::refused;
    case OpenStatus::failed: return FileReadStatus::failed;
    }
    std::uint64_t size = 0;
    const bool sized = input_size(file, size);
    if (sized && size > limit) {
        close_input(file);
        return FileReadStatus::too_big;
    }
    if (sized) out.reserve(static_cast<std::size_t>(size));
    // Read on to one byte past the limit: the file may have grown since it was sized.
    constexpr std::size_t chunk = 1 << 16;
    FileReadStatus status = FileReadStatus::ok;
    for (;;) {
        std::size_t before = out.size();
        std::size_t want = std::min(chunk, limit + 1 - before);
        if (read_input(file, want, out) != ReadStatus::ok) {
            status = FileReadStatus::failed;
            break;
        }
        if (out.size() > limit) {
            status = FileReadStatus::too_big;
            break;
        }
        if (out.size() - before < want) break;
    }
    close_input(file);
    if (status != FileReadStatus::ok) out.clear();
    return status;
}
