// The folder of its own that a fuzz target writes a board's files in.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

// This process's scratch folder once made; a plain array, so that it outlives every
// destructor that runs at exit.
inline char scratch[4096];

inline void remove_scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

// Makes a folder of this process's own at first use, memory-backed where there is such a
// folder and TMPDIR names none, and works in it until leave_scratch_folder: libFuzzer
// writes what it finds in the folder it was started in.
inline int started_in = -1;

inline void enter_scratch_folder(const char* target) {
    if (scratch[0] != '\0') {
        if (chdir(scratch) != 0) std::abort();
        return;
    }
    started_in = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (started_in < 0) std::abort();
    const char* tmpdir = std::getenv("TMPDIR");
    std::filesystem::path base = (tmpdir == nullptr || *tmpdir == '\0') &&
                                         std::filesystem::is_directory("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / ("qdx-" + std::string(target) + "-fuzzer-XXXXXX")).string();
    if (pattern.size() >= sizeof scratch) std::abort();
    pattern.copy(scratch, pattern.size());
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) std::abort();
    std::atexit(remove_scratch_folder);
}

inline void leave_scratch_folder() {
    if (fchdir(started_in) != 0) std::abort();
}

inline void write_file(const char* name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
