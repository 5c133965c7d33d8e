// The memory slots of IHostServices. Small blocks are recycled through a pool shared by all
// threads, because a logger's blocks are made on the reporting threads and given back on the
// worker: with plain malloc every such free takes the allocating thread's arena lock, and the
// two threads spend their time waking each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelto {

// A block of at least size bytes (a unique one also for 0), aligned for any type; null when
// no memory is left.
void* AllocateHostBlock(std::uint32_t size);
// Gives back a block from AllocateHostBlock; null is ignored.
void FreeHostBlock(void* block);

}  // namespace zelto
