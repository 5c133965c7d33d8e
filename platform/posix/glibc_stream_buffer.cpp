#include "platform/posix/glibc_stream_buffer.h"

#include <atomic>

#include "platform/posix/platform_control.h"

namespace zelto::platform {
namespace {

std::atomic<bool> fastReadAllowed{true};

}  // namespace

bool GlibcFastReadOn() {
  return ZELOG_GLIBC_FAST_READ != 0 && fastReadAllowed.load(std::memory_order_relaxed);
}

}  // namespace zelto::platform

void PlatformSetGlibcFastRead(int enabled) {
  zelto::platform::fastReadAllowed.store(enabled != 0, std::memory_order_relaxed);
}
