#include "framework/activation/class_objects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/activation/module_loader.h"
#include "framework/services/process_host_services.h"
#include "framework/time_formatter/process_time_formatter.h"
#include "tests/support/config_switches.h"
#include "tests/support/platform_root.h"
#include "tests/support/test_host.h"

namespace zelto::testing {
namespace {

class ClassObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(initialised) || initialised == RPC_E_CHANGED_MODE);
    ASSERT_EQ(RegisterHostClassObjects(host_.Services(), ProcessTimeFormatter()), S_OK);
  }
  void TearDown() override { RevokeHostClassObjects(); }

  zelog::IClassFactory* Factory(const GUID& clsid) {
    void* factory = nullptr;
    const HRESULT result =
        CoGetClassObject(clsid, CLSCTX_SERVER, nullptr, zelog::IID_IClassFactory, &factory);
    EXPECT_EQ(result, S_OK);
    return static_cast<zelog::IClassFactory*>(factory);
  }

  PlatformRootScope root_;
  TestHost host_;
};

struct CreateCase {
  const GUID* clsid;
  const GUID* iid;
  bool aggregated;
  zelog::StatusCode expected;
};

TEST_F(ClassObjectsTest, FactoriesHandOutTheRegisteredObjectsAndRefuseTheRest) {
  zelog::IUnknown outer{};
  const void* services = host_.Services();
  const void* formatter = ProcessTimeFormatter();
  const CreateCase cases[] = {
      {&zelog::CLSID_HostServices, &zelog::IID_IHostServices, false, 0},
      {&zelog::CLSID_HostServices, &zelog::IID_IUnknown, false, 0},
      {&zelog::CLSID_TimeFormatter, &zelog::IID_ITimeFormatter, false, 0},
      {&zelog::CLSID_HostServices, &zelog::IID_ITimeFormatter, false,
       zelog::HOST_E_INVALID_PARAMETER},
      {&zelog::CLSID_TimeFormatter, &zelog::IID_IHostServices, false,
       zelog::HOST_E_INVALID_PARAMETER},
      {&zelog::CLSID_HostServices, &zelog::IID_IHostServices, true,
       zelog::HOST_E_INVALID_PARAMETER},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(&c - cases);
    zelog::IClassFactory* factory = Factory(*c.clsid);
    ASSERT_NE(factory, nullptr);
    void* out = reinterpret_cast<void*>(1);
    const zelog::StatusCode status =
        factory->Vtbl->CreateInstance(factory, c.aggregated ? &outer : nullptr, c.iid, &out);
    EXPECT_EQ(status, c.expected);
    if (zelog::IsFailure(c.expected)) {
      EXPECT_EQ(out, nullptr);
    } else {
      EXPECT_EQ(out, zelog::IsEqualId(c.clsid, &zelog::CLSID_HostServices) ? services : formatter);
    }
    factory->Vtbl->Release(factory);
  }
}

TEST_F(ClassObjectsTest, RevokedFactoriesAreGone) {
  RevokeHostClassObjects();
  void* factory = nullptr;
  EXPECT_TRUE(FAILED(CoGetClassObject(zelog::CLSID_HostServices, CLSCTX_SERVER, nullptr,
                                      zelog::IID_IClassFactory, &factory)));
}

TEST_F(ClassObjectsTest, LoadedModuleWritesThroughTheHostsObjects) {
  UseAllSwitchesOn(root_);
  LoadedModule module;
  std::string error;
  ASSERT_TRUE(module.Load(ZELOG_MODULE_PATH, &error)) << error;
  zelog::ILogSink* sink = module.CreateLogSink(&error);
  ASSERT_NE(sink, nullptr) << error;
  char source[] = "loader-test";
  char status[] = "reached through the class table";
  const zelog::CountedString sourceText{sizeof(source) - 1, sizeof(source), source};
  const zelog::CountedString statusText{sizeof(status) - 1, sizeof(status), status};
  ASSERT_EQ(sink->Vtbl->WriteEntry(sink, 3, &sourceText, &statusText, nullptr), 0u);
  sink->Vtbl->Release(sink);
  // The module took the host objects through the factories registered above.
  EXPECT_EQ(ComponentName(), "ZELTO-LOG");
  EXPECT_GT(host_.CallCount(HostSlot::CreateThread), 0u);

  zelog::IWebHandler* handler = module.CreateWebHandler(&error);
  ASSERT_NE(handler, nullptr) << error;
  handler->Vtbl->Release(handler);
}

TEST(LoadedModuleTest, FailuresSayWhatIsWrongWithTheFile) {
  PlatformRootScope root;
  const std::filesystem::path text = root.Root() / "notes.txt";
  std::ofstream(text) << "not a module\n";
  const struct {
    std::filesystem::path path;
    const char* says;
  } cases[] = {
      {root.Root() / "no-such-module.so",
       " cannot be loaded: it, or a library it needs, was not found"},
      {text, " is not a zelto-log module: not a shared library at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    LoadedModule module;
    std::string error;
    EXPECT_FALSE(module.Load(c.path.string(), &error));
    EXPECT_EQ(error, c.path.string() + c.says);
    EXPECT_EQ(module.CreateLogSink(&error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace zelto::testing
