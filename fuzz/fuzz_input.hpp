// Splits one fuzzer input into the files of a board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The input is: two bytes giving the length of the first part (little-endian), that
// part, then the rest as the second part. Two bytes of FF FF say that four more bytes
// give the length instead, so that a part may be as large as any of the board's files
// (VPDAT.CNF reaches about 286 KB, FORUM.DAT about 14 MB). A short input gives empty parts.
struct TwoParts {
    std::string_view first;
    std::string_view second;
};

// The two bytes that ask for a length of four bytes.
constexpr std::size_t long_length_mark = 0xFFFF;

inline TwoParts split_input(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (size < 2) return {};
    std::size_t length = std::size_t{data[0]} | std::size_t{data[1]} << 8;
    bytes.remove_prefix(2);
    if (length == long_length_mark) {
        if (bytes.size() < 4) return {};
        length = std::size_t{data[2]} | std::size_t{data[3]} << 8 | std::size_t{data[4]} << 16 |
                 std::size_t{data[5]} << 24;
        bytes.remove_prefix(4);
    }
    length = length < bytes.size() ? length : bytes.size();
    return {bytes.substr(0, length), bytes.substr(length)};
}

inline TwoParts split_input(std::string_view bytes) {
    return split_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The input that split_input takes apart into `first` and `second`.
inline std::string join_parts(std::string_view first, std::string_view second) {
    std::string bytes;
    const auto put = [&bytes](std::size_t value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> 8 * i & 0xFF));
    };
    if (first.size() < long_length_mark) {
        put(first.size(), 2);
    } else {
        put(long_length_mark, 2);
        put(first.size(), 4);
    }
    bytes.append(first);
    bytes.append(second);
    return bytes;
}
