#include "framework/services/memory.h"

#include <atomic>
#include <cstddef>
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
  BlockHeader* Next;  // while the block waits in a free list
};

// A batch is a null-ended list of free blocks; its first block carries, in the caller's bytes,
// the link to the next batch of the shared pool and the batch's length.
struct BatchLink {
  BlockHeader* NextBatch;
  std::uint32_t Count;
};

constexpr std::uint32_t kUnpooled = 0xFFFFFFFFu;
constexpr std::size_t kClassBytes[] = {64, 128, 256, 512, 1024, 2048};
constexpr std::size_t kClassCount = std::size(kClassBytes);
static_assert(kClassBytes[0] >= sizeof(BlockHeader) + sizeof(BatchLink));
// Enough for a burst of a few thousand entries in flight; beyond it blocks go back to malloc.
constexpr std::uint32_t kMostPooledPerClass = 16384;
// Blocks move between a thread and the shared pool this many at a time, so the reporting
// threads and the worker meet on the pool's lock once per batch rather than once per block.
constexpr std::uint32_t kBatchBlocks = 32;

BatchLink* LinkOf(BlockHeader* head) { return reinterpret_cast<BatchLink*>(head + 1); }

// A stack of batches of one size class under a spin lock: a push or a pop is two pointer moves,
// far shorter than any sleep. Each class has its own cache line, so a thread taking one class
// does not disturb a thread giving back another.
struct alignas(64) Pool {
  std::atomic<bool> busy{false};
  BlockHeader* top = nullptr;
  std::uint32_t blocks = 0;
};
Pool pools[kClassCount];

void Lock(Pool& pool) {
  while (pool.busy.exchange(true, std::memory_order_acquire)) {
    while (pool.busy.load(std::memory_order_relaxed)) CpuRelax();
  }
}
void Unlock(Pool& pool) { pool.busy.store(false, std::memory_order_release); }

void GiveBatch(std::uint32_t sizeClass, BlockHeader* head, std::uint32_t count) {
  if (count == 0) return;
  LinkOf(head)->Count = count;
  Pool& pool = pools[sizeClass];
  Lock(pool);
  const bool kept = pool.blocks + count <= kMostPooledPerClass;
  if (kept) {
    LinkOf(head)->NextBatch = pool.top;
    pool.top = head;
    pool.blocks += count;
  }
  Unlock(pool);
  while (!kept && head != nullptr) {
    BlockHeader* next = head->Next;
    std::free(head);
    head = next;
  }
}

// Null when the pool is empty; otherwise the batch's first block, with count set.
BlockHeader* TakeBatch(std::uint32_t sizeClass, std::uint32_t& count) {
  Pool& pool = pools[sizeClass];
  Lock(pool);
  BlockHeader* head = pool.top;
  if (head != nullptr) {
    pool.top = LinkOf(head)->NextBatch;
    pool.blocks -= LinkOf(head)->Count;
  }
  Unlock(pool);
  count = head != nullptr ? LinkOf(head)->Count : 0;
  return head;
}

// Each thread keeps up to two batches per class: the list it takes from and gives to, and one
// full batch behind it, so a thread that alternates between taking and giving at a batch's edge
// does not move a batch on every call.
struct ClassCache {
  BlockHeader* head = nullptr;
  std::uint32_t count = 0;
  BlockHeader* full = nullptr;  // kBatchBlocks blocks, or null
};

struct ThreadCache {
  ClassCache classes[kClassCount];
  ThreadCache() = default;
  ThreadCache(const ThreadCache&) = delete;
  ThreadCache& operator=(const ThreadCache&) = delete;
  // A thread that ends gives its blocks to the threads that go on.
  ~ThreadCache() {
    for (std::uint32_t index = 0; index < kClassCount; ++index) {
      GiveBatch(index, classes[index].head, classes[index].count);
      GiveBatch(index, classes[index].full, classes[index].full != nullptr ? kBatchBlocks : 0);
    }
  }
};
thread_local ThreadCache threadCache;

BlockHeader* TakeBlock(std::uint32_t sizeClass) {
  ClassCache& cache = threadCache.classes[sizeClass];
  if (cache.count == 0) {
    if (cache.full != nullptr) {
      cache.head = cache.full;
      cache.count = kBatchBlocks;
      cache.full = nullptr;
    } else {
      cache.head = TakeBatch(sizeClass, cache.count);
      if (cache.head == nullptr) return nullptr;
    }
  }
  BlockHeader* header = cache.head;
  cache.head = header->Next;
  --cache.count;
  return header;
}

void GiveBlock(BlockHeader* header) {
  ClassCache& cache = threadCache.classes[header->SizeClass];
  if (cache.count == kBatchBlocks) {
    if (cache.full != nullptr) GiveBatch(header->SizeClass, cache.full, kBatchBlocks);
    cache.full = cache.head;
    cache.head = nullptr;
    cache.count = 0;
  }
  header->Next = cache.head;
  cache.head = header;
  ++cache.count;
}

std::uint32_t ClassFor(std::size_t bytes) {
  for (std::uint32_t index = 0; index < kClassCount; ++index) {
    if (bytes <= kClassBytes[index]) return index;
  }
  return kUnpooled;
}

}  // namespace

void* AllocateHostBlock(std::uint32_t size) {
  const std::size_t bytes = sizeof(BlockHeader) + (size == 0 ? 1 : size);
  const std::uint32_t sizeClass = kRecycle ? ClassFor(bytes) : kUnpooled;
  BlockHeader* header = sizeClass != kUnpooled ? TakeBlock(sizeClass) : nullptr;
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
    GiveBlock(header);
  } else {
    std::free(header);
  }
}

}  // namespace zelto
