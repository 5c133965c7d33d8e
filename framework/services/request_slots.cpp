#include "framework/services/request_slots.h"

#include <semaphore>

namespace zelto {
namespace {

std::counting_semaphore<kRequestSlots>& Slots() {
  static std::counting_semaphore<kRequestSlots> slots(kRequestSlots);
  return slots;
}

thread_local bool holds_slot = false;

}  // namespace

RequestSlot::RequestSlot() { TakeRequestSlotAgain(); }

RequestSlot::~RequestSlot() { GiveBackRequestSlot(); }

bool ThreadHoldsRequestSlot() { return holds_slot; }

void GiveBackRequestSlot() {
  holds_slot = false;
  Slots().release();
}

void TakeRequestSlotAgain() {
  Slots().acquire();
  holds_slot = true;
}

}  // namespace zelto
