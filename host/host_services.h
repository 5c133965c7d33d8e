// IHostServices: memory, strings, locks, events, threads, the clock and the configuration
// store, as the host framework offers them. Slots not listed are reserved for the host.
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
  StatusCode(ZELOG_CALL* QueryInterface)(IHostServices* self, const GUID* iid, void** out);  // 0
  std::uint32_t(ZELOG_CALL* AddRef)(IHostServices* self);                                     // 1
  std::uint32_t(ZELOG_CALL* Release)(IHostServices* self);                                    // 2
  void(ZELOG_CALL* CloseConfigKey)(IHostServices* self, HostConfigKey key);                  // 3
  void* Reserved4[4];
  StatusCode(ZELOG_CALL* OpenConfigKey)(IHostServices* self, const char16_t* path,
                                        std::uint32_t reserved, HostConfigKey* key);  // 8
  StatusCode(ZELOG_CALL* QueryConfigValue)(IHostServices* self, HostConfigKey key,
                                           const char16_t* name, void* buffer,
                                           std::uint32_t size, std::uint32_t* length);  // 9
  void* Reserved10[15];
  void*(ZELOG_CALL* AllocateBuffer)(IHostServices* self, std::uint32_t size);  // 25
  void*(ZELOG_CALL* Allocate)(IHostServices* self, std::uint32_t size);        // 26
  void(ZELOG_CALL* Free)(IHostServices* self, void* block);                    // 27
  void* Reserved28[7];
  void(ZELOG_CALL* Sleep)(IHostServices* self, std::uint32_t duration, std::uint32_t reserved);  // 35
  void* Reserved36[1];
  void(ZELOG_CALL* CopyMemory)(IHostServices* self, void* destination, const void* source,
                               std::uint32_t count);  // 37
  void* Reserved38[4];
  std::uintptr_t(ZELOG_CALL* PrepareHeaderValue)(IHostServices* self, const char* value,
                                                 const char* sameValue);  // 42
  void* Reserved43[1];
  void(ZELOG_CALL* ZeroMemory)(IHostServices* self, void* destination, std::uint32_t count);  // 44
  void* Reserved45[4];
  StatusCode(ZELOG_CALL* CopyCountedString)(IHostServices* self, CountedString* destination,
                                            const CountedString* source);  // 49
  StatusCode(ZELOG_CALL* CopyCountedWideString)(IHostServices* self,
                                                CountedWideString* destination,
                                                const CountedWideString* source);  // 50
  void* Reserved51[1];
  std::uint8_t(ZELOG_CALL* EqualCountedWideStrings)(IHostServices* self,
                                                    const CountedWideString* a,
                                                    const CountedWideString* b,
                                                    std::uint8_t ignoreCase);  // 52
  void* Reserved53[1];
  void(ZELOG_CALL* InitCountedWideString)(IHostServices* self, CountedWideString* destination,
                                          const char16_t* text);  // 54
  void* Reserved55[3];
  StatusCode(ZELOG_CALL* AcquireLock)(IHostServices* self, HostLock lock, std::uint32_t wait);  // 58
  void* Reserved59[2];
  StatusCode(ZELOG_CALL* CreateEvent)(IHostServices* self, std::uint32_t flags, HostEvent* event);  // 61
  void* Reserved62[1];
  StatusCode(ZELOG_CALL* CreateLock)(IHostServices* self, HostLock* lock);  // 63
  void* Reserved64[1];
  void(ZELOG_CALL* DestroyEvent)(IHostServices* self, HostEvent event);  // 65
  void* Reserved66[1];
  void(ZELOG_CALL* DestroyLock)(IHostServices* self, HostLock lock);  // 67
  void* Reserved68[2];
  std::uint32_t(ZELOG_CALL* AtomicDecrement)(IHostServices* self, std::uint32_t* count);  // 70
  void* Reserved71[1];
  std::uint32_t(ZELOG_CALL* AtomicIncrement)(IHostServices* self, std::uint32_t* count);  // 72
  void* Reserved73[1];
  void(ZELOG_CALL* ReleaseLock)(IHostServices* self, HostLock lock);  // 74
  void* Reserved75[1];
  StatusCode(ZELOG_CALL* ResetEvent)(IHostServices* self, HostEvent event, std::uint32_t reserved);  // 76
  StatusCode(ZELOG_CALL* SetEvent)(IHostServices* self, HostEvent event, std::uint32_t reserved);    // 77
  void* Reserved78[1];
  StatusCode(ZELOG_CALL* WaitEvent)(IHostServices* self, HostEvent event, std::uint32_t timeout,
                                    std::uint32_t reserved);  // 79
  StatusCode(ZELOG_CALL* CreateThread)(IHostServices* self, std::uint32_t flags,
                                       HostThreadEntry entry, std::uint32_t argument,
                                       HostThread* thread);                     // 80
  void(ZELOG_CALL* CloseThread)(IHostServices* self, HostThread thread);        // 81
  void(ZELOG_CALL* ExitThread)(IHostServices* self, std::uint32_t first, std::uint32_t code,
                               std::uint32_t flags);  // 82
  void* Reserved83[2];
  StatusCode(ZELOG_CALL* WaitThread)(IHostServices* self, HostThread thread, std::uint32_t timeout,
                                     std::uint32_t reserved);                    // 85
  void(ZELOG_CALL* GetTime)(IHostServices* self, std::uint64_t* time);           // 86
  StatusCode(ZELOG_CALL* SetComponentName)(IHostServices* self, const char* name);  // 87
};

struct IHostServices {
  const IHostServicesVtbl* Vtbl;
};

#define ZELOG_SLOT(Vtbl, Slot, N) static_assert(offsetof(Vtbl, Slot) == (N) * sizeof(void*), #Slot)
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

}  // namespace zelog
