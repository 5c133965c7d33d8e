// A goal of the run and what this run measured for it: one TARGET line at the end.
#pragma once

#include <string>

namespace zelto::bench {

struct Target {
  std::string Name;
  double Measured = 0;
  double Goal = 0;
  bool AtMost = false;  // the goal is an upper bound, met when reached
};

}  // namespace zelto::bench
