/*
 * Feeds the module its logging switches through a real INI file in the test's platform root, which
 * the framework's configuration store is then told to serve.
 */
#include "tests/support/config_switches.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "framework/config/config_store.h"

namespace zelto::testing {

void UseSwitches(const PlatformRootScope& root,
                 const std::array<std::optional<long>, 4>& switches) {
  static constexpr const char* kNames[4] = {"Log-Success", "Log-Informational", "Log-Warning",
                                            "Log-Error"};
  const std::filesystem::path path = root.Root() / "zelto.ini";
  {
    // Truncating drops switches from an earlier call, so a nullopt switch is truly absent.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "[Zelto\\Configuration\\ZELOG]\n";
    for (std::size_t i = 0; i < switches.size(); ++i) {
      if (switches[i]) file << kNames[i] << " = " << *switches[i] << "\n";
    }
  }
  // The stream's block has ended, so the text is closed before the store reads it.
  std::string error;
  EXPECT_TRUE(UseConfigFile(path.string(), &error)) << error;
}

void UseAllSwitchesOn(const PlatformRootScope& root) { UseSwitches(root, {1, 1, 1, 1}); }

}  // namespace zelto::testing
