// Where menu text goes: gathered in a buffer that is handed on to the new menu file each
// time it fills, so a large menu never sits in memory whole; with no file, it all stays.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/files.hpp"

struct MenuSink {
    std::unique_ptr<char[]> buffer;  // bytes [0, used) are text not yet handed on; the rest is room
    std::size_t capacity = 0;        // bytes the buffer holds
    std::size_t used = 0;
    PendingFile* file = nullptr;     // the new menu file, or none
    bool failed = false;             // a write to the file failed; nothing more is written
};

// Bytes gathered before they are written: few enough to stay in cache, and enough that
// what the file system costs a write falls on few of them.
constexpr std::size_t sink_flush_size = 256 * 1024;

// Hands the gathered bytes to the file, if there is one.
void flush_sink(MenuSink& sink);

// Makes the buffer hold at least `bytes` more than it uses.
void grow_sink(MenuSink& sink, std::size_t bytes);

// Hands what is left to the file; false when any write failed.
bool finish_sink(MenuSink& sink);

// Makes room for `bytes` more. Room is made once for a run of small copies, which then
// go straight in. With a file, the gathered bytes are handed on rather than moved to a
// bigger buffer.
inline void make_room(MenuSink& sink, std::size_t bytes) {
    if (sink.file != nullptr && (sink.used >= sink_flush_size || sink.capacity - sink.used < bytes))
        flush_sink(sink);
    if (sink.capacity - sink.used < bytes) grow_sink(sink, bytes);
}

// Copies up to 32 bytes with a pair of overlapping fixed-size copies, which the
// compiler makes a few moves instead of a call: most pieces of a menu are that short.
inline void copy_short(char* to, const char* from, std::size_t size) {
    if (size >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    }
}

// Puts `bytes` in room already made.
inline void put(MenuSink& sink, std::string_view bytes) {
    char* to = sink.buffer.get() + sink.used;
    if (bytes.size() <= 32) copy_short(to, bytes.data(), bytes.size());
    else std::memcpy(to, bytes.data(), bytes.size());
    sink.used += bytes.size();
}

// Spare bytes put_padded reads and writes past a piece at the most.
constexpr std::size_t padded_copy_size = 64;

// Puts `bytes` at `to`, in room with `block` bytes to spare, and returns their end. A
// piece of up to `block` bytes is copied as a whole block, a few moves instead of a
// call, so the caller keeps `block` bytes readable from its start; what lands past its
// end is overwritten next.
template <std::size_t block>
inline char* put_padded(char* to, std::string_view bytes) {
    static_assert(block <= padded_copy_size);
    if (bytes.size() <= block) std::memcpy(to, bytes.data(), block);
    else std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
}

// Puts `count` blanks in room already made.
inline void put_blanks(MenuSink& sink, std::size_t count) {
    std::memset(sink.buffer.get() + sink.used, ' ', count);
    sink.used += count;
}
