// IHostServices: memory, strings, locks, events, threads, the clock and the configuration
// store, as the host framework offers them. Slots not listed are reserved for the host.
//
// Each slot's comment is its contract: what a host must do for the module to be correct, and
// what the module relies on. Every slot may be called from any thread at any time unless its
// comment says otherwise; none of them calls back into the module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"
#include "host/counted_string.h"
#include "host/identifiers.h"
#include "host/status.h"

namespace zelog {

// Opaque handles the host hands out.
struct HostLockObject;
struct HostEventObject;
struct HostThreadObject;
struct HostConfigKeyObject;
using HostLock = HostLockObject*;
using HostEvent = HostEventObject*;
using HostThread = HostThreadObject*;
using HostConfigKey = HostConfigKeyObject*;

// A thread entry: the host passes two 32-bit words. The first identifies the thread to the host
// and goes back to ExitThread; the second is the argument given to CreateThread.
using HostThreadEntry = void(ZELOG_CALL*)(std::uint32_t first, std::uint32_t second);

// Timeouts and pauses are in 100-ns units; the clock counts 100-ns intervals since 1601-01-01 UTC.
constexpr std::uint32_t kHostTimeoutIdle = 30'000'000;      // 3 s
constexpr std::uint32_t kHostTimeoutRequest = 120'000'000;  // 12 s

// QueryConfigValue fills the buffer with this header, the value's name and its data; the
// 32-bit word at byte 8 is the data's offset from the start of the buffer.
struct ConfigValueInformation {
  std::uint32_t TitleIndex;
  std::uint32_t Type;  // 4: a 32-bit number
  std::uint32_t DataOffset;
  std::uint32_t DataLength;
  std::uint32_t NameLength;  // bytes of UTF-16 name that follow
};
static_assert(offsetof(ConfigValueInformation, DataOffset) == 8);
constexpr std::uint32_t kConfigValueTypeNumber = 4;

struct IHostServices;

struct IHostServicesVtbl {
  // The three slots of every interface. The module takes its one reference when it starts and
  // never looks at the counts these return.
  StatusCode(ZELOG_CALL* QueryInterface)(IHostServices* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(IHostServices* self);                                    // 1
  std::uint32_t(ZELOG_CALL* Release)(IHostServices* self);                                   // 2
  // Gives back a key from OpenConfigKey; the key is not used again.
  void(ZELOG_CALL* CloseConfigKey)(IHostServices* self, HostConfigKey key);  // 3
  void* Reserved4[4];
  // Opens a key of the configuration store by its path (NUL-terminated, backslash-separated,
  // e.g. u"Zelto\\Configuration\\ZELOG"); reserved is 0. On success *key is a key to pass to
  // QueryConfigValue and then to CloseConfigKey. On failure the module's switches stay off.
  StatusCode(ZELOG_CALL* OpenConfigKey)(IHostServices* self, const char16_t* path,
                                        std::uint32_t reserved, HostConfigKey* key);  // 8
  // Fills buffer (size bytes; the module passes 90) with a ConfigValueInformation, the value's
  // name and its data, and sets *length to the bytes used. A failure means the value is absent
  // or does not fit. On success DataOffset and DataLength describe data inside the buffer, so
  // the module may read the 32-bit number there without further checks.
  StatusCode(ZELOG_CALL* QueryConfigValue)(IHostServices* self, HostConfigKey key,
                                           const char16_t* name, void* buffer, std::uint32_t size,
                                           std::uint32_t* length);  // 9
  void* Reserved10[15];
  // As Allocate; the block goes back through Free.
  void*(ZELOG_CALL* AllocateBuffer)(IHostServices* self, std::uint32_t size);  // 25
  // A block of at least size bytes, aligned for any type, contents undefined; null when the host
  // cannot or will not give one (the module answers LOG_E_NO_MEMORY then). Any thread.
  void*(ZELOG_CALL* Allocate)(IHostServices* self, std::uint32_t size);  // 26
  // Gives back a block from Allocate or AllocateBuffer, possibly on another thread than the one
  // that allocated it (entries are made on the reporting threads and freed on the worker).
  void(ZELOG_CALL* Free)(IHostServices* self, void* block);  // 27
  void* Reserved28[7];
  // Returns after duration 100-ns units; 0 only yields the processor. reserved is 0.
  void(ZELOG_CALL* Sleep)(IHostServices* self, std::uint32_t duration,
                          std::uint32_t reserved);  // 35
  void* Reserved36[1];
  // Copies count bytes; the ranges may overlap. Nothing happens for a null pointer or 0 bytes.
  void(ZELOG_CALL* CopyMemory)(IHostServices* self, void* destination, const void* source,
                               std::uint32_t count);  // 37
  void* Reserved38[4];
  // Turns a header value into the word that IWebRequest::SetHeader takes beside the header's
  // name. The module passes the same text twice. The text must stay valid until the answer's
  // headers are sent, which for the module's literal values is always the case.
  std::uintptr_t(ZELOG_CALL* PrepareHeaderValue)(IHostServices* self, const char* value,
                                                 const char* sameValue);  // 42
  void* Reserved43[1];
  // Clears count bytes; nothing happens for a null pointer or 0 bytes.
  void(ZELOG_CALL* ZeroMemory)(IHostServices* self, void* destination, std::uint32_t count);  // 44
  void* Reserved45[4];
  // Copies as much of source's text as fits destination->MaximumLength, sets destination->Length
  // and adds a NUL after the text only when room remains. Never writes past MaximumLength. A
  // failure (HOST_E_BUFFER_TOO_SMALL) says the text was cut; the copied part is still valid.
  StatusCode(ZELOG_CALL* CopyCountedString)(IHostServices* self, CountedString* destination,
                                            const CountedString* source);  // 49
  // As CopyCountedString for UTF-16 text; lengths are in bytes and always even.
  StatusCode(ZELOG_CALL* CopyCountedWideString)(IHostServices* self, CountedWideString* destination,
                                                const CountedWideString* source);  // 50
  void* Reserved51[1];
  // 1 when both describe the same text, else 0; ignoreCase 1 folds ASCII letters only (the
  // module compares query names, method names and log file names with it).
  std::uint8_t(ZELOG_CALL* EqualCountedWideStrings)(IHostServices* self, const CountedWideString* a,
                                                    const CountedWideString* b,
                                                    std::uint8_t ignoreCase);  // 52
  void* Reserved53[1];
  // Makes destination describe a NUL-terminated text without copying it (Length without the NUL,
  // MaximumLength with it); the text must outlive destination's use.
  void(ZELOG_CALL* InitCountedWideString)(IHostServices* self, CountedWideString* destination,
                                          const char16_t* text);  // 54
  void* Reserved55[3];
  // Takes the lock; wait 1 waits as long as it takes, 0 fails at once (HOST_E_TIMEOUT) when
  // another thread holds it. The holder may take it again; each take needs its release. The
  // module treats a failure as "not held" and gives up the operation.
  StatusCode(ZELOG_CALL* AcquireLock)(IHostServices* self, HostLock lock,
                                      std::uint32_t wait);  // 58
  void* Reserved59[2];
  // An auto-reset event, not signalled; flags are 0. See SetEvent and WaitEvent.
  StatusCode(ZELOG_CALL* CreateEvent)(IHostServices* self, std::uint32_t flags,
                                      HostEvent* event);  // 61
  void* Reserved62[1];
  // A lock that nobody holds.
  StatusCode(ZELOG_CALL* CreateLock)(IHostServices* self, HostLock* lock);  // 63
  void* Reserved64[1];
  // Frees an event nobody waits on any more.
  void(ZELOG_CALL* DestroyEvent)(IHostServices* self, HostEvent event);  // 65
  void* Reserved66[1];
  // Frees a lock, also one the calling thread still holds; no other thread may be waiting for
  // it. The module relies on this when it tears down the worker's queue with its lock taken.
  void(ZELOG_CALL* DestroyLock)(IHostServices* self, HostLock lock);  // 67
  void* Reserved68[2];
  // Lowers the 32-bit count at the address by one, atomically, and returns the new value. The
  // module frees an object when this returns 0, so the value must be exactly the result of this
  // decrement, never a second read.
  std::uint32_t(ZELOG_CALL* AtomicDecrement)(IHostServices* self, std::uint32_t* count);  // 70
  void* Reserved71[1];
  // Raises the 32-bit count at the address by one, atomically. What it returns is not promised
  // (hosts differ): a caller that needs the new value reads the count itself.
  std::uint32_t(ZELOG_CALL* AtomicIncrement)(IHostServices* self, std::uint32_t* count);  // 72
  void* Reserved73[1];
  // Gives back one take of the lock by the calling thread; from any other thread it does nothing.
  void(ZELOG_CALL* ReleaseLock)(IHostServices* self, HostLock lock);  // 74
  void* Reserved75[1];
  // Makes the event not signalled; reserved is 0.
  StatusCode(ZELOG_CALL* ResetEvent)(IHostServices* self, HostEvent event,
                                     std::uint32_t reserved);  // 76
  // Signals the event: one waiter goes on, or, when nobody waits, the next wait is satisfied at
  // once. Setting an event that is already signalled changes nothing. reserved is 0.
  StatusCode(ZELOG_CALL* SetEvent)(IHostServices* self, HostEvent event,
                                   std::uint32_t reserved);  // 77
  void* Reserved78[1];
  // Waits up to timeout 100-ns units for the event; a satisfied wait resets it. 0 when signalled,
  // a failure (HOST_E_TIMEOUT) when the time ran out first. The module's timeouts are
  // kHostTimeoutIdle and kHostTimeoutRequest; any failure ends a request's wait as a timeout.
  StatusCode(ZELOG_CALL* WaitEvent)(IHostServices* self, HostEvent event, std::uint32_t timeout,
                                    std::uint32_t reserved);  // 79
  // Starts entry(first, argument) on a new thread: first is the host's own id of that thread,
  // which the thread hands back to ExitThread. flags are 1. *thread is a handle for WaitThread
  // and CloseThread; a failure means no thread runs.
  StatusCode(ZELOG_CALL* CreateThread)(IHostServices* self, std::uint32_t flags,
                                       HostThreadEntry entry, std::uint32_t argument,
                                       HostThread* thread);  // 80
  // Gives back the handle; a thread still running goes on.
  void(ZELOG_CALL* CloseThread)(IHostServices* self, HostThread thread);  // 81
  // Ends the calling thread when first is its own id from CreateThread, with exit code code;
  // flags are 1. It does not return then.
  void(ZELOG_CALL* ExitThread)(IHostServices* self, std::uint32_t first, std::uint32_t code,
                               std::uint32_t flags);  // 82
  void* Reserved83[2];
  // Waits up to timeout 100-ns units for the thread to end: 0 when it has ended, a failure
  // (HOST_E_TIMEOUT) when it still runs.
  StatusCode(ZELOG_CALL* WaitThread)(IHostServices* self, HostThread thread, std::uint32_t timeout,
                                     std::uint32_t reserved);  // 85
  // Stores the current time: 100-ns intervals since 1601-01-01 UTC. Cheap; called once per entry
  // on the reporting thread.
  void(ZELOG_CALL* GetTime)(IHostServices* self, std::uint64_t* time);  // 86
  // Tells the host which component speaks (the module says "ZELTO-LOG" once at start-up); the
  // host copies the text.
  StatusCode(ZELOG_CALL* SetComponentName)(IHostServices* self, const char* name);  // 87
};

struct IHostServices {
  const IHostServicesVtbl* Vtbl;
};

ZELOG_SLOT(IHostServicesVtbl, QueryInterface, 0);
ZELOG_SLOT(IHostServicesVtbl, AddRef, 1);
ZELOG_SLOT(IHostServicesVtbl, Release, 2);
ZELOG_SLOT(IHostServicesVtbl, CloseConfigKey, 3);
ZELOG_SLOT(IHostServicesVtbl, OpenConfigKey, 8);
ZELOG_SLOT(IHostServicesVtbl, QueryConfigValue, 9);
ZELOG_SLOT(IHostServicesVtbl, AllocateBuffer, 25);
ZELOG_SLOT(IHostServicesVtbl, Allocate, 26);
ZELOG_SLOT(IHostServicesVtbl, Free, 27);
ZELOG_SLOT(IHostServicesVtbl, Sleep, 35);
ZELOG_SLOT(IHostServicesVtbl, CopyMemory, 37);
ZELOG_SLOT(IHostServicesVtbl, PrepareHeaderValue, 42);
ZELOG_SLOT(IHostServicesVtbl, ZeroMemory, 44);
ZELOG_SLOT(IHostServicesVtbl, CopyCountedString, 49);
ZELOG_SLOT(IHostServicesVtbl, CopyCountedWideString, 50);
ZELOG_SLOT(IHostServicesVtbl, EqualCountedWideStrings, 52);
ZELOG_SLOT(IHostServicesVtbl, InitCountedWideString, 54);
ZELOG_SLOT(IHostServicesVtbl, AcquireLock, 58);
ZELOG_SLOT(IHostServicesVtbl, CreateEvent, 61);
ZELOG_SLOT(IHostServicesVtbl, CreateLock, 63);
ZELOG_SLOT(IHostServicesVtbl, DestroyEvent, 65);
ZELOG_SLOT(IHostServicesVtbl, DestroyLock, 67);
ZELOG_SLOT(IHostServicesVtbl, AtomicDecrement, 70);
ZELOG_SLOT(IHostServicesVtbl, AtomicIncrement, 72);
ZELOG_SLOT(IHostServicesVtbl, ReleaseLock, 74);
ZELOG_SLOT(IHostServicesVtbl, ResetEvent, 76);
ZELOG_SLOT(IHostServicesVtbl, SetEvent, 77);
ZELOG_SLOT(IHostServicesVtbl, WaitEvent, 79);
ZELOG_SLOT(IHostServicesVtbl, CreateThread, 80);
ZELOG_SLOT(IHostServicesVtbl, CloseThread, 81);
ZELOG_SLOT(IHostServicesVtbl, ExitThread, 82);
ZELOG_SLOT(IHostServicesVtbl, WaitThread, 85);
ZELOG_SLOT(IHostServicesVtbl, GetTime, 86);
ZELOG_SLOT(IHostServicesVtbl, SetComponentName, 87);
static_assert(sizeof(IHostServicesVtbl) == 88 * sizeof(void*));

// Calls through the vtable, one for each slot the module uses (see host/call.h).
inline std::uint32_t IHostServices_Release(IHostServices* self) {
  return self->Vtbl->Release(self);
}
inline void IHostServices_CloseConfigKey(IHostServices* self, HostConfigKey key) {
  self->Vtbl->CloseConfigKey(self, key);
}
inline StatusCode IHostServices_OpenConfigKey(IHostServices* self, const char16_t* path,
                                              std::uint32_t reserved, HostConfigKey* key) {
  return self->Vtbl->OpenConfigKey(self, path, reserved, key);
}
inline StatusCode IHostServices_QueryConfigValue(IHostServices* self, HostConfigKey key,
                                                 const char16_t* name, void* buffer,
                                                 std::uint32_t size, std::uint32_t* length) {
  return self->Vtbl->QueryConfigValue(self, key, name, buffer, size, length);
}
inline void* IHostServices_AllocateBuffer(IHostServices* self, std::uint32_t size) {
  return self->Vtbl->AllocateBuffer(self, size);
}
inline void* IHostServices_Allocate(IHostServices* self, std::uint32_t size) {
  return self->Vtbl->Allocate(self, size);
}
inline void IHostServices_Free(IHostServices* self, void* block) { self->Vtbl->Free(self, block); }
inline void IHostServices_Sleep(IHostServices* self, std::uint32_t duration,
                                std::uint32_t reserved) {
  self->Vtbl->Sleep(self, duration, reserved);
}
inline void IHostServices_CopyMemory(IHostServices* self, void* destination, const void* source,
                                     std::uint32_t count) {
  self->Vtbl->CopyMemory(self, destination, source, count);
}
inline std::uintptr_t IHostServices_PrepareHeaderValue(IHostServices* self, const char* value,
                                                       const char* sameValue) {
  return self->Vtbl->PrepareHeaderValue(self, value, sameValue);
}
inline void IHostServices_ZeroMemory(IHostServices* self, void* destination, std::uint32_t count) {
  self->Vtbl->ZeroMemory(self, destination, count);
}
inline StatusCode IHostServices_CopyCountedString(IHostServices* self, CountedString* destination,
                                                  const CountedString* source) {
  return self->Vtbl->CopyCountedString(self, destination, source);
}
inline StatusCode IHostServices_CopyCountedWideString(IHostServices* self,
                                                      CountedWideString* destination,
                                                      const CountedWideString* source) {
  return self->Vtbl->CopyCountedWideString(self, destination, source);
}
inline std::uint8_t IHostServices_EqualCountedWideStrings(IHostServices* self,
                                                          const CountedWideString* a,
                                                          const CountedWideString* b,
                                                          std::uint8_t ignoreCase) {
  return self->Vtbl->EqualCountedWideStrings(self, a, b, ignoreCase);
}
inline void IHostServices_InitCountedWideString(IHostServices* self, CountedWideString* destination,
                                                const char16_t* text) {
  self->Vtbl->InitCountedWideString(self, destination, text);
}
inline StatusCode IHostServices_AcquireLock(IHostServices* self, HostLock lock,
                                            std::uint32_t wait) {
  return self->Vtbl->AcquireLock(self, lock, wait);
}
inline StatusCode IHostServices_CreateEvent(IHostServices* self, std::uint32_t flags,
                                            HostEvent* event) {
  return self->Vtbl->CreateEvent(self, flags, event);
}
inline StatusCode IHostServices_CreateLock(IHostServices* self, HostLock* lock) {
  return self->Vtbl->CreateLock(self, lock);
}
inline void IHostServices_DestroyEvent(IHostServices* self, HostEvent event) {
  self->Vtbl->DestroyEvent(self, event);
}
inline void IHostServices_DestroyLock(IHostServices* self, HostLock lock) {
  self->Vtbl->DestroyLock(self, lock);
}
inline std::uint32_t IHostServices_AtomicDecrement(IHostServices* self, std::uint32_t* count) {
  return self->Vtbl->AtomicDecrement(self, count);
}
inline std::uint32_t IHostServices_AtomicIncrement(IHostServices* self, std::uint32_t* count) {
  return self->Vtbl->AtomicIncrement(self, count);
}
inline void IHostServices_ReleaseLock(IHostServices* self, HostLock lock) {
  self->Vtbl->ReleaseLock(self, lock);
}
inline StatusCode IHostServices_ResetEvent(IHostServices* self, HostEvent event,
                                           std::uint32_t reserved) {
  return self->Vtbl->ResetEvent(self, event, reserved);
}
inline StatusCode IHostServices_SetEvent(IHostServices* self, HostEvent event,
                                         std::uint32_t reserved) {
  return self->Vtbl->SetEvent(self, event, reserved);
}
inline StatusCode IHostServices_WaitEvent(IHostServices* self, HostEvent event,
                                          std::uint32_t timeout, std::uint32_t reserved) {
  return self->Vtbl->WaitEvent(self, event, timeout, reserved);
}
inline StatusCode IHostServices_CreateThread(IHostServices* self, std::uint32_t flags,
                                             HostThreadEntry entry, std::uint32_t argument,
                                             HostThread* thread) {
  return self->Vtbl->CreateThread(self, flags, entry, argument, thread);
}
inline void IHostServices_CloseThread(IHostServices* self, HostThread thread) {
  self->Vtbl->CloseThread(self, thread);
}
inline void IHostServices_ExitThread(IHostServices* self, std::uint32_t first, std::uint32_t code,
                                     std::uint32_t flags) {
  self->Vtbl->ExitThread(self, first, code, flags);
}
inline StatusCode IHostServices_WaitThread(IHostServices* self, HostThread thread,
                                           std::uint32_t timeout, std::uint32_t reserved) {
  return self->Vtbl->WaitThread(self, thread, timeout, reserved);
}
inline void IHostServices_GetTime(IHostServices* self, std::uint64_t* time) {
  self->Vtbl->GetTime(self, time);
}
inline StatusCode IHostServices_SetComponentName(IHostServices* self, const char* name) {
  return self->Vtbl->SetComponentName(self, name);
}

}  // namespace zelog
