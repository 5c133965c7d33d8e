// The DLL entry as the loader calls it.
#include <gtest/gtest.h>

#include <string>

#include "tests/module/shipped_module.h"
#include "tests/support/debug_output.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

TEST(DllMainTest, AttachAndDetachWriteTheirTraceLines) {
  PlatformRootScope root;
  TakeDebugOutput();
  ShippedModule module;
  ASSERT_NO_FATAL_FAILURE(LoadShippedModule(&module));
  EXPECT_EQ(TakeDebugOutput(), "ZELOG::DLL_PROCESS_ATTACH called\n");
  ASSERT_TRUE(FreeLibrary(module.Handle));
  EXPECT_EQ(TakeDebugOutput(), "ZELOG::DLL_PROCESS_DETACH called\n");
}

TEST(DllMainTest, ThreadNotificationsChangeNothing) {
  PlatformRootScope root;
  ShippedModule module;
  ASSERT_NO_FATAL_FAILURE(LoadShippedModule(&module));
  TakeDebugOutput();
  // Another instance handle, so a notification that overwrote the kept one would show below.
  for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_THREAD_ATTACH}) {
    EXPECT_EQ(module.Main(nullptr, reason, nullptr), TRUE) << reason;
  }
  EXPECT_EQ(TakeDebugOutput(), "");

  // The kept handle still finds the module's path, and the module still answers.
  ASSERT_EQ(module.RegisterServer(), S_OK);
  const auto server =
      ReadValue(std::string("CLSID\\") + kClassIdText + "\\InprocServer32", nullptr);
  ASSERT_TRUE(server.has_value());
  EXPECT_EQ(server->Data, std::string(ZELOG_MODULE_PATH) + std::string(1, '\0'));
  void* factory = nullptr;
  EXPECT_EQ(module.GetClassObject(GUID{}, GUID{}, &factory), E_NOINTERFACE);
  EXPECT_EQ(module.GetClassObject(GUID{}, GUID{}, &factory), E_NOINTERFACE);
}

}  // namespace
}  // namespace zelto::testing
