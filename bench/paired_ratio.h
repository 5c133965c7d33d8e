// Two contenders' rates taken in turns, round after round: each round's ratio, so that a busy
// moment of a shared machine falls on both sides of one ratio rather than on one side of all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bench/median.h"

namespace zelto::bench {

struct Ratio {
  double Median = 0, Low = 0, High = 0;  // over the rounds
};

// ours[round] / theirs[round]; both hold the same rounds, at least one.
inline Ratio PairedRatio(const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> ratios;
  for (std::size_t round = 0; round < ours.size(); ++round)
    ratios.push_back(ours[round] / theirs[round]);
  return {Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
          *std::max_element(ratios.begin(), ratios.end())};
}

}  // namespace zelto::bench
