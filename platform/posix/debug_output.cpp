// Debug output: kept for tests and tools to read, and copied to stderr when asked for.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/posix/platform_control.h"
#include "platform/posix/posix_api.h"

namespace {

struct DebugSink {
  std::mutex lock;
  std::string text;
};

// Never destroyed: a module may write at process detach, after static destructors ran.
DebugSink& Sink() {
  static auto* sink = new DebugSink();
  return *sink;
}

// -1: not decided yet; the environment decides on first use unless set before.
std::atomic<int> toStderr{-1};
std::atomic<void (*)(const char*)> handler{nullptr};

bool CopyToStderr() {
  int enabled = toStderr.load(std::memory_order_acquire);
  if (enabled < 0) {
    const char* value = std::getenv("ZELTO_DEBUG_STDERR");
    int fromEnvironment = value != nullptr && std::strcmp(value, "1") == 0 ? 1 : 0;
    int expected = -1;
    enabled =
        toStderr.compare_exchange_strong(expected, fromEnvironment) ? fromEnvironment : expected;
  }
  return enabled == 1;
}

}  // namespace

void OutputDebugStringA(const char* text) {
  if (text == nullptr) return;
  {
    std::lock_guard guard(Sink().lock);
    Sink().text += text;
  }
  if (void (*const taker)(const char*) = handler.load(std::memory_order_acquire)) {
    taker(text);
  } else if (CopyToStderr()) {
    std::fputs(text, stderr);
  }
}

std::size_t PlatformTakeDebugOutput(char* buffer, std::size_t size) {
  std::string taken;
  {
    std::lock_guard guard(Sink().lock);
    taken.swap(Sink().text);
  }
  if (buffer != nullptr && size > 0) {
    const std::size_t copied = taken.size() < size - 1 ? taken.size() : size - 1;
    std::memcpy(buffer, taken.data(), copied);
    buffer[copied] = '\0';
  }
  return taken.size();
}

void PlatformSetDebugHandler(void (*taker)(const char* text)) {
  handler.store(taker, std::memory_order_release);
}

void PlatformSetDebugToStderr(int enabled) {
  toStderr.store(enabled != 0 ? 1 : 0, std::memory_order_release);
}
