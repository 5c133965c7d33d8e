// A stop under load: zelto-host gets SIGTERM while 1,000 followers wait and 8 clients POST
// over kept-alive connections. How long the stop takes, and that every entry answered as
// written is in the log files and no entry answered otherwise is.
#pragma once

#include <vector>

#include "bench/target.h"

namespace zelto::bench {

// Prints the figures and gives the targets; exits with a message when a follower is not
// answered 200, or when an entry that was refused or got no answer was written all the same.
std::vector<Target> MeasureStop();

}  // namespace zelto::bench
