// A test with the host's class objects registered (a counting test host and formatter), the
// module loaded and its factory in hand. Nothing here creates a handler: the first
// CreateInstance is the test's own.
#pragma once

#include <gtest/gtest.h>

#include "framework/activation/class_objects.h"
#include "host/identifiers.h"
#include "tests/module/shipped_module.h"
#include "tests/support/config_switches.h"
#include "tests/support/platform_root.h"
#include "tests/support/test_host.h"

namespace zelto::testing {

class StartedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseAllSwitchesOn(root_);
    ASSERT_EQ(RegisterHostClassObjects(host_.Services(), &formatter_.Face), S_OK);
    ASSERT_NO_FATAL_FAILURE(LoadShippedModule(&module_));
    factory_ = module_.Factory();
    ASSERT_NE(factory_, nullptr);
  }

  zelog::StatusCode Create(const GUID& iid, void** out, zelog::IUnknown* outer = nullptr) {
    return factory_->Vtbl->CreateInstance(factory_, outer, &iid, out);
  }

  PlatformRootScope root_;
  TestHost& host_ = ProcessTestHost();
  CountingFormatter& formatter_ = ProcessCountingFormatter();
  ShippedModule module_;
  zelog::IClassFactory* factory_ = nullptr;
};

}  // namespace zelto::testing
