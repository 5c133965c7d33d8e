// The COM runtime: per-thread initialisation, the process's class table, and class objects
// from in-process servers named in the registry.
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/posix/posix_api.h"

namespace {

struct Apartment {
  int initialisations = 0;
  bool singleThreaded = false;
};
thread_local Apartment apartment;

struct RegisteredClass {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
};

struct ClassTable {
  std::mutex lock;
  std::vector<RegisteredClass> classes;
  DWORD lastCookie = 0;
  // In-process servers that COM itself loaded; COM keeps one load of each for good.
  std::vector<HMODULE> servers;
};

// Never destroyed: class objects and servers live until the process ends.
ClassTable& Table() {
  static auto* table = new ClassTable();
  return *table;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The registry's InprocServer32 path for a class, or an HRESULT telling why there is none.
HRESULT InprocServerPath(REFCLSID clsid, char* path, DWORD size) {
  WCHAR wideId[39];
  char id[39];
  StringFromGUID2(clsid, wideId, 39);
  WideCharToMultiByte(CP_ACP, 0, wideId, -1, id, sizeof id, nullptr, nullptr);
  char keyPath[80] = "CLSID\\";
  lstrcatA(keyPath, id);
  lstrcatA(keyPath, "\\InprocServer32");
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return REGDB_E_CLASSNOTREG;
  DWORD type = REG_NONE;
  DWORD length = size - 1;
  const LONG status =
      RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &length);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || length == 0)
    return REGDB_E_CLASSNOTREG;
  path[length] = '\0';  // the stored text normally ends in its NUL already
  return S_OK;
}

HMODULE LoadServer(const char* path) {
  HMODULE server = LoadLibraryA(path);
  if (server == nullptr) return nullptr;
  std::lock_guard guard(Table().lock);
  auto& servers = Table().servers;
  for (HMODULE known : servers) {
    if (known == server) {
      FreeLibrary(server);  // COM's one load is already held
      return server;
    }
  }
  servers.push_back(server);
  return server;
}

HRESULT ClassObjectFromServer(REFCLSID clsid, REFIID iid, void** out) {
  char path[MAX_PATH * 4];
  if (const HRESULT found = InprocServerPath(clsid, path, sizeof path); FAILED(found)) return found;
  HMODULE server = LoadServer(path);
  if (server == nullptr) return CO_E_DLLNOTFOUND;
  auto getClassObject =
      reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(server, "DllGetClassObject"));
  if (getClassObject == nullptr) return CO_E_ERRORINDLL;
  return getClassObject(clsid, iid, out);
}

}  // namespace

HRESULT CoInitializeEx(void* /*reserved*/, DWORD coInit) {
  const bool singleThreaded = (coInit & COINIT_APARTMENTTHREADED) != 0;
  if (apartment.initialisations == 0) {
    apartment.singleThreaded = singleThreaded;
    apartment.initialisations = 1;
    return S_OK;
  }
  if (apartment.singleThreaded != singleThreaded) return RPC_E_CHANGED_MODE;
  ++apartment.initialisations;
  return S_FALSE;
}

void CoUninitialize() {
  if (apartment.initialisations > 0) --apartment.initialisations;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD /*context*/, DWORD /*flags*/,
                              DWORD* cookie) {
  if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
  object->lpVtbl->AddRef(object);
  std::lock_guard guard(Table().lock);
  const DWORD assigned = ++Table().lastCookie;
  Table().classes.push_back(RegisteredClass{assigned, clsid, object});
  *cookie = assigned;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    std::lock_guard guard(Table().lock);
    auto& classes = Table().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        classes.erase(it);
        break;
      }
    }
  }
  if (object == nullptr) return CO_E_OBJNOTREG;
  // Outside the lock: the last release may run code that registers or revokes again.
  object->lpVtbl->Release(object);
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*serverInfo*/, REFIID iid,
                         void** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (apartment.initialisations == 0) return CO_E_NOTINITIALIZED;
  IUnknown* registered = nullptr;
  {
    std::lock_guard guard(Table().lock);
    for (const RegisteredClass& entry : Table().classes) {
      if (SameGuid(entry.clsid, clsid)) {
        registered = entry.object;
        registered->lpVtbl->AddRef(registered);
        break;
      }
    }
  }
  if (registered != nullptr) {
    const HRESULT result = registered->lpVtbl->QueryInterface(registered, &iid, out);
    registered->lpVtbl->Release(registered);
    return result;
  }
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  return ClassObjectFromServer(clsid, iid, out);
}
