// DllGetClassObject's answers and the factory's CreateInstance, with its one-time set-up.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/module/started_module.h"

namespace zelto::testing {
namespace {

using namespace zelog;
// Not the platform's, which Windows declares under the same names.
using zelog::IClassFactory;
using zelog::IID_IClassFactory;
using zelog::IID_IUnknown;
using zelog::IUnknown;

// The factory's count as AddRef then Release report it.
std::uint32_t FactoryCount(IClassFactory* factory) {
  // The pair cancels out, so what Release answers is the count that stood before this call.
  factory->Vtbl->AddRef(factory);
  return factory->Vtbl->Release(factory);
}

TEST_F(StartedModuleTest, DllGetClassObjectTranslatesEachOutcome) {
  struct Case {
    const char* Name;
    GUID ClassId;
    GUID InterfaceId;
    bool NullOut;
    HRESULT Expected;
    enum { Factory, Null, Untouched } Out;
  };
  // A refused interface clears the out pointer, while a null out pointer or a foreign class leaves
  // the caller's variable alone. The last two columns keep these refusals apart even where the
  // HRESULT is the same.
  const Case cases[] = {
      {"class factory", CLSID_LogHandler, IID_IClassFactory, false, S_OK, Case::Factory},
      {"unknown", CLSID_LogHandler, IID_IUnknown, false, S_OK, Case::Factory},
      {"other interface", CLSID_LogHandler, IID_IWebHandler, false, E_NOINTERFACE, Case::Null},
      {"null out pointer", CLSID_LogHandler, IID_IClassFactory, true, E_UNEXPECTED,
       Case::Untouched},
      {"other class", CLSID_HostServices, IID_IClassFactory, false, E_NOINTERFACE, Case::Untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::uint32_t before = FactoryCount(factory_);
    // Pointing the variable at itself gives it a value that is neither null nor the factory, so
    // "cleared" and "untouched" can be told apart afterwards.
    void* out = &out;
    EXPECT_EQ(module_.GetClassObject(c.ClassId, c.InterfaceId, c.NullOut ? nullptr : &out),
              c.Expected);
    switch (c.Out) {
      case Case::Factory:
        EXPECT_EQ(out, factory_);
        EXPECT_EQ(FactoryCount(factory_), before + 1);
        // Gives back the reference that came with the handed-out pointer, so the cases leave the
        // factory's count as they found it.
        factory_->Vtbl->Release(factory_);
        break;
      case Case::Null:
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(FactoryCount(factory_), before);
        break;
      case Case::Untouched:
        EXPECT_EQ(out, &out);
        EXPECT_EQ(FactoryCount(factory_), before);
        break;
    }
  }
}

TEST_F(StartedModuleTest, CreateInstanceChecksItsArgumentsBeforeAnySetUp) {
  const int formatterReferences = formatter_.References.load();
  // A non-null outer object asks for aggregation, which is refused. Its Vtbl is null, so the
  // factory may look at the address but must not call through it.
  IUnknown outer = {};
  void* out = &out;
  EXPECT_EQ(Create(IID_ILogSink, &out, &outer), LOG_E_INVALID_PARAMETER);
  EXPECT_EQ(out, &out);
  EXPECT_EQ(Create(IID_ILogSink, nullptr), LOG_E_INVALID_PARAMETER);

  // No thread, no formatter reference and no log file: the three visible traces of the set-up are
  // absent, so the arguments were judged first.
  EXPECT_EQ(host_.CallCount(HostSlot::CreateThread), 0u);
  EXPECT_EQ(formatter_.References.load(), formatterReferences);
  EXPECT_FALSE(std::filesystem::exists(root_.LogFile(1)));
}

// The set-up comes before the interface is judged. A refused request therefore still leaves the
// worker, the log file and the formatter reference behind for later calls.
TEST_F(StartedModuleTest, FirstCreateInstanceStartsLoggingEvenForAnUnsupportedInterface) {
  const int formatterReferences = formatter_.References.load();
  void* out = &out;
  EXPECT_EQ(Create(IID_IClassFactory, &out), LOG_E_NO_INTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(formatter_.References.load(), formatterReferences + 1);
  EXPECT_EQ(host_.CallCount(HostSlot::CreateThread), 1u);
  EXPECT_TRUE(std::filesystem::exists(root_.LogFile(1)));

  void* sink = nullptr;
  ASSERT_EQ(Create(IID_ILogSink, &sink), LOG_S_OK);
  // Still one formatter reference and one thread above the start: the second creation found the
  // set-up done and did not repeat it.
  EXPECT_EQ(formatter_.References.load(), formatterReferences + 1);
  EXPECT_EQ(host_.CallCount(HostSlot::CreateThread), 1u);
  static_cast<ILogSink*>(sink)->Vtbl->Release(static_cast<ILogSink*>(sink));
}

TEST_F(StartedModuleTest, AFailedStartOfLoggingGivesTheFormatterBackAndIsTriedAgain) {
  const int formatterReferences = formatter_.References.load();
  // Lets the set-up get as far as the worker's thread and fail there, after the formatter was
  // already acquired.
  host_.FailCall(HostSlot::CreateThread, 1);
  void* out = &out;
  EXPECT_EQ(Create(IID_ILogSink, &out), LOG_E_NO_INTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(host_.FaultFired());
  EXPECT_EQ(formatter_.References.load(), formatterReferences);

  // The next call runs the whole set-up again, formatter first. A worker that was stopped never
  // starts again (its stop flag stays set), so the retry fails the same way before it makes a
  // lock, an event or a thread, and gives the formatter back again.
  const int acquisitions = formatter_.AddRefs.load();
  const unsigned locks = host_.CallCount(HostSlot::CreateLock);
  const unsigned events = host_.CallCount(HostSlot::CreateEvent);
  const unsigned threads = host_.CallCount(HostSlot::CreateThread);
  out = &out;
  EXPECT_EQ(Create(IID_ILogSink, &out), LOG_E_NO_INTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_GT(formatter_.AddRefs.load(), acquisitions);
  EXPECT_EQ(formatter_.References.load(), formatterReferences);
  EXPECT_EQ(host_.CallCount(HostSlot::CreateLock), locks);
  EXPECT_EQ(host_.CallCount(HostSlot::CreateEvent), events);
  EXPECT_EQ(host_.CallCount(HostSlot::CreateThread), threads);
}

// Registers the class objects by hand instead of using the fixture, because the formatter's
// factory has to fail at first and succeed later within one module's life.
TEST(ClassFactorySetUpTest, AMissingFormatterStartsNothingAndIsTriedAgain) {
  PlatformRootScope root;
  TestHost& host = ProcessTestHost();
  CountingFormatter& formatter = ProcessCountingFormatter();
  FakeHostFactory servicesFactory(LOG_S_OK, host.Services());
  ASSERT_NO_FATAL_FAILURE(servicesFactory.Register(CLSID_HostServices));
  FakeHostFactory formatterFactory(HOST_E_UNAVAILABLE, nullptr);
  ASSERT_NO_FATAL_FAILURE(formatterFactory.Register(CLSID_TimeFormatter));
  ShippedModule module;
  ASSERT_NO_FATAL_FAILURE(LoadShippedModule(&module));
  IClassFactory* factory = module.Factory();
  ASSERT_NE(factory, nullptr);

  void* out = &out;
  EXPECT_EQ(factory->Vtbl->CreateInstance(factory, nullptr, &IID_ILogSink, &out),
            LOG_E_NO_INTERFACE);
  EXPECT_EQ(out, nullptr);
  // The formatter is fetched before logging starts, so its absence must leave the worker's thread
  // uncreated.
  EXPECT_EQ(host.CallCount(HostSlot::CreateThread), 0u);

  // The registration stays in place; only the answer of the registered factory changes, so the
  // next CreateInstance meets a working formatter.
  formatterFactory.Status = LOG_S_OK;
  formatterFactory.Object = reinterpret_cast<IUnknown*>(&formatter.Face);
  ASSERT_EQ(factory->Vtbl->CreateInstance(factory, nullptr, &IID_ILogSink, &out), LOG_S_OK);
  // One creation for the failed try and one for the good one. Unlike a failed thread start, a
  // missing formatter leaves nothing behind that blocks the retry.
  EXPECT_EQ(formatterFactory.Creates.load(), 2);
  EXPECT_EQ(host.CallCount(HostSlot::CreateThread), 1u);
  EXPECT_TRUE(std::filesystem::exists(root.LogFile(1)));
  static_cast<ILogSink*>(out)->Vtbl->Release(static_cast<ILogSink*>(out));
}

TEST_F(StartedModuleTest, CreateInstanceAnswersEachInterface) {
  struct Case {
    const char* Name;
    GUID InterfaceId;
    StatusCode Expected;
  };
  // The last two are interfaces of other objects: known identifiers, but not ones that the created
  // object answers for.
  const Case cases[] = {
      {"web handler", IID_IWebHandler, LOG_S_OK},
      {"log sink", IID_ILogSink, LOG_S_OK},
      {"unknown", IID_IUnknown, LOG_S_OK},
      {"class factory", IID_IClassFactory, LOG_E_NO_INTERFACE},
      {"time formatter", IID_ITimeFormatter, LOG_E_NO_INTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    void* out = &out;
    ASSERT_EQ(Create(c.InterfaceId, &out), c.Expected);
    if (c.Expected != LOG_S_OK) {
      EXPECT_EQ(out, nullptr);
      // There is no object to question or release after a refusal.
      continue;
    }
    // The object answers for the interface it was made for, with the one reference it carries.
    auto* object = static_cast<IUnknown*>(out);
    void* again = nullptr;
    // QueryInterface adds a second reference to the one from CreateInstance, so the releases below
    // must answer 1 and then 0. Any other number means a reference was lost or added on the way.
    ASSERT_EQ(object->Vtbl->QueryInterface(object, &c.InterfaceId, &again), LOG_S_OK);
    EXPECT_EQ(again, out);
    EXPECT_EQ(object->Vtbl->Release(object), 1u);
    EXPECT_EQ(object->Vtbl->Release(object), 0u);
  }
}

TEST_F(StartedModuleTest, CreateInstanceForIUnknownAnswersThroughTheWebHandlerPart) {
  void* unknown = nullptr;
  ASSERT_EQ(Create(IID_IUnknown, &unknown), LOG_S_OK);
  auto* object = static_cast<IUnknown*>(unknown);
  void* web = nullptr;
  ASSERT_EQ(object->Vtbl->QueryInterface(object, &IID_IWebHandler, &web), LOG_S_OK);
  // The same address shows that the IUnknown handed out is the web handler's interface pointer and
  // not the log sink's.
  EXPECT_EQ(web, unknown);
  // Two references are held here, one from CreateInstance and one from QueryInterface, both on the
  // same pointer.
  object->Vtbl->Release(object);
  object->Vtbl->Release(object);
}

TEST_F(StartedModuleTest, CreateInstanceWithoutMemoryHandsOutNothing) {
  void* first = nullptr;
  ASSERT_EQ(Create(IID_ILogSink, &first), LOG_S_OK);  // the set-up is done
  // Taken after the set-up and with the first object alive, so blocks that belong to either don't
  // count as a leak below.
  const std::size_t liveBlocks = host_.LiveBlocks();
  // Armed only now: during the first creation the fault would have hit the set-up or the first
  // object instead of the one under test.
  host_.FailCall(HostSlot::Allocate, 1);
  void* out = &out;
  EXPECT_EQ(Create(IID_IWebHandler, &out), LOG_E_NO_MEMORY);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(host_.LiveBlocks(), liveBlocks);
  static_cast<ILogSink*>(first)->Vtbl->Release(static_cast<ILogSink*>(first));
}

// A lock raises the lock count through the host and an unlock lowers it; neither touches the
// factory's reference count.
TEST_F(StartedModuleTest, LockServerAnswersZeroEitherWay) {
  const auto kIncrement = static_cast<HostSlot>(72);
  const auto kDecrement = static_cast<HostSlot>(70);
  const std::uint32_t references = FactoryCount(factory_);
  // The order keeps locks and unlocks balanced: relative to the start the lock count goes 1, 0, 1,
  // 2, 1, 0. It never drops below its starting value and ends where it began.
  for (std::uint8_t lock : {1, 0, 1, 1, 0, 0}) {
    SCOPED_TRACE(int{lock});
    const unsigned raised = host_.CallCount(kIncrement);
    const unsigned lowered = host_.CallCount(kDecrement);
    EXPECT_EQ(factory_->Vtbl->LockServer(factory_, lock), LOG_S_OK);
    // Each call must reach exactly one of the two slots: a lock adds one call to kIncrement and
    // none to kDecrement, an unlock the reverse.
    EXPECT_EQ(host_.CallCount(kIncrement), raised + (lock == 1 ? 1 : 0));
    EXPECT_EQ(host_.CallCount(kDecrement), lowered + (lock == 1 ? 0 : 1));
  }
  EXPECT_EQ(FactoryCount(factory_), references);
}

// The host promises that AtomicIncrement raises the count, not what it returns.
TEST_F(StartedModuleTest, FactoryAddRefAnswersTheCountWhateverTheHostsIncrementReturns) {
  // From here the host's return value is useless as a count, so AddRef has to take its answer from
  // the count itself.
  host_.AnswerIncrementsWith(0x0BADF00Du);
  const std::uint32_t raised = factory_->Vtbl->AddRef(factory_);
  // With raised at 5, for example, the answers must run 6, 5, 4. The last one is the count from
  // before the test's first AddRef.
  EXPECT_EQ(factory_->Vtbl->AddRef(factory_), raised + 1);
  EXPECT_EQ(factory_->Vtbl->Release(factory_), raised);
  EXPECT_EQ(factory_->Vtbl->Release(factory_), raised - 1);
}

}  // namespace
}  // namespace zelto::testing
