// Time spans as the tables print them.
#pragma once

#include <chrono>

namespace zelto::bench {

inline double Milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace zelto::bench
