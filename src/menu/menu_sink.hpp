// Where menu text goes: gathered in a buffer that is handed on to the new menu file each
// time it fills, so a large menu never sits in memory whole; with no file, it all stays.
// A run has one such buffer: the door's files are read through it, then both menus are
// written through it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/large_block.hpp"
#include "replace/pending_file.hpp"

struct MenuSink {
    LargeBlock buffer;  // bytes [0, used) are text not yet handed on; the rest is room
    std::size_t used = 0;
    PendingFile* file = nullptr;  // the new menu file, or none
    bool failed = false;          // a write to the file failed; nothing more is written
};

// The run's one buffer, sized once and never grown: the door's files are read through
// it, then each menu is written through it, handed on to the file whenever the next
// piece (at most a page's entries: 54 of a 426-byte name and pieces of under 70 bytes
// each side) does not fit, so in writes of about 1 MiB: what the file system costs a
// write besides its bytes then falls on few of them.
constexpr std::size_t run_buffer_size = 1 << 20;

// A sink on the run's buffer (run_buffer_size bytes); each menu sets its file.
inline MenuSink run_sink(LargeBlock buffer) {
    return MenuSink{std::move(buffer), 0, nullptr, false};
}

// Hands the gathered bytes to the file, if there is one.
void flush_sink(MenuSink& sink);

// Makes the buffer hold at least `bytes` more than it uses.
void grow_sink(MenuSink& sink, std::size_t bytes);

// Hands what is left to the file; false when any write failed.
bool finish_sink(MenuSink& sink);

// Makes room for `bytes` more. With a file, the gathered bytes are handed on rather than
// moved to a bigger buffer.
inline void make_room(MenuSink& sink, std::size_t bytes) {
    if (sink.file != nullptr && sink.buffer.size - sink.used < bytes) flush_sink(sink);
    if (sink.buffer.size - sink.used < bytes) grow_sink(sink, bytes);
}

// Puts `bytes` at the end of the gathered text.
inline void put(MenuSink& sink, std::string_view bytes) {
    make_room(sink, bytes.size());
    std::memcpy(sink.buffer.bytes + sink.used, bytes.data(), bytes.size());
    sink.used += bytes.size();
}

// Room made in a sink for a run of small puts, written through a pointer of its own: a
// store through a char pointer may change any object, the sink included, which would
// otherwise be read again after every store. Every put stays inside the room, which
// debug builds check: `size <= end - to`.
struct SinkRoom {
    char* to = nullptr;
    char* end = nullptr;
};

// Room for `bytes` at the end of the gathered text; the sink is not to be used until
// the room is handed back.
inline SinkRoom take_room(MenuSink& sink, std::size_t bytes) {
    make_room(sink, bytes);
    char* const to = sink.buffer.bytes + sink.used;
    return SinkRoom{to, to + bytes};
}

// Adds what was put in `room` to the gathered text.
inline void hand_back(MenuSink& sink, const SinkRoom& room) {
    sink.used = static_cast<std::size_t>(room.to - sink.buffer.bytes);
}

// Where the next `size` bytes go, after checking that they fit.
inline char* claim(SinkRoom& room, std::size_t size) {
    assert(size <= static_cast<std::size_t>(room.end - room.to));
    char* const at = room.to;
    room.to += size;
    return at;
}

// std::copy calls the library's copy. GCC expands a memcpy whose size it can bound (a
// name's, under 256 bytes) into a string move that is slower for pieces this short.
inline void put(SinkRoom& room, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), claim(room, bytes.size()));
}

inline void put_blanks(SinkRoom& room, std::size_t count) {
    std::memset(claim(room, count), ' ', count);
}
