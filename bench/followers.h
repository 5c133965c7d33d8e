// Ten thousand followers of the current log on one zelto-host, from ten client addresses,
// each a kept-alive connection that waits at the end: how soon a posted entry reaches each of
// them, the host's threads and memory meanwhile, and how soon a new client gets its first page.
#pragma once

#include <vector>

#include "bench/target.h"

namespace zelto::bench {

// Prints a table and gives the targets; without room for 10,000 connections (the limit of
// open files) it says so and gives none. Exits with a message when a follower misses an entry.
std::vector<Target> MeasureFollowers(bool quick);

}  // namespace zelto::bench
