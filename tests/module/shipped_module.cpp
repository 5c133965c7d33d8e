#include "tests/module/shipped_module.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "framework/time_formatter/process_time_formatter.h"
#include "host/identifiers.h"

namespace zelto::testing {

zelog::IClassFactory* ShippedModule::Factory() const {
  void* factory = nullptr;
  if (GetClassObject(zelog::CLSID_LogHandler, zelog::IID_IClassFactory, &factory) != S_OK) {
    return nullptr;
  }
  return static_cast<zelog::IClassFactory*>(factory);
}

void LoadShippedModule(ShippedModule* module, const char* path) {
  module->Handle = LoadLibraryA(path);
  ASSERT_NE(module->Handle, nullptr) << path;
  auto find = [&](const char* name) {
    FARPROC proc = GetProcAddress(module->Handle, name);
    EXPECT_NE(proc, nullptr) << name;
    // Through the generic function type: each export has its own signature.
    return reinterpret_cast<void (*)()>(proc);
  };
  module->Main = reinterpret_cast<DllMainExport>(find("DllMain"));
  module->GetClassObject = reinterpret_cast<DllGetClassObjectExport>(find("DllGetClassObject"));
  module->RegisterServer = reinterpret_cast<DllRegistrationExport>(find("DllRegisterServer"));
  module->UnregisterServer = reinterpret_cast<DllRegistrationExport>(find("DllUnregisterServer"));
  ASSERT_FALSE(::testing::Test::HasFailure());
}

namespace {

struct OpenKey {
  explicit OpenKey(const std::string& path) {
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      key = nullptr;
    }
  }
  ~OpenKey() {
    if (key != nullptr) RegCloseKey(key);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY key = nullptr;
};

}  // namespace

bool KeyExists(const std::string& key) { return OpenKey(key).key != nullptr; }

std::optional<RegistryValue> ReadValue(const std::string& key, const char* valueName) {
  OpenKey open(key);
  if (open.key == nullptr) return std::nullopt;
  RegistryValue value;
  DWORD size = 0;
  if (RegQueryValueExA(open.key, valueName, nullptr, &value.Type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.Data.resize(size);
  if (RegQueryValueExA(open.key, valueName, nullptr, &value.Type,
                       reinterpret_cast<BYTE*>(value.Data.data()), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.Data.resize(size);
  return value;
}

namespace {

// Names by index until the enumeration runs out; enumerate is RegEnumKeyExA or RegEnumValueA.
template <class Enumerate>
std::vector<std::string> EnumerateNames(const std::string& key, Enumerate enumerate) {
  OpenKey open(key);
  std::vector<std::string> names;
  for (DWORD index = 0; open.key != nullptr; ++index) {
    char name[256];
    DWORD size = sizeof name;
    if (enumerate(open.key, index, name, &size) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

}  // namespace

std::vector<std::string> SubKeyNames(const std::string& key) {
  return EnumerateNames(key, [](HKEY open, DWORD index, char* name, DWORD* size) {
    return RegEnumKeyExA(open, index, name, size, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<std::string> ValueNames(const std::string& key) {
  return EnumerateNames(key, [](HKEY open, DWORD index, char* name, DWORD* size) {
    return RegEnumValueA(open, index, name, size, nullptr, nullptr, nullptr, nullptr);
  });
}

namespace {

FakeHostFactory* FakeOf(zelog::IClassFactory* self) {
  return reinterpret_cast<FakeHostFactory*>(self);
}

zelog::StatusCode ZELOG_CALL FakeQueryInterface(zelog::IClassFactory* self, const GUID* iid,
                                                void** out) {
  *out = nullptr;
  if (!zelog::IsEqualId(iid, &zelog::IID_IUnknown) &&
      !zelog::IsEqualId(iid, &zelog::IID_IClassFactory)) {
    return static_cast<zelog::StatusCode>(E_NOINTERFACE);
  }
  *out = self;
  self->Vtbl->AddRef(self);
  return 0;
}

std::uint32_t ZELOG_CALL FakeAddRef(zelog::IClassFactory* self) {
  return static_cast<std::uint32_t>(++FakeOf(self)->References);
}

std::uint32_t ZELOG_CALL FakeRelease(zelog::IClassFactory* self) {
  return static_cast<std::uint32_t>(--FakeOf(self)->References);
}

zelog::StatusCode ZELOG_CALL FakeCreateInstance(zelog::IClassFactory* self, zelog::IUnknown*,
                                                const GUID*, void** out) {
  FakeHostFactory* fake = FakeOf(self);
  ++fake->Creates;
  if (fake->Object != nullptr) {
    fake->Object->Vtbl->AddRef(fake->Object);
    *out = fake->Object;
  }
  return fake->Status;
}

zelog::StatusCode ZELOG_CALL FakeLockServer(zelog::IClassFactory*, std::uint8_t) { return 0; }

const zelog::IClassFactoryVtbl kFakeFactoryVtbl = {FakeQueryInterface, FakeAddRef, FakeRelease,
                                                   FakeCreateInstance, FakeLockServer};

}  // namespace

static_assert(std::is_standard_layout_v<FakeHostFactory>);

FakeHostFactory::FakeHostFactory(zelog::StatusCode status, void* object)
    : Face{&kFakeFactoryVtbl}, Status(status), Object(static_cast<zelog::IUnknown*>(object)) {}

void FakeHostFactory::Register(const GUID& classId) {
  // As a host does it: from a thread in the multi-threaded apartment.
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_TRUE(SUCCEEDED(initialised) || initialised == RPC_E_CHANGED_MODE);
  ASSERT_EQ(CoRegisterClassObject(classId, reinterpret_cast<::IUnknown*>(&Face),
                                  CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie),
            S_OK);
}

FakeHostFactory::~FakeHostFactory() {
  if (Cookie != 0) CoRevokeClassObject(Cookie);
}

namespace {

CountingFormatter* CounterOf(zelog::ITimeFormatter* self) {
  return reinterpret_cast<CountingFormatter*>(self);
}

zelog::StatusCode ZELOG_CALL CountingQueryInterface(zelog::ITimeFormatter* self, const GUID* iid,
                                                    void** out) {
  *out = nullptr;
  if (!zelog::IsEqualId(iid, &zelog::IID_IUnknown) &&
      !zelog::IsEqualId(iid, &zelog::IID_ITimeFormatter)) {
    return static_cast<zelog::StatusCode>(E_NOINTERFACE);
  }
  *out = self;
  self->Vtbl->AddRef(self);
  return 0;
}

std::uint32_t ZELOG_CALL CountingAddRef(zelog::ITimeFormatter* self) {
  ++CounterOf(self)->AddRefs;
  return static_cast<std::uint32_t>(++CounterOf(self)->References);
}

std::uint32_t ZELOG_CALL CountingRelease(zelog::ITimeFormatter* self) {
  return static_cast<std::uint32_t>(--CounterOf(self)->References);
}

zelog::StatusCode ZELOG_CALL CountingFormatTime(zelog::ITimeFormatter*, const std::uint64_t* time,
                                                zelog::CountedString* text) {
  zelog::ITimeFormatter* real = ProcessTimeFormatter();
  return real->Vtbl->FormatTime(real, time, text);
}

const zelog::ITimeFormatterVtbl kCountingFormatterVtbl = {
    CountingQueryInterface, CountingAddRef, CountingRelease, {nullptr}, CountingFormatTime};

}  // namespace

static_assert(std::is_standard_layout_v<CountingFormatter>);

CountingFormatter::CountingFormatter() : Face{&kCountingFormatterVtbl} {}

TestHost& ProcessTestHost() {
  static TestHost* host = new TestHost;
  return *host;
}

CountingFormatter& ProcessCountingFormatter() {
  static CountingFormatter* formatter = new CountingFormatter;
  return *formatter;
}

}  // namespace zelto::testing
