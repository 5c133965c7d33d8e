// The memory slots of IHostServices. Small blocks are recycled through a pool shared by all
// threads, because a logger's blocks are made on the reporting threads and given back on the
// worker: with plain malloc every such free takes the allocating thread's arena lock, and the
// two threads spend their time waking each other.
//
// The memory still comes from malloc, as the host is meant to give it: the pool only keeps
// blocks that malloc gave, and sanitizer builds skip it. The shared pool has no figure of its
// own: it was measured only together with the spinning locks and events that came with it.
// Per-thread caches in front of it gave a fifth more (one producer 455,000-531,000 to
// 581,000-670,000 entries/s) but corrupted the heap when threads ended under Wine, and were
// taken out again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelto {

// A block of at least size bytes (a unique one also for 0), aligned for any type; null when
// no memory is left.
void* AllocateHostBlock(std::uint32_t size);
// Gives back a block from AllocateHostBlock; null is ignored.
void FreeHostBlock(void* block);

// The most bytes of blocks handed out at once from now on, 0 for no limit (the start). Past it
// AllocateHostBlock answers null, as it does when the system has no memory left, so a burst
// that outruns the log file is refused by the module (LOG_E_NO_MEMORY) instead of growing the
// process without end. Blocks handed out before the call are not counted.
void SetHostMemoryBudget(std::size_t bytes);
// The bytes counted against the budget now.
std::size_t HostMemoryInUse();

// Frees the pooled blocks that were not needed since the last call (the fewest the pool held
// in between), so a pool that grew for a burst shrinks again within two calls once the burst
// is over, while one that is in steady use keeps what it uses. Returns the bytes freed.
std::size_t TrimHostBlockPools();
// False in sanitizer builds, where every block comes straight from malloc so misuse is caught.
bool BlocksArePooled();
// Hands the free memory of the C runtime's heaps back to the system, where it can (glibc).
void ReturnFreeMemoryToSystem();
// Keeps the C runtime to one heap per thread that zelto-host may run (glibc: processors + 8),
// however many short-lived threads take a buffer for a moment: each of them would otherwise
// get a heap of its own and keep what it freed there.
void LimitHeapArenas();
// Keeps blocks up to 1 MiB, and up to 4 MiB freed at a heap's top, for the next request
// rather than handing them back to the system at once (glibc).
void KeepFreedHeapForReuse();

}  // namespace zelto
