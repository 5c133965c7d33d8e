#include "module/class_factory.h"

#include "host/call.h"
#include "host/identifiers.h"
#include "host/module_references.h"
#include "logstore/file_requests.h"
#include "module/host_start.h"
#include "module/log_handler.h"
#include "module/module_lock.h"
#include "module/reference_count.h"
#include "platform/platform.h"

namespace zelog {

LogHandlerFactory Factory = {};
std::atomic<std::uint8_t> FactoryReady{0};
std::atomic<std::uint8_t> HandlerClassReady{0};

namespace {

StatusCode ZELOG_CALL FactoryQueryInterface(IClassFactory* self, const GUID* iid, void** out) {
  if (out == nullptr) return LOG_E_INVALID_PARAMETER;
  *out = nullptr;
  if (iid == nullptr) return LOG_E_NO_INTERFACE;
  if (!IsEqualId(iid, &IID_IUnknown) && !IsEqualId(iid, &IID_IClassFactory)) {
    return LOG_E_NO_INTERFACE;
  }
  *out = self;
  IClassFactory_AddRef(self);
  return LOG_S_OK;
}

std::uint32_t ZELOG_CALL FactoryAddRef(IClassFactory* self) {
  (void)self;
  return RaiseReferenceCount(&Factory.ReferenceCount);
}

std::uint32_t ZELOG_CALL FactoryRelease(IClassFactory* self) {
  (void)self;
  return IHostServices_AtomicDecrement(HostServices, &Factory.ReferenceCount);
}

StatusCode ZELOG_CALL FactoryLockServer(IClassFactory* self, std::uint8_t lock) {
  (void)self;
  if (lock == 1) {
    IHostServices_AtomicIncrement(HostServices, &Factory.LockCount);
  } else {
    IHostServices_AtomicDecrement(HostServices, &Factory.LockCount);
  }
  return LOG_S_OK;
}

// The time formatter, then logging; a failure undoes the formatter so that the next
// CreateInstance runs the whole set-up again.
void SetUpHandlerClass() {
  void* formatter = nullptr;
  if (IsFailure(CreateHostObject(&CLSID_TimeFormatter, &IID_ITimeFormatter, &formatter))) return;
  TimeFormatter = static_cast<ITimeFormatter*>(formatter);
  if (IsFailure(StartLogging())) {
    ITimeFormatter_Release(TimeFormatter);
    TimeFormatter = nullptr;
    return;
  }
  HandlerClassReady.store(1, std::memory_order_release);
}

StatusCode ZELOG_CALL FactoryCreateInstance(IClassFactory* self, IUnknown* outer, const GUID* iid,
                                            void** out) {
  (void)self;
  // Aggregation is not supported.
  if (out == nullptr || outer != nullptr) return LOG_E_INVALID_PARAMETER;
  *out = nullptr;

  if (HandlerClassReady.load(std::memory_order_acquire) == 0) {
    LockModule();
    if (HandlerClassReady.load(std::memory_order_acquire) == 0) SetUpHandlerClass();
    UnlockModule();
    // The set-up's own failure is not passed on.
    if (HandlerClassReady.load(std::memory_order_acquire) == 0) return LOG_E_NO_INTERFACE;
  }

  if (iid == nullptr) return LOG_E_NO_INTERFACE;
  const bool forWeb = IsEqualId(iid, &IID_IWebHandler) || IsEqualId(iid, &IID_IUnknown);
  if (!forWeb && !IsEqualId(iid, &IID_ILogSink)) return LOG_E_NO_INTERFACE;

  LogHandler* handler = NewLogHandler();
  if (handler == nullptr) return LOG_E_NO_MEMORY;
  // IID_IUnknown is answered by the IWebHandler part, the object's identity.
  return QueryLogHandler(handler, iid, out);
}

const IClassFactoryVtbl kFactoryVtbl = {
    FactoryQueryInterface, FactoryAddRef, FactoryRelease, FactoryCreateInstance, FactoryLockServer,
};

}  // namespace

StatusCode GetClassFactory(const GUID* interfaceId, void** out) {
  if (out == nullptr) return LOG_E_INVALID_PARAMETER;
  *out = nullptr;
  if (FactoryReady.load(std::memory_order_acquire) == 0) {
    StatusCode registered = LOG_S_OK;
    LockModule();
    if (FactoryReady.load(std::memory_order_acquire) == 0) {
      Factory.Face.Vtbl = &kFactoryVtbl;
      Factory.ReferenceCount = 0;
      Factory.LockCount = 0;
      registered = RegisterClassObject(&CLSID_LogHandler, &Factory.Face, &RegistrationCookie);
      if (!IsFailure(registered)) FactoryReady.store(1, std::memory_order_release);
    }
    UnlockModule();
    if (IsFailure(registered)) return registered;
  }
  return IClassFactory_QueryInterface(&Factory.Face, interfaceId, out);
}

}  // namespace zelog

namespace {

HRESULT TranslateStatus(zelog::StatusCode status) {
  switch (status & 0xFFFFu) {
    case 0:
      return S_OK;
    case 2:
      return E_NOINTERFACE;
    case 5:
      return E_OUTOFMEMORY;
    default:
      return E_UNEXPECTED;
  }
}

}  // namespace

extern "C" ZELOG_EXPORT HRESULT ZELOG_CALL DllGetClassObject(REFCLSID classId, REFIID interfaceId,
                                                             void** out) {
  const zelog::StatusCode hostStatus = zelog::AcquireHostServices();
  if (!zelog::IsEqualId(&classId, &zelog::CLSID_LogHandler)) return E_NOINTERFACE;
  // Without host services every factory operation would call through a null object.
  if (zelog::IsFailure(hostStatus)) {
    if (out != nullptr) *out = nullptr;
    return E_UNEXPECTED;
  }
  return TranslateStatus(zelog::GetClassFactory(&interfaceId, out));
}
