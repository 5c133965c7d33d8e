// A gate that holds the module's worker inside a routine until the test opens it, so a test
// can make the worker busy at a moment of its choosing.
#pragma once

#include <condition_variable>
#include <mutex>

namespace zelto::testing {

class WorkerGate {
 public:
  // Posts the gate as urgent work; true once the worker is inside it (false when the post was
  // refused or the worker did not get there within a generous deadline).
  bool HoldTheWorker();
  // Lets the worker go on. The gate must outlive the worker's way out of it.
  void Open();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;

  static void Hold(void* gate);
};

}  // namespace zelto::testing
