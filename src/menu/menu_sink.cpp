#include "menu/menu_sink.hpp"

#include <algorithm>

void flush_sink(MenuSink& sink) {
    if (sink.file == nullptr || sink.used == 0) return;
    if (!sink.failed && !write_pending(*sink.file, std::string_view(sink.buffer.bytes, sink.used)))
        sink.failed = true;
    sink.used = 0;
}

void grow_sink(MenuSink& sink, std::size_t bytes) {
    // The new room is not zeroed: it is always written before it is read. With a file the
    // buffer is the run's, so it does not grow for room asked for in smaller pieces;
    // room never reached costs no memory.
    std::size_t capacity = std::max(sink.buffer.size * 2, sink.used + bytes);
    if (sink.file != nullptr) capacity = std::max(capacity, run_buffer_size);
    LargeBlock bigger = take_block(capacity, capacity);
    if (sink.used > 0) std::memcpy(bigger.bytes, sink.buffer.bytes, sink.used);
    sink.buffer = std::move(bigger);
}

bool finish_sink(MenuSink& sink) {
    flush_sink(sink);
    return !sink.failed;
}
