#include "framework/services/memory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#include <thread>
#endif

#include "framework/services/spin_wait.h"

namespace zelto {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;  // every block straight from malloc, so misuse is caught
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

// Each block starts with a header that names its size class; the caller's bytes follow.
struct alignas(std::max_align_t) BlockHeader {
  std::uint32_t SizeClass;
  std::uint32_t Charged;  // bytes counted against the budget for this block, 0 for none
  BlockHeader* Next;      // while the block waits in its pool
};

constexpr std::uint32_t kUnpooled = 0xFFFFFFFFu;
constexpr std::size_t kClassBytes[] = {64, 128, 256, 512, 1024, 2048};
constexpr std::size_t kClassCount = std::size(kClassBytes);
// Enough for a burst of a few thousand entries in flight; beyond it blocks go back to malloc.
constexpr std::uint32_t kMostPooledPerClass = 16384;

// A stack of free blocks of one size class under a spin lock: a push or a pop is two pointer
// moves, far shorter than any sleep.
struct Pool {
  std::atomic<bool> busy{false};
  BlockHeader* top = nullptr;
  std::uint32_t count = 0;
  // The fewest blocks the pool held since the last trim: that many were not needed.
  std::uint32_t least = 0;
};
Pool pools[kClassCount];

std::atomic<std::size_t> budget{0};   // 0: no limit
std::atomic<std::size_t> charged{0};  // bytes of the blocks handed out under the budget

// Counts bytes against the budget; false (nothing counted) when they do not fit.
bool Charge(std::size_t bytes, std::uint32_t* counted) {
  *counted = 0;
  const std::size_t limit = budget.load(std::memory_order_relaxed);
  if (limit == 0) return true;
  if (bytes > limit) return false;
  if (charged.fetch_add(bytes, std::memory_order_relaxed) + bytes > limit) {
    charged.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  *counted = static_cast<std::uint32_t>(bytes);
  return true;
}

void Discharge(std::uint32_t counted) {
  if (counted != 0) charged.fetch_sub(counted, std::memory_order_relaxed);
}

void Lock(Pool& pool) {
  while (pool.busy.exchange(true, std::memory_order_acquire)) {
    while (pool.busy.load(std::memory_order_relaxed)) CpuRelax();
  }
}
void Unlock(Pool& pool) { pool.busy.store(false, std::memory_order_release); }

std::uint32_t ClassFor(std::size_t bytes) {
  for (std::uint32_t index = 0; index < kClassCount; ++index) {
    if (bytes <= kClassBytes[index]) return index;
  }
  return kUnpooled;
}

}  // namespace

void* AllocateHostBlock(std::uint32_t size) {
#if SIZE_MAX <= UINT32_MAX
  // On a 32-bit build the header would wrap a size near 4 GiB round to a small block.
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
#endif
  const std::size_t bytes = sizeof(BlockHeader) + (size == 0 ? 1 : size);
  const std::uint32_t sizeClass = kRecycle ? ClassFor(bytes) : kUnpooled;
  const std::size_t blockBytes = sizeClass != kUnpooled ? kClassBytes[sizeClass] : bytes;
  std::uint32_t counted = 0;
  if (!Charge(blockBytes, &counted)) return nullptr;
  BlockHeader* header = nullptr;
  if (sizeClass != kUnpooled) {
    Pool& pool = pools[sizeClass];
    Lock(pool);
    header = pool.top;
    if (header != nullptr) {
      pool.top = header->Next;
      if (--pool.count < pool.least) pool.least = pool.count;
    }
    Unlock(pool);
  }
  if (header == nullptr) {
    header = static_cast<BlockHeader*>(std::malloc(blockBytes));
    if (header == nullptr) {
      Discharge(counted);
      return nullptr;
    }
  }
  header->SizeClass = sizeClass;
  header->Charged = counted;
  return header + 1;
}

void FreeHostBlock(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  Discharge(header->Charged);
  if (header->SizeClass != kUnpooled) {
    Pool& pool = pools[header->SizeClass];
    Lock(pool);
    if (pool.count < kMostPooledPerClass) {
      header->Next = pool.top;
      pool.top = header;
      ++pool.count;
      header = nullptr;
    }
    Unlock(pool);
  }
  std::free(header);
}

void SetHostMemoryBudget(std::size_t bytes) { budget.store(bytes, std::memory_order_relaxed); }

std::size_t HostMemoryInUse() { return charged.load(std::memory_order_relaxed); }

std::size_t TrimHostBlockPools() {
  std::size_t released = 0;
  for (std::uint32_t index = 0; index < kClassCount; ++index) {
    Pool& pool = pools[index];
    BlockHeader* unneeded = nullptr;
    Lock(pool);
    for (std::uint32_t n = pool.least; n > 0 && pool.top != nullptr; --n) {
      BlockHeader* header = pool.top;
      pool.top = header->Next;
      --pool.count;
      header->Next = unneeded;
      unneeded = header;
    }
    pool.least = pool.count;
    Unlock(pool);
    while (unneeded != nullptr) {
      BlockHeader* next = unneeded->Next;
      std::free(unneeded);
      unneeded = next;
      released += kClassBytes[index];
    }
  }
  return released;
}

bool BlocksArePooled() { return kRecycle; }

void ReturnFreeMemoryToSystem() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void LimitHeapArenas() {
#if defined(__GLIBC__)
  // With a thread per connection, 8 clients POSTing 5,000,000 entries left zelto-host at
  // 257 MB peak: the web server's threads had taken one heap each, a few MB apiece, and kept
  // it; two heaps held it to 89 MB. Its threads are few now (processors + 8 at most), and
  // two heaps shared by a dozen event threads made them wait on each other's malloc: 10,000
  // followers were answered within 329 ms (p99) with two heaps and 54 ms with one per
  // thread, and the same POSTs peak at 68 MB (zelto-bench followers and ingestion).
  mallopt(M_ARENA_MAX, static_cast<int>(std::thread::hardware_concurrency() + 8));
#endif
}

void KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
  // A page of 1,000 entries is some 160 KB, buffered on a handler thread and freed on the
  // event thread that sent it. With glibc's own thresholds each buffer past the mmap threshold
  // or each heap top past the trim threshold went back to the system and the next page
  // faulted it in again: paged reads ran at 0.80 of the thread-per-connection server's rate,
  // and at 0.94-1.04 with these (zelto-bench bridge). Memory kept this way is handed back
  // when a burst ends (malloc_trim).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

}  // namespace zelto
