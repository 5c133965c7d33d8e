// zelto-host's web server against an earlier build of zelto-host (its CivetWeb one, a thread
// per connection), named by ZELTO_BENCH_BASELINE_HOST: POST ingestion from 1 and 8 clients and
// the paged read, the two hosts in turns, each run a fresh host, ratios by round.
#pragma once

#include <vector>

#include "bench/target.h"

namespace zelto::bench {

// Prints a table and gives a target per ratio; without a baseline it says so and gives none.
std::vector<Target> MeasureBridge(bool quick);

}  // namespace zelto::bench
