// Debug output: what tests read, taken whole and cut to the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/platform_control.h"
#include "tests/support/debug_output.h"

namespace zelto::testing {
namespace {

// Checks the buffer that gathers debug text from the process's threads until a reader takes it.
// Taking empties it, so tests that compare exact text first take and drop what came before.
TEST(DebugOutput, TakeReadsAndClears) {
  TakeDebugOutput();
  OutputDebugStringA("ZELOG::DLL_PROCESS_ATTACH called\n");
  OutputDebugStringA(nullptr);
  OutputDebugStringA("second\n");
  EXPECT_EQ(TakeDebugOutput(), "ZELOG::DLL_PROCESS_ATTACH called\nsecond\n");
  EXPECT_EQ(TakeDebugOutput(), "");

  OutputDebugStringA("0123456789");
  char small[4];
  // The result is the full length, 10, although 4 bytes hold just "012" and the NUL. The other
  // seven characters are dropped, as the 0 from the next call shows.
  EXPECT_EQ(PlatformTakeDebugOutput(small, sizeof small), 10u);
  EXPECT_STREQ(small, "012");
  EXPECT_EQ(PlatformTakeDebugOutput(small, sizeof small), 0u);
}

TEST(DebugOutput, CopiesToStderrWhenAsked) {
  ::testing::internal::CaptureStderr();
  // Copying comes on top of keeping: both lines reach the buffer, but stderr gets the one written
  // while the switch was on.
  PlatformSetDebugToStderr(1);
  OutputDebugStringA("to stderr\n");
  PlatformSetDebugToStderr(0);
  OutputDebugStringA("kept only\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
  EXPECT_EQ(TakeDebugOutput(), "to stderr\nkept only\n");
}

TEST(DebugOutput, ConcurrentWritersLoseNothing) {
  TakeDebugOutput();
  const auto write = [](void*) -> DWORD {
    for (int i = 0; i < 500; ++i) OutputDebugStringA("line\n");
    return 0;
  };
  std::vector<HANDLE> threads;
  for (int i = 0; i < 8; ++i)
    threads.push_back(CreateThread(nullptr, 0, write, nullptr, 0, nullptr));
  for (HANDLE thread : threads) {
    WaitForSingleObjectEx(thread, INFINITE, FALSE);
    CloseHandle(thread);
  }
  const std::string text = TakeDebugOutput();
  // 8 threads, 500 rounds and 5 bytes a line give 20000 bytes.
  EXPECT_EQ(text.size(), 8u * 500u * 5u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 * 500);
}

}  // namespace
}  // namespace zelto::testing
