// The first stage of the start-up, driven through DllGetClassObject.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/activation/class_objects.h"
#include "framework/services/process_host_services.h"
#include "framework/time_formatter/process_time_formatter.h"
#include "host/identifiers.h"
#include "tests/module/shipped_module.h"
#include "tests/support/config_switches.h"
#include "tests/support/platform_root.h"
#include "tests/support/starting_line.h"
#include "tests/support/test_host.h"

namespace zelto::testing {
namespace {

using zelog::CLSID_LogHandler;
using zelog::IID_IClassFactory;

// Sums the calls over the listed slots. A total of 0 therefore means that none of them was called,
// without naming the slot that was.
unsigned TotalHostCalls(const TestHost& host) {
  unsigned total = 0;
  for (HostSlot slot :
       {HostSlot::OpenConfigKey, HostSlot::QueryConfigValue, HostSlot::AllocateBuffer,
        HostSlot::Allocate, HostSlot::Free, HostSlot::AcquireLock, HostSlot::CreateEvent,
        HostSlot::CreateLock, HostSlot::SetEvent, HostSlot::WaitEvent, HostSlot::CreateThread,
        HostSlot::WaitThread, HostSlot::GetTime, HostSlot::SetComponentName}) {
    total += host.CallCount(slot);
  }
  return total;
}

class HostStartTest : public ::testing::Test {
 protected:
  // Loads the module but registers no host, so a test can decide whether, when and with which
  // answer the host services appear. A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(LoadShippedModule(&module_)); }
  void RegisterHost() {
    ASSERT_EQ(RegisterHostClassObjects(host_.Services(), ProcessTimeFormatter()), S_OK);
  }

