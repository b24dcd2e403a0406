// The file operations every host shares, made of the host's own.
#include "platform/files.hpp"

#include <algorithm>

#include "platform/path_style.hpp"

ReadStatus read_input(InputFile& file, std::size_t count, std::string& out) {
    std::size_t start = out.size();
    out.resize(start + count);
    std::size_t got = 0;
    ReadStatus status = read_input(file, out.data() + start, count, got);
    out.resize(start + got);
    return status;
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

std::size_t name_start(const std::string& path) {
    const std::size_t slash = host_path_style == PathStyle::windows ? path.find_last_of("/\\")
                                                                    : path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string missing_folder_text(const std::string& path) {
    const std::size_t start = name_start(path);
    if (start <= 1) return {};  // the current folder, or the root
    const std::string folder = path.substr(0, start - 1);
    InputFile file;
    const OpenStatus opened = open_regular(folder, file);
    if (opened == OpenStatus::ok) close_input(file);
    if (opened != OpenStatus::missing) return {};
    return "the folder " + folder + " does not exist";
}
