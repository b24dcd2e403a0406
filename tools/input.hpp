// How qdxtool reads the files it is given: whole, regular files only, bounded, and with
// the file it is working on named if memory runs out.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "menu/layout.hpp"
#include "platform/files.hpp"

// The largest menu, header or piece of art read: such files are a few kilobytes, and a
// board of the most forums the door holds makes menus of under 10 MiB.
constexpr std::size_t input_limit = std::size_t{16} << 20;

// The words for why a read failed: the system's own, or "not a regular file" or
// "larger than 16 MiB".
std::string read_failure(const HostError& error);

// Reads `path` whole into `out`, noting it as the file `command` works on; when that
// fails, says "qdxtool COMMAND: cannot read PATH: REASON" on `err` and returns false.
bool read_input(std::string_view command, const std::string& path, std::string& out,
                std::ostream& err);

// Whether the configuration at `path` may be read as a board's without waiting for ever: a
// pipe with no writer reads as empty and one whose writer has written reads as written, but
// one whose writer writes nothing for a second is not waited for longer. Then it says
// "qdxtool COMMAND: cannot read PATH: a pipe whose writer writes nothing; not waited for"
// on `err` and returns false. Anything else is left to the board's reader.
// A pipe is held open in `held` while the board is read, so that what its writer wrote
// stays in it.
bool configuration_may_be_read(std::string_view command, const std::string& path, InputFile& held,
                               std::ostream& err);

// Whether `path` names a configuration rather than a menu file: its name ends in ".CFG",
// in any case ("QDX.CFG", "board/qdx.cfg").
bool names_configuration(std::string_view path);

// Reads a menu file whole into `out`, as read_input does; or, for a configuration
// (names_configuration), makes in memory the `variant` menu that qdx would write now
// from it and the files it names, writing nothing. A failure is said on `err` as
// "qdxtool COMMAND: cannot read PATH: REASON" and returns false; a header that may not
// be read is left out, as qdx leaves it out, and said on `err`.
bool read_menu_input(std::string_view command, const std::string& path, Variant variant,
                     std::string& out, std::ostream& err);

// Whether something stands at `path` that, links followed, is neither a regular file nor a
// folder: a pipe or a device, which a command writing files there must not write in place.
bool names_pipe_or_device(const std::string& path);

// Notes the file that `command` works on, so that running out of memory names it.
void note_working_on(std::string_view command, std::string_view path);

// From now on, memory running out ends qdxtool with status 1 and
// "qdxtool COMMAND: PATH: out of memory" on standard error; new files not yet put in
// place are removed.
void report_out_of_memory();
