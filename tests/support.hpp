// What the tests share: temporary folders, files, and running the real programs.
#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
bool exists(const std::string& path);

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> folder_names(const std::string& path);

struct RunResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error
};

struct RunOptions {
    std::string folder;            // working folder; empty for the current one
    long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes for the child, SIGXFSZ ignored
    int umask = 022;                 // the child's file creation mask
    std::vector<std::string> environment;  // NAME=value pairs set in the child
};

// Options that run a program in `folder`.
RunOptions in_folder(const std::string& folder);

// Runs `program` with `args` and waits for it, with no standard input.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The command that runs qdx; QDX_COMMAND in the environment overrides the built one
// (for instance "wine build-windows/qdx.exe"); likewise QDXTOOL_COMMAND for qdxtool.
std::string qdx_program();
std::string qdxtool_program();

// The programs under test are the Windows build: their commands name a .exe. Their
// console line ends are CR LF, which run_program makes LF; tests of what only POSIX
// has (links, modes, pipes, devices, file-size limits) skip themselves.
bool testing_windows_build();

// `expected`, a message that ends in the system's reason for a failed file (": No such
// file or directory\n", ": Is a directory\n"), as the programs under test say it: a
// Windows build words its reasons its own way, so there `actual`'s reason stands in.
std::string with_system_reason(const std::string& expected, const std::string& actual);

// How many cut lengths a sweep steps over at a time: every one natively, fewer where
// each run starts a Windows emulator.
std::size_t sweep_stride();
