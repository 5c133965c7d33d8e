// How many web requests run at once. The web server has threads enough for many readers that
// wait for new entries (each holds a thread while it waits), but only this many requests do
// work at the same time: more listings at once would only share the module's one worker
// thread more thinly, each taking longer while the file grows under them, until none ends. A
// request that sleeps through IHostServices::Sleep gives its slot back while it sleeps, so
// waiting readers take none.
#pragma once

namespace zelto {

inline constexpr int kRequestSlots = 16;

// A slot for the calling thread for as long as this lives; blocks until one is free.
class RequestSlot {
 public:
  RequestSlot();
  ~RequestSlot();
  RequestSlot(const RequestSlot&) = delete;
  RequestSlot& operator=(const RequestSlot&) = delete;
};

bool ThreadHoldsRequestSlot();
void GiveBackRequestSlot();
void TakeRequestSlotAgain();

// Calls sleep() with the calling thread's slot given back meanwhile, when it holds one.
template <typename Sleep>
void SleepOutsideRequestSlot(Sleep sleep) {
  if (!ThreadHoldsRequestSlot()) {
    sleep();
    return;
  }
  GiveBackRequestSlot();
  sleep();
  TakeRequestSlotAgain();
}

}  // namespace zelto
