// Splits one fuzzer input into the files of a board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The input is: two bytes giving the length of the first part (little-endian), that
// part, then the rest as the second part. A short input gives empty parts.
struct TwoParts {
    std::string_view first;
    std::string_view second;
};

inline TwoParts split_input(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (size < 2) return {};
    std::size_t length = std::size_t{data[0]} | std::size_t{data[1]} << 8;
    bytes.remove_prefix(2);
    length = length < bytes.size() ? length : bytes.size();
    return {bytes.substr(0, length), bytes.substr(length)};
}
