/*
 * Wraps the process's real host services in a vtable that counts calls, injects faults, shortens
 * waits and tracks heap blocks. The module calls through the decorated object; each entry finds
 * its state from the object's address, asks TakeCall whether the armed fault applies, and
 * otherwise passes the call to the real services. Tests steer the same state through TestHost from
 * other threads, so it is held in atomics or under one mutex. ModuleReferencesScope puts the
 * object into the module's globals, and a destroyed host's state is kept because late calls may
 * still reach it.
 */
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <ostream>
#include <set>
#include <type_traits>
#include <vector>

#include "framework/services/mutex.h"
#include "framework/services/process_host_services.h"
#include "framework/time_formatter/process_time_formatter.h"
#include "host/module_references.h"

namespace zelto::testing {

using zelog::IHostServices;
using zelog::IHostServicesVtbl;
using zelog::StatusCode;

// Each vtable entry is one pointer wide, reserved ones included, so this counts the slots. As it
// is one past the last slot, it also serves as the armedSlot value that matches no call.
constexpr std::size_t kSlotCount = sizeof(IHostServicesVtbl) / sizeof(void*);

// Shared by a TestHost and every module thread that calls its services.
struct DecoratedServices {
  IHostServices base;  // first: the decorated object is the state's address
  std::array<std::atomic<unsigned>, kSlotCount> counts{};
  std::atomic<std::uint32_t> divisor{1};
  std::atomic<bool> retired{false};
  std::atomic<unsigned> waiting{0};  // WaitEvent calls forwarded and not yet returned
  std::atomic<bool> incrementAnswered{false};
  std::atomic<std::uint32_t> incrementAnswer{0};
  // The slot of the armed fault, kSlotCount when none: calls of any other slot pass without
  // the guard, so the module's threads do not queue on the test host.
  std::atomic<unsigned> armedSlot{kSlotCount};

  Mutex guard;
  // The one fault that can be armed at a time. seen counts calls of its slot since arming, apart
  // from counts, so ResetCounts does not shift which call fails.
  struct Fault {
    bool armed = false;
    bool repeating = false;
    unsigned slot = 0;
    unsigned k = 0;
    unsigned seen = 0;
    StatusCode status = 0;
    bool fired = false;
  } fault GUARDED_BY(guard);
  // Blocks handed out and not yet freed; Free accepts only these, and LiveBlocks reports how many
  // there are.
  std::set<void*> blocks GUARDED_BY(guard);

  // Counts the call and tells whether the armed fault takes it.
  bool TakeCall(unsigned slot) {
    // Counting comes before the fault check, so failed calls are counted too.
    counts[slot].fetch_add(1, std::memory_order_relaxed);
    if (armedSlot.load() != slot) return false;
    MutexLock lock(guard);
    // Looked at again under the guard, since the fault may have been disarmed or replaced after
    // armedSlot was read.
    if (!fault.armed || fault.slot != slot) return false;
    ++fault.seen;
    // With k = 3 the first two calls pass and the third fails; a repeating fault also takes the
    // fourth and all later ones, while a single one lets them through.
    const bool fails = fault.repeating ? fault.seen >= fault.k : fault.seen == fault.k;
    if (fails) fault.fired = true;
    return fails;
  }

  StatusCode FaultStatus() {
    MutexLock lock(guard);
    return fault.status;
  }

