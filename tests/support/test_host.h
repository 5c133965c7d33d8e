// A test host: the framework's real IHostServices behind a decorator that counts every call,
// can fail the k-th call of a slot, and can shrink the timeouts the module waits with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "host/host_services.h"
#include "host/status.h"

namespace zelto::testing {

// Every named slot of IHostServicesVtbl with its number: the one table the enum, the names the
// tests print and the test host's own vtable are made from.
#define ZELTO_HOST_SLOTS(X)      \
  X(QueryInterface, 0)           \
  X(AddRef, 1)                   \
  X(Release, 2)                  \
  X(CloseConfigKey, 3)           \
  X(OpenConfigKey, 8)            \
  X(QueryConfigValue, 9)         \
  X(AllocateBuffer, 25)          \
  X(Allocate, 26)                \
  X(Free, 27)                    \
  X(Sleep, 35)                   \
  X(CopyMemory, 37)              \
  X(PrepareHeaderValue, 42)      \
  X(ZeroMemory, 44)              \
  X(CopyCountedString, 49)       \
  X(CopyCountedWideString, 50)   \
  X(EqualCountedWideStrings, 52) \
  X(InitCountedWideString, 54)   \
  X(AcquireLock, 58)             \
  X(CreateEvent, 61)             \
  X(CreateLock, 63)              \
  X(DestroyEvent, 65)            \
  X(DestroyLock, 67)             \
  X(AtomicDecrement, 70)         \
  X(AtomicIncrement, 72)         \
  X(ReleaseLock, 74)             \
  X(ResetEvent, 76)              \
  X(SetEvent, 77)                \
  X(WaitEvent, 79)               \
  X(CreateThread, 80)            \
  X(CloseThread, 81)             \
  X(ExitThread, 82)              \
  X(WaitThread, 85)              \
  X(GetTime, 86)                 \
  X(SetComponentName, 87)

enum class HostSlot : unsigned {
#define ZELTO_HOST_SLOT_ENUMERATOR(Name, Number) Name = Number,
  ZELTO_HOST_SLOTS(ZELTO_HOST_SLOT_ENUMERATOR)
#undef ZELTO_HOST_SLOT_ENUMERATOR
};

// The slot's name as the vtable spells it; "?" for a number that names no slot.
const char* HostSlotName(HostSlot slot);
// The slot with that name, if there is one.
std::optional<HostSlot> HostSlotNamed(std::string_view name);
// GoogleTest prints a slot by its name.
void PrintTo(HostSlot slot, std::ostream* out);

struct DecoratedServices;

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // The decorated object. Every slot forwards to ProcessHostServices() unless a fault is armed.
  zelog::IHostServices* Services();

  // The k-th call of slot from now (k = 1 is the next one) fails, and only that call: Allocate
  // and AllocateBuffer return null, WaitEvent and WaitThread return HOST_E_TIMEOUT at once
  // without waiting, every other StatusCode slot returns status; slots without a result to fail
  // with are counted but always forwarded. Arming again replaces it.
  void FailCall(HostSlot slot, unsigned k, zelog::StatusCode status = zelog::HOST_E_UNAVAILABLE);
  // Every call of slot from the k-th on fails, as above, until Disarm.
  void FailCallsFrom(HostSlot slot, unsigned k,
                     zelog::StatusCode status = zelog::HOST_E_UNAVAILABLE);
  void Disarm();
  // True when an armed fault has fired since it was armed.
  bool FaultFired() const;

  // Calls of slot since construction or the last ResetCounts.
  unsigned CallCount(HostSlot slot) const;
  void ResetCounts();
  // WaitEvent calls that have been forwarded and have not returned yet. With no requester
  // waiting, one of them is the module's worker asleep.
  unsigned WaitsInProgress() const;

  // Timeouts given to WaitEvent and WaitThread are divided by divisor (at least 1 unit remains).
  void ShrinkTimeouts(std::uint32_t divisor);

  // AtomicIncrement (slot 72) still raises the count but answers word, as a host may: it
  // promises the raise, not the result.
  void AnswerIncrementsWith(std::uint32_t word);

  // Blocks from Allocate and AllocateBuffer not yet given back through Free.
  std::size_t LiveBlocks() const;

  // Freeing a block this host did not hand out, or freeing one twice, fails the current test.

 private:
  // Never freed: threads the module started may still call the decorated object after the
  // test that made it has ended.
  DecoratedServices* state_;
};

// For tests that call the module's internals directly: installs a TestHost's services and the
// framework's time formatter as the module's HostServices and TimeFormatter, and puts back
// null when it goes out of scope.
class ModuleReferencesScope {
 public:
  explicit ModuleReferencesScope(TestHost& host);
  ~ModuleReferencesScope();
  ModuleReferencesScope(const ModuleReferencesScope&) = delete;
  ModuleReferencesScope& operator=(const ModuleReferencesScope&) = delete;
};

}  // namespace zelto::testing
