// The share of the web server that a request holds while it works, and gives back while it
// sleeps. The web bridge lets each client address have a few requests in progress at once
// (web_bridge/address_slots.h). A reader that waits for new entries sleeps through
// IHostServices::Sleep between its looks at the file; meanwhile it does no work, so its slot
// goes back, and many readers of one address can wait at once without holding up that
// address's other requests.
#pragma once

namespace zelto {

// What the calling thread's request holds. TakeAgain blocks until the slot is its own again.
class RequestSlot {
 public:
  virtual void GiveBack() = 0;
  virtual void TakeAgain() = 0;

 protected:
  ~RequestSlot() = default;
};

// The slot of the calling thread's request, or null when it has none (a thread of the module).
void SetThreadRequestSlot(RequestSlot* slot);
RequestSlot* ThreadRequestSlot();

// Calls sleep() with the calling thread's slot given back meanwhile, when it holds one.
template <typename Sleep>
void SleepOutsideRequestSlot(Sleep sleep) {
  RequestSlot* slot = ThreadRequestSlot();
  if (slot == nullptr) {
    sleep();
    return;
  }
  slot->GiveBack();
  sleep();
  slot->TakeAgain();
}

}  // namespace zelto
