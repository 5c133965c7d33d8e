#pragma once

#include "platform/platform.h"

namespace zelto::testing {

// A thread routine that leaves through ExitThread with its parameter as the exit code.
DWORD ExitThroughExitThread(void* parameter);

}  // namespace zelto::testing
