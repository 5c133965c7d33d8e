// Waiting in tests for something another thread brings about.
#pragma once

#include <chrono>
#include <functional>

namespace zelto::testing {

// Long enough for the slowest sanitizer build on a loaded machine; a test that waits this long
// has failed.
inline constexpr auto kGenerousWait = std::chrono::seconds(30);

// Polls predicate, yielding between looks, until it holds or kGenerousWait has passed.
bool WaitUntil(const std::function<bool()>& predicate);

}  // namespace zelto::testing
