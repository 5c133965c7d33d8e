/*
 * Checks the process's own host services, calling each function through the table with the host as
 * first argument. The tests cover empty blocks, atomic steps, the component name and interface
 * lookup.
 */
#include "framework/services/process_host_services.h"

#include <gtest/gtest.h>

namespace zelto::testing {
namespace {

TEST(HostServicesTest, EmptyAllocationsAreDistinctBlocks) {
  zelog::IHostServices* host = ProcessHostServices();
  void* a = host->Vtbl->Allocate(host, 0);
  void* b = host->Vtbl->AllocateBuffer(host, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both blocks are still allocated here, so one shared address for size 0 would fail.
  EXPECT_NE(a, b);
  host->Vtbl->Free(host, a);
  host->Vtbl->Free(host, b);
}

TEST(HostServicesTest, AtomicsAnswerTheNewValue) {
  zelog::IHostServices* host = ProcessHostServices();
  std::uint32_t count = 0;
  EXPECT_EQ(host->Vtbl->AtomicIncrement(host, &count), 1u);
  EXPECT_EQ(host->Vtbl->AtomicIncrement(host, &count), 2u);
  EXPECT_EQ(host->Vtbl->AtomicDecrement(host, &count), 1u);
  EXPECT_EQ(host->Vtbl->AtomicDecrement(host, &count), 0u);
  EXPECT_EQ(count, 0u);
}

TEST(HostServicesTest, ComponentNameIsRecorded) {
  zelog::IHostServices* host = ProcessHostServices();
  // The name is read without the host object, so this needs a process in which none was recorded
  // yet.
  EXPECT_EQ(ComponentName(), "");
  EXPECT_EQ(host->Vtbl->SetComponentName(host, nullptr), zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(host->Vtbl->SetComponentName(host, "ZELTO-LOG"), 0u);
  EXPECT_EQ(ComponentName(), "ZELTO-LOG");
}

TEST(HostServicesTest, QueryInterfaceAnswersItsOwnInterfacesOnly) {
  zelog::IHostServices* host = ProcessHostServices();
  void* out = nullptr;
  EXPECT_EQ(host->Vtbl->QueryInterface(host, &zelog::IID_IUnknown, &out), 0u);
  EXPECT_EQ(out, host);
  // out still holds host from the query above, so the null checked below shows that a refused
  // query clears it.
  EXPECT_EQ(host->Vtbl->QueryInterface(host, &zelog::IID_ITimeFormatter, &out),
            zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(host->Vtbl->QueryInterface(host, &zelog::IID_IHostServices, nullptr),
            zelog::HOST_E_INVALID_PARAMETER);
}

}  // namespace
}  // namespace zelto::testing
