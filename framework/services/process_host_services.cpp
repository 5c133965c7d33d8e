/*
 * Answers the calls of the IHostServices function table for the whole process. A caller takes the
 * one shared object from ProcessHostServices and calls through its table; the slots for
 * configuration, memory, strings, locks, events and threads check nothing themselves and pass
 * their arguments on to the helpers, while sleeping, raw copies, atomic counts and the clock are
 * done here. The object holds no state of its own: the reference count and the component name live
 * beside it and are shared by all threads. SetComponentName stores the name that the rest of the
 * program reads back with ComponentName, and the name is empty until then.
 */
#include "framework/services/process_host_services.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/config/config_keys.h"
#include "framework/services/counted_strings.h"
#include "framework/services/events.h"
#include "framework/services/locks.h"
#include "framework/services/memory.h"
#include "framework/services/mutex.h"
#include "framework/services/query_interface.h"
#include "framework/services/threads.h"
#include "framework/services/timeouts.h"

namespace zelto {
namespace {

using zelog::IHostServices;
using zelog::StatusCode;

// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr std::uint64_t kUnixEpochInHostTime = 116'444'736'000'000'000ULL;

// Starts at one, so the first AddRef answers 2 and its matching Release answers 1. Reaching zero
// triggers nothing.
std::atomic<std::uint32_t> references{1};

// Names may be set on one thread and read on another, and a std::string must not be read while it
// is being assigned.
Mutex nameGuard;
std::string componentName GUARDED_BY(nameGuard);

StatusCode ZELOG_CALL QueryInterface(IHostServices* self, const GUID* iid, void** out) {
  return AnswerQueryInterface(self, iid, out, zelog::IID_IHostServices);
}

std::uint32_t ZELOG_CALL AddRef(IHostServices*) { return references.fetch_add(1) + 1; }

// The process object outlives every reference; the count is only kept.
std::uint32_t ZELOG_CALL Release(IHostServices*) { return references.fetch_sub(1) - 1; }

void ZELOG_CALL CloseKey(IHostServices*, zelog::HostConfigKey key) { CloseConfigKey(key); }

// The unnamed 32-bit argument is part of the slot's signature but is dropped, so whatever a caller
// passes there has no effect.
StatusCode ZELOG_CALL OpenKey(IHostServices*, const char16_t* path, std::uint32_t,
                              zelog::HostConfigKey* key) {
  return OpenConfigKey(path, key);
}

StatusCode ZELOG_CALL QueryValue(IHostServices*, zelog::HostConfigKey key, const char16_t* name,
                                 void* buffer, std::uint32_t size, std::uint32_t* length) {
  return QueryConfigValue(key, name, buffer, size, length);
}

// A block of 0 bytes is still a block of its own, so callers can tell blocks apart.
void* ZELOG_CALL Allocate(IHostServices*, std::uint32_t size) { return AllocateHostBlock(size); }

// Takes blocks from either allocation slot, and no other pointer: the header read on freeing lies
// directly in front of the block.
void ZELOG_CALL Free(IHostServices*, void* block) { FreeHostBlock(block); }

// duration counts 100-ns units, so 10,000 sleeps for at least 1 ms. 0xFFFFFFFF is an ordinary
// length here, about 429 seconds, whereas WaitEvent takes it as no limit.
void ZELOG_CALL Sleep(IHostServices*, std::uint32_t duration, std::uint32_t) {
  if (duration == 0) {
    // Zero offers the processor to other threads, which a sleep of no length need not do.
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(HostDuration(duration));
  }
}

void ZELOG_CALL CopyMemory(IHostServices*, void* destination, const void* source,
                           std::uint32_t count) {
  if (destination == nullptr || source == nullptr || count == 0) return;
  // memmove rather than memcpy, so the two ranges may overlap.
  std::memmove(destination, source, count);
}

// The web bridge's SetHeader reads the word back as the value text's address.
std::uintptr_t ZELOG_CALL PrepareHeaderValue(IHostServices*, const char* value, const char*) {
  return reinterpret_cast<std::uintptr_t>(value);
}

void ZELOG_CALL ZeroMemory(IHostServices*, void* destination, std::uint32_t count) {
  // memset must not be given a null pointer even for 0 bytes, so both cases leave early.
  if (destination == nullptr || count == 0) return;
  std::memset(destination, 0, count);
}

StatusCode ZELOG_CALL CopyString(IHostServices*, zelog::CountedString* destination,
                                 const zelog::CountedString* source) {
  return CopyCounted(destination, source);
}

StatusCode ZELOG_CALL CopyWideString(IHostServices*, zelog::CountedWideString* destination,
                                     const zelog::CountedWideString* source) {
  return CopyCountedWide(destination, source);
}

std::uint8_t ZELOG_CALL EqualWideStrings(IHostServices*, const zelog::CountedWideString* a,
                                         const zelog::CountedWideString* b,
                                         std::uint8_t ignoreCase) {
  return EqualCountedWide(a, b, ignoreCase);
}

void ZELOG_CALL InitWideString(IHostServices*, zelog::CountedWideString* destination,
                               const char16_t* text) {
  InitCountedWide(destination, text);
}

StatusCode ZELOG_CALL AcquireLock(IHostServices*, zelog::HostLock lock, std::uint32_t wait) {
  return AcquireHostLock(lock, wait);
}

StatusCode ZELOG_CALL CreateEvent(IHostServices*, std::uint32_t flags, zelog::HostEvent* event) {
  return CreateHostEvent(flags, event);
}

StatusCode ZELOG_CALL CreateLock(IHostServices*, zelog::HostLock* lock) {
  return CreateHostLock(lock);
}

void ZELOG_CALL DestroyEvent(IHostServices*, zelog::HostEvent event) { DestroyHostEvent(event); }

void ZELOG_CALL DestroyLock(IHostServices*, zelog::HostLock lock) { DestroyHostLock(lock); }

// Works on a plain word in the caller's memory, which must be aligned for atomic use and must not
// be accessed non-atomically by another thread at the same time. The answer is the value after the
// step: of two threads that release a count of 2, one gets 1 and the other 0, so just one of them
// sees the last release. A count of 0 wraps to 0xFFFFFFFF.
std::uint32_t ZELOG_CALL AtomicDecrement(IHostServices*, std::uint32_t* count) {
  if (count == nullptr) return 0;
  return std::atomic_ref<std::uint32_t>(*count).fetch_sub(1) - 1;
}

std::uint32_t ZELOG_CALL AtomicIncrement(IHostServices*, std::uint32_t* count) {
  if (count == nullptr) return 0;
  return std::atomic_ref<std::uint32_t>(*count).fetch_add(1) + 1;
}

// Reports nothing back, so a caller cannot tell from here whether the lock became free or is still
// held by an outer acquisition.
void ZELOG_CALL ReleaseLock(IHostServices*, zelog::HostLock lock) { ReleaseHostLock(lock); }

StatusCode ZELOG_CALL ResetEvent(IHostServices*, zelog::HostEvent event, std::uint32_t) {
  return ResetHostEvent(event);
}

StatusCode ZELOG_CALL SetEvent(IHostServices*, zelog::HostEvent event, std::uint32_t) {
  return SetHostEvent(event);
}

// A wait that succeeds also uses up the signal, so a second wait needs a new SetEvent.
StatusCode ZELOG_CALL WaitEvent(IHostServices*, zelog::HostEvent event, std::uint32_t timeout,
                                std::uint32_t) {
  return WaitHostEvent(event, timeout);
}

StatusCode ZELOG_CALL CreateThread(IHostServices*, std::uint32_t flags,
                                   zelog::HostThreadEntry entry, std::uint32_t argument,
                                   zelog::HostThread* thread) {
  return CreateHostThread(flags, entry, argument, thread);
}

void ZELOG_CALL CloseThread(IHostServices*, zelog::HostThread thread) { CloseHostThread(thread); }

void ZELOG_CALL ExitThread(IHostServices*, std::uint32_t first, std::uint32_t code, std::uint32_t) {
  ExitHostThread(first, code);
}

StatusCode ZELOG_CALL WaitThread(IHostServices*, zelog::HostThread thread, std::uint32_t timeout,
                                 std::uint32_t) {
  return WaitHostThread(thread, timeout);
}

// Wall-clock time, which may jump when the system clock is set, so it does not suit measuring
// intervals.
void ZELOG_CALL GetTime(IHostServices*, std::uint64_t* time) {
  if (time == nullptr) return;
  // One second after the Unix epoch counts 10,000,000 units and gives 116,444,736,010,000,000. A
  // clock set before 1970 gives a negative count, and the unsigned addition wraps round to the
  // right earlier time.
  const auto sinceUnixEpoch =
      std::chrono::duration_cast<HostDuration>(std::chrono::system_clock::now().time_since_epoch());
  *time = kUnixEpochInHostTime + static_cast<std::uint64_t>(sinceUnixEpoch.count());
}

// Copies the text, so the caller may reuse its buffer afterwards. A later name replaces the
// earlier one; null is refused and leaves it as it was.
StatusCode ZELOG_CALL SetComponentName(IHostServices*, const char* name) {
  if (name == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  MutexLock guard(nameGuard);
  componentName = name;
  return zelog::LOG_S_OK;
}

// Callers reach a function by its position, so the reserved entries must stay to keep the later
// ones in place. The designators have to follow the declaration order of the table, or the
// compiler rejects them. Both allocation slots share one function, which is why one Free serves
// them.
constexpr zelog::IHostServicesVtbl kVtbl = {
    .QueryInterface = QueryInterface,
    .AddRef = AddRef,
    .Release = Release,
    .CloseConfigKey = CloseKey,
    .Reserved4 = {},
    .OpenConfigKey = OpenKey,
    .QueryConfigValue = QueryValue,
    .Reserved10 = {},
    .AllocateBuffer = Allocate,
    .Allocate = Allocate,
    .Free = Free,
    .Reserved28 = {},
    .Sleep = Sleep,
    .Reserved36 = {},
    .CopyMemory = CopyMemory,
    .Reserved38 = {},
    .PrepareHeaderValue = PrepareHeaderValue,
    .Reserved43 = {},
    .ZeroMemory = ZeroMemory,
    .Reserved45 = {},
    .CopyCountedString = CopyString,
    .CopyCountedWideString = CopyWideString,
    .Reserved51 = {},
    .EqualCountedWideStrings = EqualWideStrings,
    .Reserved53 = {},
    .InitCountedWideString = InitWideString,
    .Reserved55 = {},
    .AcquireLock = AcquireLock,
    .Reserved59 = {},
    .CreateEvent = CreateEvent,
    .Reserved62 = {},
    .CreateLock = CreateLock,
    .Reserved64 = {},
    .DestroyEvent = DestroyEvent,
    .Reserved66 = {},
    .DestroyLock = DestroyLock,
    .Reserved68 = {},
    .AtomicDecrement = AtomicDecrement,
    .Reserved71 = {},
    .AtomicIncrement = AtomicIncrement,
    .Reserved73 = {},
    .ReleaseLock = ReleaseLock,
    .Reserved75 = {},
    .ResetEvent = ResetEvent,
    .SetEvent = SetEvent,
    .Reserved78 = {},
    .WaitEvent = WaitEvent,
    .CreateThread = CreateThread,
    .CloseThread = CloseThread,
    .ExitThread = ExitThread,
    .Reserved83 = {},
    .WaitThread = WaitThread,
    .GetTime = GetTime,
    .SetComponentName = SetComponentName,
};

zelog::IHostServices processServices{&kVtbl};

}  // namespace

// Hands out the same address each time and does not count a reference for the caller.
zelog::IHostServices* ProcessHostServices() { return &processServices; }

// Returns a copy made while the mutex is still held, so a later SetComponentName cannot change the
// text under the caller.
std::string ComponentName() {
  MutexLock guard(nameGuard);
  return componentName;
}

}  // namespace zelto