  // Declared first and so destroyed last: the root outlives the module's handle object.
  PlatformRootScope root_;
  TestHost& host_ = ProcessTestHost();
  ShippedModule module_;
};

TEST_F(HostStartTest, FirstCallSetsTheModuleUpAndLaterCallsDoNothingAgain) {
  UseAllSwitchesOn(root_);
  ASSERT_NO_FATAL_FAILURE(RegisterHost());
  // Loading the module alone must not start it; the name is set by the first DllGetClassObject.
  ASSERT_EQ(ComponentName(), "");

  void* factory = nullptr;
  ASSERT_EQ(module_.GetClassObject(CLSID_LogHandler, IID_IClassFactory, &factory), S_OK);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(ComponentName(), "ZELTO-LOG");
  EXPECT_EQ(host_.CallCount(HostSlot::SetComponentName), 1u);
  // The exact number of reads is left open. It is kept as a baseline, and the second call must not
  // add to it.
  const unsigned configReads = host_.CallCount(HostSlot::QueryConfigValue);
  EXPECT_GE(configReads, 1u) << "the type switches are read at start-up";

  void* again = nullptr;
  ASSERT_EQ(module_.GetClassObject(CLSID_LogHandler, IID_IClassFactory, &again), S_OK);
  EXPECT_EQ(again, factory);
  EXPECT_EQ(host_.CallCount(HostSlot::SetComponentName), 1u);
  EXPECT_EQ(host_.CallCount(HostSlot::QueryConfigValue), configReads);

  // The web path is in place for Describe.
  auto* classFactory = static_cast<zelog::IClassFactory*>(factory);
  void* object = nullptr;
  ASSERT_EQ(
      classFactory->Vtbl->CreateInstance(classFactory, nullptr, &zelog::IID_IWebHandler, &object),
      zelog::LOG_S_OK);
  auto* handler = static_cast<zelog::IWebHandler*>(object);
  char16_t buffer[128] = {};
  // The caller supplies the storage: length 0, room for 256 bytes (128 units of two bytes each),
  // then the buffer. Describe fills in the text and the length.
  zelog::CountedWideString path = {0, sizeof buffer, buffer};
  std::uint32_t flags = 0;
  GUID kind = {};
  ASSERT_EQ(handler->Vtbl->Describe(handler, 0, 0, &flags, &path, &kind), zelog::LOG_S_OK);
  // Length counts bytes, not characters: the ten characters of the path make 20, and dividing by
  // two gives the string its size.
  EXPECT_EQ(std::u16string(path.Buffer, path.Length / sizeof(char16_t)), u"/zelto-log");
  handler->Vtbl->Release(handler);
}

TEST_F(HostStartTest, SimultaneousFirstCallsSetTheFactoryUpOnce) {
  ASSERT_NO_FATAL_FAILURE(RegisterHost());
  constexpr int kThreads = 8;
  // Holds the threads back until all eight have arrived, so that their first calls overlap as
  // closely as possible.
  StartingLine start(kThreads);
  std::vector<void*> factories(kThreads, nullptr);
  std::vector<HRESULT> results(kThreads, E_FAIL);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own elements of the vectors, so these need no lock.
    threads.emplace_back([&, i] {
      // COM is initialised per thread, and the first call may need it to fetch the host's class
      // object on whichever thread wins.
      ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
      start.ArriveAndWait();
      results[i] = module_.GetClassObject(CLSID_LogHandler, IID_IClassFactory, &factories[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], S_OK);
    EXPECT_EQ(factories[i], factories[0]);
  }
  // One name setting for eight calls shows that a single thread ran the set-up while the others
  // waited for its outcome.
  EXPECT_EQ(host_.CallCount(HostSlot::SetComponentName), 1u);
  // A second set-up would have put the count back to 0 under the references already handed out.
  auto* factory = static_cast<zelog::IClassFactory*>(factories[0]);
  // Eight references were handed out and this AddRef makes nine, counted from 0.
  EXPECT_EQ(factory->Vtbl->AddRef(factory), static_cast<std::uint32_t>(kThreads + 1));
}

TEST_F(HostStartTest, AFailedStartIsRecordedAndNeverRetried) {
  // No host class objects: CoGetClassObject for the host services fails.
  void* out = &out;
  EXPECT_EQ(module_.GetClassObject(CLSID_LogHandler, IID_IClassFactory, &out), E_UNEXPECTED);
  EXPECT_EQ(out, nullptr);

  // The host appears later; the module does not try again, and calls nothing on it.
  FakeHostFactory hostFactory(zelog::LOG_S_OK, host_.Services());
  // Registered with a working answer, so a retry would succeed and show up in Creates.
  ASSERT_NO_FATAL_FAILURE(hostFactory.Register(zelog::CLSID_HostServices));
  struct Call {
    const char* Name;
    GUID ClassId;
    bool NullOut;
    HRESULT Expected;
    bool OutCleared;
  };
  // The class is still judged after a failed start: a foreign class gets E_NOINTERFACE and its out
  // pointer is left alone, while the module's own class gets E_UNEXPECTED and a cleared one.
  const Call calls[] = {
      {"factory", CLSID_LogHandler, false, E_UNEXPECTED, true},
      {"null out pointer", CLSID_LogHandler, true, E_UNEXPECTED, false},
      {"another class", zelog::CLSID_TimeFormatter, false, E_NOINTERFACE, false},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.Name);
    // Points at itself, so a pointer set to null differs from one that was never written.
    void* target = &target;
    EXPECT_EQ(
        module_.GetClassObject(call.ClassId, IID_IClassFactory, call.NullOut ? nullptr : &target),
        call.Expected);
    if (!call.NullOut) {
      EXPECT_EQ(target, call.OutCleared ? nullptr : &target);
    }
  }
  // Neither the factory nor the host behind it was touched: the recorded failure answered these
  // calls alone.
  EXPECT_EQ(hostFactory.Creates.load(), 0);
  EXPECT_EQ(TotalHostCalls(host_), 0u);
  EXPECT_EQ(ComponentName(), "");
}

struct HostFactoryCase {
  const char* Name;
  zelog::StatusCode Status;
  bool HandsOutObject;
  HRESULT Expected;
};

// Runs one body over the possible answers of the host's class factory, on top of the fixture that
// leaves the host unregistered.
class HostFactoryOutcomeTest : public HostStartTest,
                               public ::testing::WithParamInterface<HostFactoryCase> {};

TEST_P(HostFactoryOutcomeTest, IsJudgedOnceAndTheHostFactoryIsReleased) {
  const HostFactoryCase& param = GetParam();
  FakeHostFactory hostFactory(param.Status, param.HandsOutObject ? host_.Services() : nullptr);
  ASSERT_NO_FATAL_FAILURE(hostFactory.Register(zelog::CLSID_HostServices));
  // The class table holds references of its own after registration. Measuring them here lets the
  // end of the test detect a reference that the module kept.
  const int heldByTable = hostFactory.References.load();

  // The second call must repeat the first one's answer from the recorded outcome, which is why
  // Creates stays at 1 for successes and failures alike.
  for (int call = 0; call < 2; ++call) {
    void* out = &out;
    EXPECT_EQ(module_.GetClassObject(CLSID_LogHandler, IID_IClassFactory, &out), param.Expected);
    // Success must come with a factory and failure with a cleared pointer; a mix of the two fails
    // here.
    EXPECT_EQ(out == nullptr, param.Expected != S_OK);
  }
  EXPECT_EQ(hostFactory.Creates.load(), 1);
  EXPECT_EQ(hostFactory.References.load(), heldByTable);
  EXPECT_EQ(ComponentName(), param.Expected == S_OK ? "ZELTO-LOG" : "");
}

// A start counts as good only when the status is no failure and an object came with it. The last
// two cases have a status that passes, and fail for want of the object.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, HostFactoryOutcomeTest,
    ::testing::Values(
        HostFactoryCase{"ObjectHandedOut", zelog::LOG_S_OK, true, S_OK},
        HostFactoryCase{"StatusFailure", zelog::HOST_E_UNAVAILABLE, false, E_UNEXPECTED},
        // A COM failure code is not a failure by the status rule; no object tells it apart.
        HostFactoryCase{"ComFailureWithoutObject", static_cast<zelog::StatusCode>(E_FAIL), false,
                        E_UNEXPECTED},
        HostFactoryCase{"SuccessWithoutObject", zelog::LOG_S_OK, false, E_UNEXPECTED}),
    [](const ::testing::TestParamInfo<HostFactoryCase>& info) { return info.param.Name; });

class ComModeTest : public HostStartTest, public ::testing::WithParamInterface<int> {};

TEST_P(ComModeTest, HostServicesAreCreatedWhateverTheThreadsComMode) {
#if defined(_WIN32)
  // Windows keeps class objects in the apartment that registered them; a single-threaded one
  // would reach the host's only through marshaling, which the host objects do not offer.
  if (GetParam() == static_cast<int>(COINIT_APARTMENTTHREADED))
    GTEST_SKIP() << "host threads are multi-threaded";
#endif
  ASSERT_NO_FATAL_FAILURE(RegisterHost());
  // A negative parameter stands for a thread that never called CoInitializeEx, so the module has
  // to reach the host services without help from its caller.
  if (GetParam() >= 0) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, static_cast<DWORD>(GetParam()))));
  }
  void* factory = nullptr;
  EXPECT_EQ(module_.GetClassObject(CLSID_LogHandler, IID_IClassFactory, &factory), S_OK);
  EXPECT_EQ(ComponentName(), "ZELTO-LOG");
}

INSTANTIATE_TEST_SUITE_P(Modes, ComModeTest,
                         ::testing::Values(-1, static_cast<int>(COINIT_MULTITHREADED),
                                           static_cast<int>(COINIT_APARTMENTTHREADED)),
                         [](const ::testing::TestParamInfo<int>& info) -> std::string {
                           // The names become part of the test names, so they must be unique and
                           // free of signs such as the minus of -1. COINIT_MULTITHREADED is 0,
                           // which leaves the apartment mode for the default.
                           switch (info.param) {
                             case -1:
                               return "NotInitialised";
                             case 0:
                               return "MultiThreaded";
                             default:
                               return "Apartment";
                           }
                         });

}  // namespace
}  // namespace zelto::testing
