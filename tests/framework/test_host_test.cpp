/*
 * Checks the TestHost that other tests use to make host calls fail. Each test builds its own,
 * calls the services it hands out and compares the answers with what TestHost counted or tracked.
 * A fault is armed before the call it should hit and stays armed for later calls of its slot.
 * gtest-spi.h supplies EXPECT_NONFATAL_FAILURE, with which a test can expect the failure that a
 * wrong Free reports.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "framework/services/process_host_services.h"
#include "tests/support/test_host.h"

namespace zelto::testing {
namespace {

// Makes one CreateEvent call per use, so the n-th use after arming is the slot's n-th call. An
// event that was not made is not destroyed, and the status returned is that of the creation.
zelog::StatusCode CreateAndDestroyEvent(zelog::IHostServices* host) {
  zelog::HostEvent event = nullptr;
  const zelog::StatusCode status = host->Vtbl->CreateEvent(host, 0, &event);
  if (!zelog::IsFailure(status)) host->Vtbl->DestroyEvent(host, event);
  return status;
}

TEST(TestHostTest, TheKthCallFailsOnceAndOnlyThatSlot) {
  for (unsigned k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    TestHost host;
    zelog::IHostServices* services = host.Services();
    host.FailCall(HostSlot::CreateEvent, k, zelog::HOST_E_NO_MEMORY);
    for (unsigned call = 1; call <= 5; ++call) {
      // Read before this round's CreateEvent: with k = 2 it is false in rounds 1 and 2 and true
      // from round 3 on.
      EXPECT_EQ(host.FaultFired(), call > k);
      zelog::HostLock lock = nullptr;
      ASSERT_EQ(services->Vtbl->CreateLock(services, &lock), 0u);  // another slot is not touched
      services->Vtbl->DestroyLock(services, lock);
      EXPECT_EQ(CreateAndDestroyEvent(services), call == k ? zelog::HOST_E_NO_MEMORY : 0u)
          << "call " << call;
    }
    // The failed call is counted like the others, so five rounds give 5.
    EXPECT_EQ(host.CallCount(HostSlot::CreateEvent), 5u);
    EXPECT_EQ(host.CallCount(HostSlot::CreateLock), 5u);
  }
}

TEST(TestHostTest, FailCallsFromFailsEveryLaterCallUntilDisarmed) {
  TestHost host;
  zelog::IHostServices* services = host.Services();
  host.FailCallsFrom(HostSlot::Allocate, 2);
  void* first = services->Vtbl->Allocate(services, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(services->Vtbl->Allocate(services, 8), nullptr);
  EXPECT_EQ(services->Vtbl->Allocate(services, 8), nullptr);
  host.Disarm();
  void* later = services->Vtbl->Allocate(services, 8);
  EXPECT_NE(later, nullptr);
  // Of four Allocate calls the second and third failed, which leaves first and later alive.
  EXPECT_EQ(host.LiveBlocks(), 2u);
  services->Vtbl->Free(services, first);
  services->Vtbl->Free(services, later);
  EXPECT_EQ(host.LiveBlocks(), 0u);
  EXPECT_EQ(host.CallCount(HostSlot::Allocate), 4u);
  EXPECT_EQ(host.CallCount(HostSlot::Free), 2u);
}

TEST(TestHostTest, ArmingCountsFromNowAndReplacesTheEarlierFault) {
  TestHost host;
  zelog::IHostServices* services = host.Services();
  EXPECT_EQ(CreateAndDestroyEvent(services), 0u);
  host.FailCall(HostSlot::WaitEvent, 1);
  // One CreateEvent came before this, so the second call from here is the third in all; counting
  // from the host's start would fail the next one instead.
  host.FailCall(HostSlot::CreateEvent, 2);
  EXPECT_EQ(CreateAndDestroyEvent(services), 0u);
  EXPECT_EQ(CreateAndDestroyEvent(services), zelog::HOST_E_UNAVAILABLE);
  host.ResetCounts();
  EXPECT_EQ(host.CallCount(HostSlot::CreateEvent), 0u);
}

TEST(TestHostTest, FailedWaitsTimeOutAtOnce) {
  TestHost host;
  zelog::IHostServices* services = host.Services();
  zelog::HostEvent event = nullptr;
  ASSERT_EQ(services->Vtbl->CreateEvent(services, 0, &event), 0u);
  ASSERT_EQ(services->Vtbl->SetEvent(services, event, 0), 0u);
  // The event is already set, so a wait that reached it would answer 0. The timeout shows that it
  // did not, and that a failed wait answers HOST_E_TIMEOUT whatever status was armed.
  host.FailCall(HostSlot::WaitEvent, 1, zelog::HOST_E_NO_MEMORY);
  EXPECT_EQ(services->Vtbl->WaitEvent(services, event, zelog::kHostTimeoutIdle, 0),
            zelog::HOST_E_TIMEOUT);
  // The signal was not used up by the failed wait.
  EXPECT_EQ(services->Vtbl->WaitEvent(services, event, zelog::kHostTimeoutIdle, 0), 0u);
  services->Vtbl->DestroyEvent(services, event);
}

TEST(TestHostTest, FreeingABlockNotHandedOutFailsTheTest) {
  TestHost host;
  zelog::IHostServices* services = host.Services();
  zelog::IHostServices* real = ProcessHostServices();
  void* foreign = real->Vtbl->Allocate(real, 4);
  // The block must be reported but not released, since its real owner frees it on the next line.
  EXPECT_NONFATAL_FAILURE(services->Vtbl->Free(services, foreign), "did not hand out");
  real->Vtbl->Free(real, foreign);

  void* block = services->Vtbl->Allocate(services, 4);
  services->Vtbl->Free(services, block);
  EXPECT_NONFATAL_FAILURE(services->Vtbl->Free(services, block), "did not hand out");
}

TEST(TestHostTest, QueryInterfaceHandsOutTheDecoratedObject) {
  TestHost host;
  zelog::IHostServices* services = host.Services();
  void* out = nullptr;
  ASSERT_EQ(services->Vtbl->QueryInterface(services, &zelog::IID_IHostServices, &out), 0u);
  // Were this the wrapped host, calls made through it would pass by the counts and faults.
  EXPECT_EQ(out, services);
  EXPECT_EQ(services->Vtbl->QueryInterface(services, &zelog::IID_ILogSink, &out),
            zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace zelto::testing
