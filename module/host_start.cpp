#include "module/host_start.h"

#include "common/registered_path.h"
#include "host/module_references.h"
#include "logstore/file_requests.h"
#include "logstore/pending_entry.h"
#include "module/module_lock.h"
#include "platform/platform.h"

namespace zelog {

std::uint8_t HostStartDone = 0;
StatusCode HostStartStatus = LOG_S_OK;
std::uint8_t ShutdownDone = 0;
std::uint32_t RegistrationCookie = 0;

StatusCode CreateHostObject(const GUID* classId, const GUID* interfaceId, void** out) {
  if (interfaceId == nullptr || out == nullptr || classId == nullptr) {
    return HOST_E_INVALID_PARAMETER;
  }
  // Left in place on purpose: the thread stays initialised for COM. A thread that is already
  // multi-threaded answers RPC_E_CHANGED_MODE and can still create objects.
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) return HOST_E_UNAVAILABLE;

  void* factoryObject = nullptr;
  if (FAILED(
          CoGetClassObject(*classId, CLSCTX_SERVER, nullptr, IID_IClassFactory, &factoryObject)) ||
      factoryObject == nullptr) {
    return HOST_E_UNAVAILABLE;
  }
  auto* factory = static_cast<IClassFactory*>(factoryObject);
  // Cleared first so that a factory which reports success without an object is caught below.
  *out = nullptr;
  StatusCode status = IClassFactory_CreateInstance(factory, nullptr, interfaceId, out);
  IClassFactory_Release(factory);
  // A COM failure has only the top bit set and passes for success by the status rule; what
  // tells it apart is that no object came back.
  if (!IsFailure(status) && *out == nullptr) status = HOST_E_UNAVAILABLE;
  return status;
}

StatusCode RegisterWebPath() {
  CountedWideString path;
  IHostServices_InitCountedWideString(HostServices, &path, u"/zelto-log");
  IHostServices_CopyCountedWideString(HostServices, &RegisteredPath, &path);
  LoadTypeSwitches();
  return LOG_S_OK;
}

StatusCode AcquireHostServices() {
  LockModule();
  if (HostStartDone != 0) {
    const StatusCode recorded = HostStartStatus;
    UnlockModule();
    return recorded;
  }
  void* services = nullptr;
  const StatusCode status = CreateHostObject(&CLSID_HostServices, &IID_IHostServices, &services);
  if (IsFailure(status)) {
    HostStartDone = 1;
    HostStartStatus = status;
    UnlockModule();
    ShutdownModule();
    return status;
  }
  HostServices = static_cast<IHostServices*>(services);
  IHostServices_SetComponentName(HostServices, "ZELTO-LOG");
  RegisterWebPath();
  HostStartStatus = LOG_S_OK;
  HostStartDone = 1;
  UnlockModule();
  return LOG_S_OK;
}

StatusCode ShutdownModule() {
  LockModule();
  if (ShutdownDone != 0) {
    UnlockModule();
    return LOG_S_OK;
  }
  const StatusCode status = RevokeClassObject(&CLSID_LogHandler, RegistrationCookie);
  if (HostServices != nullptr) StopLogging();
  if (TimeFormatter != nullptr) {
    ITimeFormatter_Release(TimeFormatter);
    TimeFormatter = nullptr;
  }
  if (HostServices != nullptr) {
    IHostServices_Release(HostServices);
    HostServices = nullptr;
  }
  ShutdownDone = 1;
  UnlockModule();
  return status;
}

StatusCode RegisterClassObject(const GUID* classId, IClassFactory* factory, std::uint32_t* cookie) {
  if (classId == nullptr || factory == nullptr || cookie == nullptr)
    return HOST_E_INVALID_PARAMETER;
  return LOG_S_OK;
}

StatusCode RevokeClassObject(const GUID* classId, std::uint32_t cookie) {
  (void)cookie;
  if (classId == nullptr) return HOST_E_INVALID_PARAMETER;
  return LOG_S_OK;
}

}  // namespace zelog
