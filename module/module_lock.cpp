#include "module/module_lock.h"

namespace zelog {

HINSTANCE ModuleHandle = nullptr;
HANDLE ModuleLock = nullptr;

StatusCode LockModule() {
  WaitForSingleObjectEx(ModuleLock, INFINITE, FALSE);
  return LOG_S_OK;
}

StatusCode UnlockModule() {
  ReleaseMutex(ModuleLock);
  return LOG_S_OK;
}

}  // namespace zelog
