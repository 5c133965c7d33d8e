// The module instance handle and the module-wide lock that serialises every one-time set-up.
#pragma once

#include "host/status.h"
#include "platform/platform.h"

namespace zelog {

// Kept at process attach; registration reads the module's own path through it.
extern HINSTANCE ModuleHandle;
// A Windows mutex, so the thread that holds it may take it again (each wait needs a release).
// Exists from process attach to process detach.
extern HANDLE ModuleLock;

// Both always return 0: a failed wait on the module's own mutex has no remedy here.
StatusCode LockModule();
StatusCode UnlockModule();

}  // namespace zelog
