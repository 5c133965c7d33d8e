// Tests that open thousands of connections raise this process's limit of open files first, as
// far as its hard limit allows (the soft limit is often 1024).
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <limits>

namespace zelto::testing {

// The soft limit after raising it to the hard one.
inline std::size_t RaiseOpenFileLimit() {
  rlimit files = {};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(files.rlim_cur);
}

}  // namespace zelto::testing
