#include "framework/activation/class_objects.h"

#include <atomic>

#include "framework/services/mutex.h"
#include "framework/services/query_interface.h"
#include "host/identifiers.h"
#include "host/unknown.h"

namespace zelto {
namespace {

using zelog::IClassFactory;
using zelog::StatusCode;

// A factory of the host hands out one object that already exists: the services or the formatter
// given at registration. The object's own QueryInterface answers the interface and adds the
// reference. Aggregation is refused like an unknown interface, with HOST_E_INVALID_PARAMETER:
// CLASS_E_NOAGGREGATION would read as success under the StatusCode rule.
Mutex registrationGuard;

struct HostFactory {
  IClassFactory base;
  const GUID* classId;
  std::atomic<zelog::IUnknown*> object;
  std::atomic<std::uint32_t> references;
  DWORD cookie GUARDED_BY(registrationGuard);  // 0 while not registered
};

HostFactory* FromBase(IClassFactory* self) { return reinterpret_cast<HostFactory*>(self); }

StatusCode ZELOG_CALL FactoryQueryInterface(IClassFactory* self, const GUID* iid, void** out) {
  return AnswerQueryInterface(self, iid, out, zelog::IID_IClassFactory);
}

std::uint32_t ZELOG_CALL FactoryAddRef(IClassFactory* self) {
  return FromBase(self)->references.fetch_add(1) + 1;
}

// The factories are static records: the count is kept, nothing is freed.
std::uint32_t ZELOG_CALL FactoryRelease(IClassFactory* self) {
  return FromBase(self)->references.fetch_sub(1) - 1;
}

StatusCode ZELOG_CALL FactoryCreateInstance(IClassFactory* self, zelog::IUnknown* outer,
                                            const GUID* iid, void** out) {
  if (out == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *out = nullptr;
  if (self == nullptr || iid == nullptr || outer != nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  zelog::IUnknown* object = FromBase(self)->object.load(std::memory_order_acquire);
  if (object == nullptr) return zelog::HOST_E_UNAVAILABLE;
  return object->Vtbl->QueryInterface(object, iid, out);
}

StatusCode ZELOG_CALL FactoryLockServer(IClassFactory*, std::uint8_t) { return zelog::LOG_S_OK; }

constexpr zelog::IClassFactoryVtbl kFactoryVtbl = {
    .QueryInterface = FactoryQueryInterface,
    .AddRef = FactoryAddRef,
    .Release = FactoryRelease,
    .CreateInstance = FactoryCreateInstance,
    .LockServer = FactoryLockServer,
};

HostFactory servicesFactory{{&kFactoryVtbl}, &zelog::CLSID_HostServices, nullptr, 1, 0};
HostFactory formatterFactory{{&kFactoryVtbl}, &zelog::CLSID_TimeFormatter, nullptr, 1, 0};

void Revoke(HostFactory& factory) REQUIRES(registrationGuard) {
  if (factory.cookie == 0) return;
  ::CoRevokeClassObject(factory.cookie);
  factory.cookie = 0;
}

HRESULT Register(HostFactory& factory, zelog::IUnknown* object) REQUIRES(registrationGuard) {
  Revoke(factory);
  factory.object.store(object, std::memory_order_release);
  DWORD cookie = 0;
  auto registerObject = [&] {
    return ::CoRegisterClassObject(*factory.classId, reinterpret_cast<::IUnknown*>(&factory.base),
                                   CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  };
  HRESULT result = registerObject();
  // Windows registers nothing for a thread that has not initialised COM. Such a host thread
  // joins the multi-threaded apartment, where the module's calls from host threads find them.
  if (result == CO_E_NOTINITIALIZED && SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    result = registerObject();
  }
  if (SUCCEEDED(result)) factory.cookie = cookie;
  return result;
}

}  // namespace

HRESULT RegisterHostClassObjects(zelog::IHostServices* services, zelog::ITimeFormatter* formatter) {
  if (services == nullptr || formatter == nullptr) return E_INVALIDARG;
  MutexLock guard(registrationGuard);
  HRESULT result = Register(servicesFactory, reinterpret_cast<zelog::IUnknown*>(services));
  if (FAILED(result)) return result;
  result = Register(formatterFactory, reinterpret_cast<zelog::IUnknown*>(formatter));
  if (FAILED(result)) Revoke(servicesFactory);
  return result;
}

void RevokeHostClassObjects() {
  MutexLock guard(registrationGuard);
  Revoke(servicesFactory);
  Revoke(formatterFactory);
}

}  // namespace zelto
