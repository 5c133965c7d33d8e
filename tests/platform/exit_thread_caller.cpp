// Built without exceptions, as module code is: ExitThread must end a thread from here too.
#include "tests/platform/exit_thread_caller.h"
#include "platform/platform.h"

namespace zelto::testing {

DWORD ExitThroughExitThread(void* parameter) {
  ExitThread(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter)));
}

}  // namespace zelto::testing
