// The COM runtime: per-thread initialisation, the class table, servers from the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/support/debug_output.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

// Looks up class objects through one made-up CLSID and checks how initialisation is counted per
// thread. The class can come from two places: a CountedObject entered in the class table with
// CoRegisterClassObject, or a shared library whose path RegisterServer writes to the registry. The
// tests tell the two apart by the pointer returned, by the reference count and by the debug text
// the library prints. Successful CoInitializeEx calls on the test thread are paired with
// CoUninitialize, because the count belongs to the thread and would carry over into the next test.
constexpr CLSID kProbeClass = {
    0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr IID kAnyInterface = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The text form of kProbeClass, where the first two bytes of the array make the fourth group
// (0123) and the other six the last. The two must change together, or lookups would miss the
// registered server.
constexpr char kProbeClassKey[] = "CLSID\\{12345678-9ABC-DEF0-0123-456789ABCDEF}\\InprocServer32";

// A class object of the test's own that counts its references and answers any interface.
struct CountedObject {
  // Must stay the first member: CountedAddRef and CountedRelease cast a pointer to it back to the
  // whole object.
  IUnknown unknown;
  int references = 0;
};
// The reference is taken through the vtable before the pointer goes out, so the receiver owes one
// Release.
HRESULT CountedQuery(IUnknown* self, const GUID*, void** out) {
  self->lpVtbl->AddRef(self);
  *out = self;
  return S_OK;
}
std::uint32_t CountedAddRef(IUnknown* self) {
  return ++reinterpret_cast<CountedObject*>(self)->references;
}
// Nothing is freed at zero: the object lives on the test's stack and its count is read afterwards.
std::uint32_t CountedRelease(IUnknown* self) {
  return --reinterpret_cast<CountedObject*>(self)->references;
}
const IUnknownVtbl kCountedVtbl{CountedQuery, CountedAddRef, CountedRelease};

// The null value name stands for the key's default value. A second call opens the same key and
// replaces the path. A failed ASSERT leaves just this function, so the calling test would go on.
void RegisterServer(const char* path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, kProbeClassKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                           static_cast<DWORD>(std::strlen(path) + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(ComRuntime, InitialisationIsCountedPerThreadAndKeepsItsMode) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  // The refused call adds nothing to the count, so the two CoUninitialize calls below balance the
  // two successful ones.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  // Another thread starts afresh, in the other mode.
  const auto other = [](void*) -> DWORD {
    return static_cast<DWORD>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  };
  HANDLE thread = CreateThread(nullptr, 0, other, nullptr, 0, nullptr);
  WaitForSingleObjectEx(thread, INFINITE, FALSE);
  // Starts at 1 so that a failed GetExitCodeThread cannot pass for S_OK, which is 0.
  DWORD result = 1;
  GetExitCodeThread(thread, &result);
  CloseHandle(thread);
  EXPECT_EQ(static_cast<HRESULT>(result), S_OK);

  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK)
      << "fully uninitialised: any mode again";
  CoUninitialize();
}

TEST(ComRuntime, ClassObjectsNeedAnInitialisedThread) {
  // Starts non-null, so the null found below must have been written by the failing call.
  void* out = &out;
  EXPECT_EQ(CoGetClassObject(kProbeClass, CLSCTX_SERVER, nullptr, kAnyInterface, &out),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(out, nullptr);
}

TEST(ComRuntime, TheClassTableComesBeforeTheRegistry) {
  PlatformRootScope root;
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // Both sources know the class from here on, which gives the lookup a real choice.
  RegisterServer(PROBE_FULL_PATH);
  CountedObject own{{&kCountedVtbl}};
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kProbeClass, &own.unknown, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_EQ(own.references, 1);

  void* out = nullptr;
  ASSERT_EQ(CoGetClassObject(kProbeClass, CLSCTX_SERVER, nullptr, kAnyInterface, &out), S_OK);
  EXPECT_EQ(out, &own.unknown);
  EXPECT_EQ(own.references, 2) << "the caller holds one reference";
  EXPECT_EQ(TakeDebugOutput(), "") << "the server was not loaded";
  // Gives back the caller's reference, so the table's is the one left and revoking brings the
  // count from 1 to 0.
  CountedRelease(&own.unknown);

  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(own.references, 0);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);

  // Revoked: now the registry's server answers, and stays loaded.
  ASSERT_EQ(CoGetClassObject(kProbeClass, CLSCTX_SERVER, nullptr, kAnyInterface, &out), S_OK);
  EXPECT_EQ(TakeDebugOutput(), "probe attach\nprobe class object\n");
  // The module is already loaded, so this prints no attach text. The FreeLibrary below undoes just
  // this load and leaves the runtime's own in place.
  HMODULE probe = LoadLibraryA(PROBE_FULL_PATH);
  using ObjectFunction = IUnknown* (*)();
  EXPECT_EQ(out, reinterpret_cast<ObjectFunction>(GetProcAddress(probe, "ProbeClassObject"))());
  FreeLibrary(probe);
  ASSERT_EQ(CoGetClassObject(kProbeClass, CLSCTX_SERVER, nullptr, kAnyInterface, &out), S_OK);
  EXPECT_EQ(TakeDebugOutput(), "probe class object\n") << "loaded once, never unloaded";
  CoUninitialize();
}

TEST(ComRuntime, RegistryFailuresHaveTheirOwnResults) {
  PlatformRootScope root;
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  struct Case {
    const char* server;  // null: no registration at all
    HRESULT result;
  };
  const std::string missing = (root.Root() / "missing.so").string();
  // The order matters: the case without a registration must run first, because the key made for a
  // later case stays until the test ends.
  const Case cases[] = {
      {nullptr, REGDB_E_CLASSNOTREG},
      {missing.c_str(), CO_E_DLLNOTFOUND},
      {PROBE_PLAIN_PATH, CO_E_ERRORINDLL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server != nullptr ? c.server : "(none)");
    if (c.server != nullptr) RegisterServer(c.server);
    void* out = &out;
    EXPECT_EQ(CoGetClassObject(kProbeClass, CLSCTX_SERVER, nullptr, kAnyInterface, &out), c.result);
    EXPECT_EQ(out, nullptr);
  }
  // The plain probe is still registered as an in-process server here, yet a request for a local
  // server reports the class as unregistered instead of a DLL error.
  void* out = nullptr;
  EXPECT_EQ(CoGetClassObject(kProbeClass, CLSCTX_LOCAL_SERVER, nullptr, kAnyInterface, &out),
            REGDB_E_CLASSNOTREG)
      << "in-process servers only when asked for";
  CoUninitialize();
}

TEST(ComRuntime, StringFromGuid2) {
  char16_t buffer[64];
  // 32 digits, 4 hyphens, 2 braces and the NUL make 39, the smallest buffer that works; with 38
  // the result is 0.
  EXPECT_EQ(StringFromGUID2(kProbeClass, buffer, 39), 39);
  EXPECT_EQ(std::u16string(buffer), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  const GUID small = {0x0000000A, 0x000B, 0x00C0, {0, 1, 2, 3, 4, 5, 6, 0xFF}};
  EXPECT_EQ(StringFromGUID2(small, buffer, 64), 39);
  EXPECT_EQ(std::u16string(buffer), u"{0000000A-000B-00C0-0001-0203040506FF}");
  EXPECT_EQ(StringFromGUID2(kProbeClass, buffer, 38), 0);
}

}  // namespace
}  // namespace zelto::testing
