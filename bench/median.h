// The median of a run's figures, the middle of an odd count and the mean of the two middle
// ones of an even count.
#pragma once

#include <algorithm>
#include <vector>

namespace zelto::bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace zelto::bench
