#include "framework/services/memory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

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
  BlockHeader* Next;  // while the block waits in its pool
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
};
Pool pools[kClassCount];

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
  BlockHeader* header = nullptr;
  if (sizeClass != kUnpooled) {
    Pool& pool = pools[sizeClass];
    Lock(pool);
    header = pool.top;
    if (header != nullptr) {
      pool.top = header->Next;
      --pool.count;
    }
    Unlock(pool);
  }
  if (header == nullptr) {
    header = static_cast<BlockHeader*>(
        std::malloc(sizeClass != kUnpooled ? kClassBytes[sizeClass] : bytes));
    if (header == nullptr) return nullptr;
  }
  header->SizeClass = sizeClass;
  return header + 1;
}

void FreeHostBlock(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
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

}  // namespace zelto
