// The paged read over HTTP from a real zelto-host: a 1,000,000-entry log file read in pages of
// 1,000 entries oldest first and newest first, in XML and in JSON; the first page of it; and
// how soon a reader that waits at the end gets an entry reported after it began to wait.
#pragma once

#include <string>
#include <vector>

namespace zelto::bench {

struct PagedReadTarget {
  std::string Name;
  double Measured = 0;
  double Goal = 0;
  bool AtMost = false;  // the goal is an upper bound
};

// Prints a table of the figures and gives a target for each goal; exits with a message when
// the host does not start or a read misses entries.
std::vector<PagedReadTarget> MeasurePagedReads(bool quick);

}  // namespace zelto::bench
