// Memory taken from the system whole and given back whole, for the run's large blocks: a
// board's rows, written once each and read by both menus, and the run's buffer.
#pragma once

#include <cstddef>
#include <utility>

// The system backs a block of which at least this many bytes are written with huge pages
// (Linux's transparent huge pages, asked for by the block) where it has them: one page of
// 2 MiB then costs the system one fault and the zeroing of its bytes, where the 4 KiB
// pages it replaces cost some 2 us each beside theirs (a board of 65,534 forums: 432 of
// them for its 1.77 MB of rows, about 0.9 ms, and 256 for the run's buffer). A block
// written less would pay for the zeroing of more than it uses.
constexpr std::size_t huge_block_least = std::size_t{512} << 10;

struct LargeBlock {
    char* bytes = nullptr;  // `size` bytes, not set to anything; none for an empty block
    std::size_t size = 0;
    void* mapped = nullptr;       // what the system mapped, which `bytes` lies in; none when
    std::size_t mapped_size = 0;  // `bytes` came from the C++ heap instead
    LargeBlock() = default;
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;
    ~LargeBlock();
};

// A block of `size` bytes, of which about `used` will be written. When the system maps
// none, it comes from the C++ heap, so that running out of memory ends as it ends for any
// other allocation (the new handler).
LargeBlock take_block(std::size_t size, std::size_t used);

// Gives the block back now; it is then empty.
void give_back(LargeBlock& block);

inline LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), size(std::exchange(other.size, 0)),
      mapped(std::exchange(other.mapped, nullptr)),
      mapped_size(std::exchange(other.mapped_size, 0)) {}

inline LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        give_back(*this);
        bytes = std::exchange(other.bytes, nullptr);
        size = std::exchange(other.size, 0);
        mapped = std::exchange(other.mapped, nullptr);
        mapped_size = std::exchange(other.mapped_size, 0);
    }
    return *this;
}

inline LargeBlock::~LargeBlock() { give_back(*this); }
