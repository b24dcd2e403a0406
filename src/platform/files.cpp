// The file operations every host shares, made of the host's own.
#include "platform/files.hpp"

#include <algorithm>

#include "platform/path_style.hpp"

// Builds whole-file reading and the missing-folder message on the host's open, size and read
// calls. The whole-file read appends chunk after chunk to one string, and a chunk shorter than
// asked marks the end.
HostError read_input(InputFile& file, std::size_t count, std::string& out) {
    std::size_t start = out.size();
    out.resize(start + count);
    std::size_t got = 0;
    const HostError error = read_input(file, out.data() + start, count, got);
    // Cuts off the unfilled tail; bytes read before a failure stay in `out`.
    out.resize(start + got);
    return error;
}

HostError read_regular_file(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    InputFile file;
    if (HostError error = open_regular(path, file)) return error;
    const HostError too_big{HostFault::too_big};
    std::uint64_t size = 0;
    const bool sized = input_size(file, size);
    if (sized && size > limit) return too_big;
    if (sized) out.reserve(static_cast<std::size_t>(size));
    // Read on to one byte past the limit: the file may have grown since it was sized.
    constexpr std::size_t chunk = 1 << 16;
    HostError error;
    for (;;) {
        std::size_t before = out.size();
        // `before` never exceeds `limit` here, so the subtraction cannot wrap. With a limit of 10
        // the first read asks for 11 bytes: 10 back is the end, 11 is too big.
        std::size_t want = std::min(chunk, limit + 1 - before);
        if ((error = read_input(file, want, out))) break;
        if (out.size() > limit) {
            error = too_big;
            break;
        }
        if (out.size() - before < want) break;
    }
    if (error) out.clear();
    return error;
}

std::size_t name_start(const std::string& path) {
    const std::size_t slash = host_path_style == PathStyle::windows ? path.find_last_of("/\\")
                                                                    : path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string missing_folder_text(const std::string& path) {
    const std::size_t start = name_start(path);
    if (start <= 1) return {};  // the current folder, or the root
    // Drops the separator: "b/NEW" has start 2 and gives "b".
    const std::string folder = path.substr(0, start - 1);
    InputFile file;
    // A folder that exists fails to open too, but with the fault `folder`, so only `missing` goes
    // on to the message.
    if (open_regular(folder, file).fault != HostFault::missing) return {};
    return "the folder " + folder + " does not exist";
}
