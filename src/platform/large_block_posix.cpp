#include "platform/large_block.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

// Whole huge pages for `size` bytes, aligned to one, so that the system can back them
// with huge pages; empty when nothing is mapped. The mapping is a huge page larger, to
// find the alignment in; the slack before and after the block is given back at once, so
// that the block holds only its own whole huge pages of the address space, never the
// alignment's page too. (Cut to small pages at its end, the block's last huge page would
// be backed by small ones, which costs the largest board some 5% of its time.)
LargeBlock huge_block(std::size_t size) {
    const std::size_t room = (size + huge_page - 1) / huge_page * huge_page;
    const std::size_t mapped_size = room + huge_page;
    void* mapped = mmap(nullptr, mapped_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
    LargeBlock block;
    if (mapped == MAP_FAILED) return block;
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::size_t before = (huge_page - at % huge_page) % huge_page;
    const std::size_t held = room;
    char* start = static_cast<char*>(mapped);
    if (before != 0) munmap(start, before);
    munmap(start + before + held, mapped_size - before - held);
    block.mapped = start + before;
    block.mapped_size = held;
    block.size = size;
    block.bytes = start + before;
#ifdef MADV_HUGEPAGE
    // Only asked: where huge pages are off, or none is free, the block has small ones.
    madvise(block.bytes, held, MADV_HUGEPAGE);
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