  // The all-ones timeout passes unchanged, so an endless wait stays endless. Others are divided
  // but never drop below 1: with divisor 100, 5000 becomes 50, and 30, which would divide to 0,
  // becomes 1.
  std::uint32_t Shrunk(std::uint32_t timeout) const {
    if (timeout == 0xFFFFFFFFu) return timeout;
    return std::max<std::uint32_t>(timeout / divisor.load(std::memory_order_relaxed), 1);
  }
};

namespace {

using State = DecoratedServices;

// Valid because base is the first member, so the address the module holds is also the state's
// address.
State* FromSelf(IHostServices* self) { return reinterpret_cast<State*>(self); }
IHostServices* Real() { return ProcessHostServices(); }

constexpr unsigned SlotOf(HostSlot slot) { return static_cast<unsigned>(slot); }

// Each number in the table is the slot's place in the vtable.
#define ZELTO_CHECK_SLOT_NUMBER(Name, Number)                                  \
  static_assert(offsetof(IHostServicesVtbl, Name) == (Number) * sizeof(void*), \
                #Name " is not slot " #Number);
ZELTO_HOST_SLOTS(ZELTO_CHECK_SLOT_NUMBER)
#undef ZELTO_CHECK_SLOT_NUMBER

struct SlotNameEntry {
  HostSlot Slot;
  const char* Name;
};
// Built from the same slot list as the number check above, so names and slots cannot drift apart.
constexpr SlotNameEntry kSlotNames[] = {
#define ZELTO_SLOT_NAME_ENTRY(Name, Number) {HostSlot::Name, #Name},
    ZELTO_HOST_SLOTS(ZELTO_SLOT_NAME_ENTRY)
#undef ZELTO_SLOT_NAME_ENTRY
};

// Forwards one slot to the real services: counted always; a slot with a StatusCode result
// answers the armed fault's status instead when the fault takes the call. Slots without a
// status result cannot fail and are always forwarded.
template <typename Function>
struct Forward;

// Takes the slot's function pointer type apart, so that Call has exactly the signature the vtable
// entry needs, whatever its arguments.
template <typename Result, typename... Args>
struct Forward<Result(ZELOG_CALL*)(IHostServices*, Args...)> {
  template <unsigned Slot, auto Member>
  static Result ZELOG_CALL Call(IHostServices* self, Args... args) {
    State* state = FromSelf(self);
    const bool fails = state->TakeCall(Slot);
    // Decided at compile time: returning a status would not compile for slots that return void or
    // a pointer.
    if constexpr (std::is_same_v<Result, StatusCode>) {
      if (fails) return state->FaultStatus();
    }
    IHostServices* real = Real();
    // The real services get their own object as self, not the decorated one, whose layout they do
    // not know.
    return (real->Vtbl->*Member)(real, args...);
  }
};

// Names the slot twice over: its number for counting and faults, its member for the forwarded
// call.
#define ZELTO_FORWARD(Name) \
  Forward<decltype(IHostServicesVtbl::Name)>::Call<SlotOf(HostSlot::Name), &IHostServicesVtbl::Name>

// Records a block on its way to the module. Null, a real allocation failure, is passed on without
// being recorded.
void* TrackBlock(State* state, void* block) {
  if (block != nullptr) {
    MutexLock lock(state->guard);
    state->blocks.insert(block);
  }
  return block;
}

void* ZELOG_CALL Allocate(IHostServices* self, std::uint32_t size) {
  State* state = FromSelf(self);
  // An allocation has no status to return, so an armed fault shows as null and its status goes
  // unused.
  if (state->TakeCall(SlotOf(HostSlot::Allocate))) return nullptr;
  return TrackBlock(state, Real()->Vtbl->Allocate(Real(), size));
}

void* ZELOG_CALL AllocateBuffer(IHostServices* self, std::uint32_t size) {
  State* state = FromSelf(self);
  if (state->TakeCall(SlotOf(HostSlot::AllocateBuffer))) return nullptr;
  return TrackBlock(state, Real()->Vtbl->AllocateBuffer(Real(), size));
}

void ZELOG_CALL Free(IHostServices* self, void* block) {
  State* state = FromSelf(self);
  state->TakeCall(SlotOf(HostSlot::Free));
  if (block == nullptr) return;
  {
    // The block leaves the set before the real Free. The other way round, another thread could be
    // given the same address in between, and its fresh entry would be erased here.
    MutexLock lock(state->guard);
    if (state->blocks.erase(block) == 0) {
      // Handing the block on would corrupt the heap; the test is told instead.
      if (!state->retired.load())
        ADD_FAILURE() << "Free of a block this host did not hand out: " << block;
      return;
    }
  }
  Real()->Vtbl->Free(Real(), block);
}

// A fault on a wait always answers a timeout at once, whatever status was armed.
StatusCode ZELOG_CALL WaitEvent(IHostServices* self, zelog::HostEvent event, std::uint32_t timeout,
                                std::uint32_t reserved) {
  State* state = FromSelf(self);
  if (state->TakeCall(SlotOf(HostSlot::WaitEvent))) return zelog::HOST_E_TIMEOUT;
  // Raised only after the fault check, so WaitsInProgress counts waits that really went to the
  // host.
  state->waiting.fetch_add(1);
  const StatusCode status =
      Real()->Vtbl->WaitEvent(Real(), event, state->Shrunk(timeout), reserved);
  state->waiting.fetch_sub(1);
  return status;
}

StatusCode ZELOG_CALL WaitThread(IHostServices* self, zelog::HostThread thread,
                                 std::uint32_t timeout, std::uint32_t reserved) {
  State* state = FromSelf(self);
  if (state->TakeCall(SlotOf(HostSlot::WaitThread))) return zelog::HOST_E_TIMEOUT;
  return Real()->Vtbl->WaitThread(Real(), thread, state->Shrunk(timeout), reserved);
}

// The real counter is raised in any case; AnswerIncrementsWith replaces only the value the caller
// gets back.
std::uint32_t ZELOG_CALL AtomicIncrement(IHostServices* self, std::uint32_t* count) {
  State* state = FromSelf(self);
  state->TakeCall(72);
  const std::uint32_t raised = Real()->Vtbl->AtomicIncrement(Real(), count);
  return state->incrementAnswered.load() ? state->incrementAnswer.load() : raised;
}

// QueryInterface hands out the decorated object, so every later call stays decorated.
StatusCode ZELOG_CALL QueryInterface(IHostServices* self, const GUID* iid, void** out) {
  FromSelf(self)->TakeCall(0);
  if (out == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *out = nullptr;
  // The real answer is used only for its status. The reference count stays with the real services,
  // since AddRef and Release are forwarded there.
  void* real = nullptr;
  const StatusCode status = Real()->Vtbl->QueryInterface(Real(), iid, &real);
  if (zelog::IsFailure(status)) return status;
  *out = self;
  return status;
}

// Designated initializers must follow the order of the struct's members. Slots with behaviour of
// their own name a function above, and the rest take a generic forwarder.
constexpr IHostServicesVtbl kVtbl = {
    .QueryInterface = QueryInterface,
    .AddRef = ZELTO_FORWARD(AddRef),
    .Release = ZELTO_FORWARD(Release),
    .CloseConfigKey = ZELTO_FORWARD(CloseConfigKey),
    .Reserved4 = {},
    .OpenConfigKey = ZELTO_FORWARD(OpenConfigKey),
    .QueryConfigValue = ZELTO_FORWARD(QueryConfigValue),
    .Reserved10 = {},
    .AllocateBuffer = AllocateBuffer,
    .Allocate = Allocate,
    .Free = Free,
    .Reserved28 = {},
    .Sleep = ZELTO_FORWARD(Sleep),
    .Reserved36 = {},
    .CopyMemory = ZELTO_FORWARD(CopyMemory),
    .Reserved38 = {},
    .PrepareHeaderValue = ZELTO_FORWARD(PrepareHeaderValue),
    .Reserved43 = {},
    .ZeroMemory = ZELTO_FORWARD(ZeroMemory),
    .Reserved45 = {},
    .CopyCountedString = ZELTO_FORWARD(CopyCountedString),
    .CopyCountedWideString = ZELTO_FORWARD(CopyCountedWideString),
    .Reserved51 = {},
    .EqualCountedWideStrings = ZELTO_FORWARD(EqualCountedWideStrings),
    .Reserved53 = {},
    .InitCountedWideString = ZELTO_FORWARD(InitCountedWideString),
    .Reserved55 = {},
    .AcquireLock = ZELTO_FORWARD(AcquireLock),
    .Reserved59 = {},
    .CreateEvent = ZELTO_FORWARD(CreateEvent),
    .Reserved62 = {},
    .CreateLock = ZELTO_FORWARD(CreateLock),
    .Reserved64 = {},
    .DestroyEvent = ZELTO_FORWARD(DestroyEvent),
    .Reserved66 = {},
    .DestroyLock = ZELTO_FORWARD(DestroyLock),
    .Reserved68 = {},
    .AtomicDecrement = ZELTO_FORWARD(AtomicDecrement),
    .Reserved71 = {},
    .AtomicIncrement = AtomicIncrement,
    .Reserved73 = {},
    .ReleaseLock = ZELTO_FORWARD(ReleaseLock),
    .Reserved75 = {},
    .ResetEvent = ZELTO_FORWARD(ResetEvent),
    .SetEvent = ZELTO_FORWARD(SetEvent),
    .Reserved78 = {},
    .WaitEvent = WaitEvent,
    .CreateThread = ZELTO_FORWARD(CreateThread),
    .CloseThread = ZELTO_FORWARD(CloseThread),
    .ExitThread = ZELTO_FORWARD(ExitThread),
    .Reserved83 = {},
    .WaitThread = WaitThread,
    .GetTime = ZELTO_FORWARD(GetTime),
    .SetComponentName = ZELTO_FORWARD(SetComponentName),
};

#undef ZELTO_FORWARD

// Retired states stay reachable so that leak checkers see them as kept, not lost.
Mutex retiredGuard;
std::vector<DecoratedServices*>* retiredStates PT_GUARDED_BY(retiredGuard) =
    new std::vector<DecoratedServices*>;

}  // namespace

TestHost::TestHost() : state_(new DecoratedServices) { state_->base.Vtbl = &kVtbl; }

// Frees nothing: a module thread may still hold the services pointer. Disarming first lets late
// calls through, and the retired flag keeps a late Free of an unknown block from failing a later
// test.
TestHost::~TestHost() {
  Disarm();
  state_->retired.store(true);
  MutexLock lock(retiredGuard);
  retiredStates->push_back(state_);
}

zelog::IHostServices* TestHost::Services() { return &state_->base; }

// Replaces the whole fault, so counting starts again at zero and an earlier fired mark is gone.
// armedSlot is set last, under the same guard, so a call that passes the quick check finds the new
// fault complete.
void TestHost::FailCall(HostSlot slot, unsigned k, zelog::StatusCode status) {
  MutexLock lock(state_->guard);
  state_->fault = {.armed = true,
                   .repeating = false,
                   .slot = SlotOf(slot),
                   .k = k,
                   .seen = 0,
                   .status = status,
                   .fired = false};
  state_->armedSlot.store(SlotOf(slot));
}

void TestHost::FailCallsFrom(HostSlot slot, unsigned k, zelog::StatusCode status) {
  MutexLock lock(state_->guard);
  state_->fault = {.armed = true,
                   .repeating = true,
                   .slot = SlotOf(slot),
                   .k = k,
                   .seen = 0,
                   .status = status,
                   .fired = false};
  state_->armedSlot.store(SlotOf(slot));
}

// Leaves fired as it is, so FaultFired still answers for the fault after it was disarmed.
void TestHost::Disarm() {
  MutexLock lock(state_->guard);
  state_->fault.armed = false;
  state_->armedSlot.store(kSlotCount);
}

bool TestHost::FaultFired() const {
  MutexLock lock(state_->guard);
  return state_->fault.fired;
}

const char* HostSlotName(HostSlot slot) {
  for (const SlotNameEntry& entry : kSlotNames) {
    if (entry.Slot == slot) return entry.Name;
  }
  // Reached for a value outside the slot list, such as a number cast to HostSlot.
  return "?";
}

// The match is exact, upper and lower case included; an unlisted name gives nullopt.
std::optional<HostSlot> HostSlotNamed(std::string_view name) {
  for (const SlotNameEntry& entry : kSlotNames) {
    if (name == entry.Name) return entry.Slot;
  }
  return std::nullopt;
}

// GoogleTest finds this by argument lookup and prints slot names in failure messages instead of
// numbers.
void PrintTo(HostSlot slot, std::ostream* out) { *out << HostSlotName(slot); }

unsigned TestHost::CallCount(HostSlot slot) const {
  const unsigned index = SlotOf(slot);
  return index < kSlotCount ? state_->counts[index].load() : 0;
}

unsigned TestHost::WaitsInProgress() const { return state_->waiting.load(); }

// Counters are cleared one after another, so calls running meanwhile may be counted or lost.
void TestHost::ResetCounts() {
  for (auto& count : state_->counts) count.store(0);
}

void TestHost::ShrinkTimeouts(std::uint32_t divisor) {
  // A divisor of 0 is taken as 1, which keeps Shrunk from dividing by zero.
  state_->divisor.store(std::max<std::uint32_t>(divisor, 1));
}

void TestHost::AnswerIncrementsWith(std::uint32_t word) {
  // The word is stored before the flag, so a thread that sees the flag also sees the word.
  state_->incrementAnswer.store(word);
  state_->incrementAnswered.store(true);
}

std::size_t TestHost::LiveBlocks() const {
  MutexLock lock(state_->guard);
  return state_->blocks.size();
}

ModuleReferencesScope::ModuleReferencesScope(TestHost& host) {
  zelog::HostServices = host.Services();
  zelog::TimeFormatter = ProcessTimeFormatter();
}

// Sets null instead of restoring earlier values, so these scopes must not be nested.
ModuleReferencesScope::~ModuleReferencesScope() {
  zelog::HostServices = nullptr;
  zelog::TimeFormatter = nullptr;
}

}  // namespace zelto::testing
