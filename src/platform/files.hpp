// The few file operations whose form differs between hosts. Each read returns the error
// of its failing call, taken there, as the host's steps do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_types.hpp"

// Has the file functions read every name in the OEM code page (CP437 on a DOS-era machine,
// 850 in western Europe: the code page a console starts in), as the DOS host and the
// console's own programs read them, so that a path that DOS's EDIT wrote in QDX.CFG names
// the file it names there; a Windows program reads them in the ANSI code page
// (Windows-1252) otherwise. Nothing to do elsewhere, where a name is its bytes. Called
// first, before any file is opened.
void read_names_in_oem_code_page();

// The command line's arguments, argv[0] first, as the file functions read names: on
// Windows argv's ANSI bytes in the OEM code page, after read_names_in_oem_code_page (a
// character it lacks is a '?', which names no file); elsewhere argv's own bytes.
std::vector<std::string> path_arguments(int argc, char* argv[]);

// An input file opened for reading only, without keeping other programs from
// reading or writing it at the same time (the door may be writing its files). It is
// closed when the record goes.
struct InputFile {
    HostHandle handle;       // the host's file handle; none when not open
    std::int64_t size = -1;  // its size as the open found it; -1 when the host did not say
};

// Opens `path` for reading, shared. A folder is refused (folder) as opening it would fail.
HostError open_input(const std::string& path, InputFile& file);

// Reads up to `count` bytes into `buffer`, setting `got`; stops early only at the end
// of the file.
HostError read_input(InputFile& file, char* buffer, std::size_t count, std::size_t& got);

// Appends up to `count` bytes to `out`, as above.
HostError read_input(InputFile& file, std::size_t count, std::string& out);

// Opens `path` for reading, shared, only when it is a regular file: missing, folder,
// not_regular (a device, a pipe or a console, which has no system's words), refused or
// failed otherwise. A pipe with no writer is not waited for.
HostError open_regular(const std::string& path, InputFile& file);

// The size of an open input in bytes; false when the system cannot say.
bool input_size(const InputFile& file, std::uint64_t& size);

// Reads the whole regular file at `path` into `out`, as long as it holds at most
// `limit` bytes: a device, a pipe or a huge file (too_big) is refused unread, and `out`
// is left empty on any failure.
HostError read_regular_file(const std::string& path, std::size_t limit, std::string& out);

// Looks at a pipe at `path` without waiting and without taking its bytes, and keeps it
// open in `held`, so that what its writer wrote stays in it while another reader reads it:
// refused (not_regular, "a pipe whose writer writes nothing; not waited for") when its
// writer has written nothing for a second. Anything but a pipe is left to its reader.
HostError hold_pipe(const std::string& path, InputFile& held);

// True when `a` and `b` both name an existing file and it is the same one, however each
// is spelled (links followed; on POSIX the same device and inode, on Windows the same
// volume serial number and file index).
bool same_file(const std::string& a, const std::string& b);

// The system's own words for why the last failed call failed, where no error value
// comes back: a standard stream that could not be flushed.
std::string system_reason();

// Makes a folder; none when it was made or is there already.
HostError make_folder(const std::string& path);

// Where the folder part of `path` ends: after its last separator ("/", and on Windows
// "\\" too), or 0 for a name alone.
std::size_t name_start(const std::string& path);

// "the folder b/NEW does not exist" when the folder `path` names its file in is not
// there, said in place of the system's "No such file or directory"; or nothing.
std::string missing_folder_text(const std::string& path);
