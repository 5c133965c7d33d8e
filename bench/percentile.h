// A percentile of a run's samples: the sample at that fraction of the sorted order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zelto::bench {

// Reorders values (partly sorting them is all it needs), so that runs of millions of samples
// ask for their percentiles without a copy or a full sort; values must not be empty.
inline double Percentile(std::vector<double>& values, double fraction) {
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return values[index];
}

}  // namespace zelto::bench
