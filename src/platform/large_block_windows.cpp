#include "platform/large_block.hpp"

// Windows gives large pages only to a program its user may lock memory for; the block
// comes from the C++ heap.
LargeBlock take_block(std::size_t size, std::size_t /*used*/) {
    LargeBlock block;
    if (size == 0) return block;
    block.bytes = new char[size];
    block.size = size;
    return block;
}

void give_back(LargeBlock& block) {
    delete[] block.bytes;
    block.bytes = nullptr;
    block.size = 0;
}
