// The loader: DllMain attach and detach, load counts, module file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/support/debug_output.h"
#include "tests/support/file_bytes.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

using ModuleHandleFunction = HMODULE (*)();

// Loads the probe libraries and follows their DllMain calls through the debug output. A load count
// is kept for each module: attach runs on the first load, detach when the last load is released.
// Tests that compare the output first empty it with TakeDebugOutput, and loads that succeed are
// matched by FreeLibrary, because a module left loaded would print no attach text in a later test.
// RealPath gives the resolved name that module file names are compared with.
std::string RealPath(const char* path) { return std::filesystem::canonical(path).string(); }

TEST(Loader, AttachOnFirstLoadDetachOnLastRelease) {
  TakeDebugOutput();
  HMODULE first = LoadLibraryA(PROBE_FULL_PATH);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TakeDebugOutput(), "probe attach\n");
  auto handle = reinterpret_cast<ModuleHandleFunction>(GetProcAddress(first, "ProbeModuleHandle"));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle(), first) << "DllMain gets the handle LoadLibraryA returns";

  // The same file under another spelling, with backslashes and a detour, is the same module.
  const std::filesystem::path path(PROBE_FULL_PATH);
  std::string other = (path.parent_path() / "." / path.filename()).string();
  for (char& c : other) c = c == '/' ? '\\' : c;
  HMODULE second = LoadLibraryA(other.c_str());
  EXPECT_EQ(second, first);
  EXPECT_EQ(TakeDebugOutput(), "");

  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(TakeDebugOutput(), "") << "one load is still held";
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(TakeDebugOutput(), "probe detach\n");
  // Two loads and two releases have used up the count, so the old handle is no longer known.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Loader, RefusedAttachFailsTheLoad) {
  TakeDebugOutput();
  EXPECT_EQ(LoadLibraryA(PROBE_REFUSING_PATH), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  // A module that returns FALSE from attach still gets its detach call before it is dropped.
  EXPECT_EQ(TakeDebugOutput(), "probe attach\nprobe detach\n");
  // Nothing of it stays loaded: the next load starts it again.
  EXPECT_EQ(LoadLibraryA(PROBE_REFUSING_PATH), nullptr);
  EXPECT_EQ(TakeDebugOutput(), "probe attach\nprobe detach\n");
}

TEST(Loader, MissingFilesAndSymbols) {
  PlatformRootScope root;
  EXPECT_EQ(LoadLibraryA(root.WindowsPath("absent.so").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The file exists but is no library, which gives another error than a missing file.
  ASSERT_TRUE(WriteFileBytes(root.Root() / "garbage.so", "not a library"));
  EXPECT_EQ(LoadLibraryA(root.WindowsPath("garbage.so").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);

  HMODULE module = LoadLibraryA(PROBE_PLAIN_PATH);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetProcAddress(module, "DllGetClassObject"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // Shows that lookup works in this module, so the null above is due to the missing symbol.
  EXPECT_NE(GetProcAddress(module, "DllMain"), nullptr);
  FreeLibrary(module);
}

TEST(Loader, ModuleFileNameIsTheFullPathAndIsCutTheWindowsWay) {
  HMODULE module = LoadLibraryA(PROBE_FULL_PATH);
  ASSERT_NE(module, nullptr);
  const std::string full = RealPath(PROBE_FULL_PATH);
  char buffer[1024];
  EXPECT_EQ(GetModuleFileNameA(module, buffer, sizeof buffer), full.size());
  EXPECT_EQ(buffer, full);

  // With size 8 the buffer gets seven characters and the NUL, and the result is 8, not the length
  // needed. The last size is short by the NUL alone, so one character is lost.
  for (const DWORD size : {DWORD{1}, DWORD{8}, static_cast<DWORD>(full.size())}) {
    SCOPED_TRACE(size);
    SetLastError(0);
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(GetModuleFileNameA(module, buffer, size), size);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(buffer), full.substr(0, size - 1));
    EXPECT_EQ(buffer[size], 'x') << "nothing past the buffer";
  }
  // One byte more and the whole path fits; the result is again the length without the NUL.
  EXPECT_EQ(GetModuleFileNameA(module, buffer, static_cast<DWORD>(full.size() + 1)), full.size());

  // A null module stands for the running program.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), RealPath("/proc/self/exe").size());
  FreeLibrary(module);
  EXPECT_EQ(GetModuleFileNameA(module, buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace zelto::testing
