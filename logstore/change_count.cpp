#include "logstore/change_count.h"

#include <atomic>

namespace zelog {

namespace {

std::atomic<std::uint32_t> ChangeCount{0};

}  // namespace

std::uint32_t LogChangeCount() { return ChangeCount.load(std::memory_order_acquire); }

void NoteLogChange() { ChangeCount.fetch_add(1, std::memory_order_release); }

}  // namespace zelog
