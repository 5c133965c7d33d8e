/*
 * Keeps one request slot pointer per thread, null until that thread sets its own.
 */
#include "framework/services/request_slots.h"

namespace zelto {
namespace {

thread_local RequestSlot* thread_slot = nullptr;

}  // namespace

void SetThreadRequestSlot(RequestSlot* slot) { thread_slot = slot; }

RequestSlot* ThreadRequestSlot() { return thread_slot; }

}  // namespace zelto
