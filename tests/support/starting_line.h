// Lets a number of threads start their work at the same moment, to make races likely.
// (A mutex and a condition variable: this standard library's std::latch can lose a wake-up.)
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zelto::testing {

class StartingLine {
 public:
  explicit StartingLine(std::size_t threads) : waiting_(threads) {}

  // Blocks until every thread has arrived.
  void ArriveAndWait() {
    std::unique_lock lock(mutex_);
    if (--waiting_ == 0) {
      all_here_.notify_all();
      return;
    }
    all_here_.wait(lock, [&] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_here_;
  std::size_t waiting_;
};

}  // namespace zelto::testing
