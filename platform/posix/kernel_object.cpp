// Handles, waiting and closing, whatever kind of object a handle names.
#include "platform/posix/kernel_object.h"

namespace zelto::platform {

KernelObject* ObjectOfKind(HANDLE handle, KernelObjectKind kind) {
  auto* object = static_cast<KernelObject*>(handle);
  if (object == nullptr || object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

}  // namespace zelto::platform

using namespace zelto::platform;

namespace {

KernelObject* AnyObject(HANDLE handle) {
  auto* object = static_cast<KernelObject*>(handle);
  if (object != nullptr &&
      (object->kind == KernelObjectKind::Mutex || object->kind == KernelObjectKind::Thread)) {
    return object;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

}  // namespace

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL /*alertable*/) {
  KernelObject* object = AnyObject(handle);
  if (object == nullptr) return WAIT_FAILED;
  return object->kind == KernelObjectKind::Mutex ? WaitForMutex(object, milliseconds)
                                                 : WaitForThread(object, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  KernelObject* object = AnyObject(handle);
  if (object == nullptr) return FALSE;
  if (object->kind == KernelObjectKind::Mutex) {
    ReleaseMutexObject(object);
  } else {
    ReleaseThreadObject(object);
  }
  return TRUE;
}
