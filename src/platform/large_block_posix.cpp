#include "platform/large_block.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

// Whole huge pages for `size` bytes, aligned to one, so that the system can back them
// with huge pages; empty when nothing is mapped.
LargeBlock huge_block(std::size_t size) {
    const std::size_t room = (size + huge_page - 1) / huge_page * huge_page;
    const std::size_t mapped_size = room + huge_page;
    void* mapped = mmap(nullptr, mapped_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
    LargeBlock block;
    if (mapped == MAP_FAILED) return block;
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    block.mapped = mapped;
    block.mapped_size = mapped_size;
    block.size = size;
    block.bytes = static_cast<char*>(mapped) + (huge_page - at % huge_page) % huge_page;
#ifdef MADV_HUGEPAGE
    // Only asked: where huge pages are off, or none is free, the block has small ones.
    madvise(block.bytes, room, MADV_HUGEPAGE);
#endif
    return block;
}

}  // namespace

// A smaller block comes from the heap, as any allocation does, at no system call.
LargeBlock take_block(std::size_t size, std::size_t used) {
    LargeBlock block;
    if (size == 0) return block;
    if (used >= huge_block_least) block = huge_block(size);
    if (block.bytes != nullptr) return block;
    block.bytes = new char[size];
    block.size = size;
    return block;
}

void give_back(LargeBlock& block) {
    if (block.mapped != nullptr) munmap(block.mapped, block.mapped_size);
    else delete[] block.bytes;
    block.bytes = nullptr;
    block.size = 0;
    block.mapped = nullptr;
    block.mapped_size = 0;
}
