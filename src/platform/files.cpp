// The file operations every host shares, made of the host's own.
#include "platform/files.hpp"

ReadStatus read_input(InputFile& file, std::size_t count, std::string& out) {
    std::size_t start = out.size();
    out.resize(start + count);
    std::size_t got = 0;
    ReadStatus status = read_input(file, out.data() + start, count, got);
    out.resize(start + got);
    return status;
}

bool read_whole_file(const std::string& path, std::string& out) {
    InputFile file;
    if (!open_input(path, file)) return false;
    constexpr std::size_t chunk = 1 << 16;
    bool ok = true;
    for (;;) {
        std::size_t before = out.size();
        if (read_input(file, chunk, out) != ReadStatus::ok) {
            ok = false;
            break;
        }
        if (out.size() - before < chunk) break;
    }
    close_input(file);
    return ok;
}

ReplaceStatus replace_file(const std::string& path, std::string_view head, std::string_view body) {
    PendingFile file;
    ReplaceStatus status = begin_replace(path, file);
    if (status != ReplaceStatus::ok) return status;
    if (!write_pending(file, head) || !write_pending(file, body)) {
        abandon_replace(file);
        return ReplaceStatus::write_failed;
    }
    return commit_replace(file);
}
