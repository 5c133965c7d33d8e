// The DLL entry. It runs under the loader lock, so it only writes its trace line, keeps the
// handle and creates or closes the module lock. Nothing else is stopped at detach: the worker,
// the log files and the host references live until the process ends.
#include "host/call.h"
#include "module/module_lock.h"
#include "platform/platform.h"

extern "C" ZELOG_EXPORT BOOL ZELOG_CALL DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
  (void)reserved;
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      OutputDebugStringA("ZELOG::DLL_PROCESS_ATTACH called\n");
      zelog::ModuleHandle = instance;
      zelog::ModuleLock = CreateMutexA(nullptr, FALSE, nullptr);
      return zelog::ModuleLock != nullptr ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      OutputDebugStringA("ZELOG::DLL_PROCESS_DETACH called\n");
      if (zelog::ModuleLock != nullptr) {
        CloseHandle(zelog::ModuleLock);
        zelog::ModuleLock = nullptr;
      }
      return TRUE;
    default:
      return TRUE;
  }
}
