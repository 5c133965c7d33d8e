// The shipped module as a host process sees it: loaded with LoadLibraryA from the build tree and
// reached only through its four exports and the interfaces they hand out.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "host/call.h"
#include "host/log_sink.h"
#include "host/time_formatter.h"
#include "host/unknown.h"
#include "host/web_handler.h"
#include "platform/platform.h"
#include "tests/support/test_host.h"

namespace zelto::testing {

using DllMainExport = BOOL(ZELOG_CALL*)(HINSTANCE, DWORD, void*);
using DllGetClassObjectExport = HRESULT(ZELOG_CALL*)(REFCLSID, REFIID, void**);
using DllRegistrationExport = HRESULT(ZELOG_CALL*)();

struct ShippedModule {
  HMODULE Handle = nullptr;
  DllMainExport Main = nullptr;
  DllGetClassObjectExport GetClassObject = nullptr;
  DllRegistrationExport RegisterServer = nullptr;
  DllRegistrationExport UnregisterServer = nullptr;

  // The factory through DllGetClassObject, or null.
  zelog::IClassFactory* Factory() const;
};

// Loads path (the built zelog.so unless given) and looks up the four exports; fails the test
// when any is missing. Use inside ASSERT_NO_FATAL_FAILURE.
void LoadShippedModule(ShippedModule* module, const char* path = ZELOG_MODULE_PATH);

// "{45DCC01F-...}" as the registry spells the handler's class id.
inline constexpr const char* kClassIdText = "{45DCC01F-F154-460D-B201-AB41DC7C2880}";

// Registry reads under HKEY_CLASSES_ROOT.
struct RegistryValue {
  DWORD Type = REG_NONE;
  std::string Data;  // the stored bytes, NUL included where one was stored
  bool operator==(const RegistryValue&) const = default;
};
bool KeyExists(const std::string& key);
std::optional<RegistryValue> ReadValue(const std::string& key, const char* valueName);
std::vector<std::string> SubKeyNames(const std::string& key);
std::vector<std::string> ValueNames(const std::string& key);

// A host factory for CLSID_HostServices that answers CreateInstance with a chosen status and
// object, and counts what is done to it. Standard layout: COM sees the first field.
struct FakeHostFactory {
  FakeHostFactory(zelog::StatusCode status, void* object);
  ~FakeHostFactory();  // takes it out of the class table again
  FakeHostFactory(const FakeHostFactory&) = delete;
  FakeHostFactory& operator=(const FakeHostFactory&) = delete;
  // Puts it into the process's class table under classId; the table takes a reference.
  void Register(const GUID& classId);

  zelog::IClassFactory Face;
  std::atomic<int> References{1};
  std::atomic<int> Creates{0};
  zelog::StatusCode Status;
  zelog::IUnknown* Object;  // handed out with a reference added; may be null
  DWORD Cookie = 0;
};

// A time formatter that forwards to the framework's and counts its references, so a test sees
// whether the module still holds one.
struct CountingFormatter {
  CountingFormatter();
  zelog::ITimeFormatter Face;
  std::atomic<int> References{1};
  std::atomic<int> AddRefs{0};  // every reference ever taken
};

// The module keeps its host objects and its worker until the process ends, so the host a test
// hands it must live as long: one per process, never destroyed.
TestHost& ProcessTestHost();
CountingFormatter& ProcessCountingFormatter();

}  // namespace zelto::testing
