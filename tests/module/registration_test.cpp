// Self-registration as regsvr32 drives it, read back from the platform registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/module/shipped_module.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

const std::string kClassKey = std::string("CLSID\\") + kClassIdText;
constexpr const char* kDescription = "Tarvik Zelto Logging Handler";

struct ExpectedEntry {
  std::string Key;
  const char* ValueName;  // null: the default value
  std::string Text;
};

std::vector<ExpectedEntry> TenEntries(const std::string& modulePath) {
  return {
      {"ZELOG.Log.1", nullptr, kDescription},
      {"ZELOG.Log.1\\CLSID", nullptr, kClassIdText},
      {"ZELOG.Log", nullptr, kDescription},
      {"ZELOG.Log\\CurVer", nullptr, "ZELOG.Log.1"},
      {"ZELOG.Log\\CLSID", nullptr, kClassIdText},
      {kClassKey, nullptr, kDescription},
      {kClassKey + "\\ProgID", nullptr, "ZELOG.Log.1"},
      {kClassKey + "\\VersionIndependentProgID", nullptr, "ZELOG.Log"},
      {kClassKey + "\\InprocServer32", nullptr, modulePath},
      {kClassKey + "\\InprocServer32", "ThreadingModel", "Both"},
  };
}

// The nine keys unregistration deletes.
const std::vector<std::string> kNineKeys = {
    "ZELOG.Log\\CurVer",
    "ZELOG.Log\\CLSID",
    "ZELOG.Log",
    "ZELOG.Log.1\\CLSID",
    "ZELOG.Log.1",
    kClassKey + "\\ProgID",
    kClassKey + "\\VersionIndependentProgID",
    kClassKey + "\\InprocServer32",
    kClassKey,
};

// Everything the registry holds under the nine keys: their subkeys and values.
struct KeyContents {
  std::vector<std::string> SubKeys;
  std::map<std::string, RegistryValue> Values;
  bool operator==(const KeyContents&) const = default;
};
using Snapshot = std::map<std::string, KeyContents>;

Snapshot TakeSnapshot() {
  Snapshot snapshot;
  for (const std::string& key : kNineKeys) {
    if (!KeyExists(key)) continue;
    KeyContents contents;
    contents.SubKeys = SubKeyNames(key);
    std::sort(contents.SubKeys.begin(), contents.SubKeys.end());
    for (const std::string& name : ValueNames(key)) {
      contents.Values[name] = *ReadValue(key, name.empty() ? nullptr : name.c_str());
    }
    snapshot[key] = contents;
  }
  return snapshot;
}

Snapshot ExpectedSnapshot(const std::string& modulePath) {
  Snapshot snapshot;
  for (const ExpectedEntry& entry : TenEntries(modulePath)) {
    std::string stored = entry.Text;
    stored.push_back('\0');
    snapshot[entry.Key].Values[entry.ValueName == nullptr ? "" : entry.ValueName] = {REG_SZ,
                                                                                     stored};
  }
  snapshot["ZELOG.Log.1"].SubKeys = {"CLSID"};
  snapshot["ZELOG.Log"].SubKeys = {"CLSID", "CurVer"};
  snapshot[kClassKey].SubKeys = {"InprocServer32", "ProgID", "VersionIndependentProgID"};
  return snapshot;
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(LoadShippedModule(&module_)); }

  PlatformRootScope root_;
  ShippedModule module_;
};

TEST_F(RegistrationTest, WritesTheTenEntriesWithTheirExactTexts) {
  ASSERT_EQ(module_.RegisterServer(), S_OK);
  for (const ExpectedEntry& entry : TenEntries(ZELOG_MODULE_PATH)) {
    SCOPED_TRACE(entry.Key + " " + (entry.ValueName == nullptr ? "(default)" : entry.ValueName));
    const std::optional<RegistryValue> value = ReadValue(entry.Key, entry.ValueName);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->Type, REG_SZ);
    // The stored size counts the terminating NUL.
    EXPECT_EQ(value->Data, entry.Text + std::string(1, '\0'));
  }
  EXPECT_EQ(TakeSnapshot(), ExpectedSnapshot(ZELOG_MODULE_PATH));
}

TEST_F(RegistrationTest, RegisteringTwiceLeavesTheSameTenEntries) {
  ASSERT_EQ(module_.RegisterServer(), S_OK);
  const Snapshot once = TakeSnapshot();
  ASSERT_EQ(module_.RegisterServer(), S_OK);
  EXPECT_EQ(TakeSnapshot(), once);
  EXPECT_EQ(once, ExpectedSnapshot(ZELOG_MODULE_PATH));
}

TEST_F(RegistrationTest, UnregisteringRemovesTheNineKeys) {
  const std::vector<std::string> classesBefore = SubKeyNames("CLSID");
  ASSERT_EQ(module_.RegisterServer(), S_OK);
  ASSERT_EQ(module_.UnregisterServer(), S_OK);
  for (const std::string& key : kNineKeys) EXPECT_FALSE(KeyExists(key)) << key;
  // The shared parent stays, now without the class.
  EXPECT_EQ(SubKeyNames("CLSID"), classesBefore);
}

TEST_F(RegistrationTest, UnregisteringWhatWasNeverRegisteredSucceeds) {
  EXPECT_EQ(module_.UnregisterServer(), S_OK);
  for (const std::string& key : kNineKeys) EXPECT_FALSE(KeyExists(key)) << key;
}

TEST_F(RegistrationTest, AForeignSubkeyKeepsTheClassKeyAndTheRestIsDeleted) {
  ASSERT_EQ(module_.RegisterServer(), S_OK);
  HKEY foreign = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CLASSES_ROOT, (kClassKey + "\\Implemented Categories").c_str(), 0,
                      nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &foreign, nullptr),
      static_cast<LONG>(ERROR_SUCCESS));
  const char note[] = "another program's";
  RegSetValueExA(foreign, "Note", 0, REG_SZ, reinterpret_cast<const BYTE*>(note), sizeof note);
  RegCloseKey(foreign);

  ASSERT_EQ(module_.UnregisterServer(), S_OK);
  for (const std::string& key : kNineKeys) {
    if (key == kClassKey) continue;
    EXPECT_FALSE(KeyExists(key)) << key;
  }
  EXPECT_EQ(SubKeyNames(kClassKey), std::vector<std::string>{"Implemented Categories"});
  const std::optional<RegistryValue> kept =
      ReadValue(kClassKey + "\\Implemented Categories", "Note");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->Data, std::string(note, sizeof note));
}

// A copy of the module at a path of exactly length characters under the root.
std::string CopyModuleToPathOfLength(const std::filesystem::path& root, std::size_t length) {
  const std::string fileName = "zelog.so";
  std::filesystem::path directory = root;
  // Characters still to fill with "/" and a directory name, each name 1 to 200 long.
  std::size_t remaining = length - (root.string().size() + 1 + fileName.size());
  while (remaining > 0) {
    std::size_t component = std::min<std::size_t>(200, remaining - 1);
    if (remaining - (component + 1) == 1) --component;  // never leave a lone separator
    directory /= std::string(component, 'd');
    remaining -= component + 1;
  }
  std::filesystem::create_directories(directory);
  const std::filesystem::path copy = directory / fileName;
  std::filesystem::copy_file(ZELOG_MODULE_PATH, copy);
  return copy.string();
}

struct LongPathCase {
  std::size_t Length;
  bool Fits;  // the 512-byte field holds the path and its NUL
};

class ModulePathLengthTest : public ::testing::TestWithParam<LongPathCase> {
 protected:
  PlatformRootScope root_;
};

TEST_P(ModulePathLengthTest, StoresTheWholePathOrNoServerAtAll) {
#if defined(_WIN32)
  GTEST_SKIP()
      << "the Windows loader takes no path of MAX_PATH characters or more through the ANSI calls";
#endif
  const std::string path = CopyModuleToPathOfLength(root_.Root(), GetParam().Length);
  ASSERT_EQ(path.size(), GetParam().Length);
  ShippedModule module;
  ASSERT_NO_FATAL_FAILURE(LoadShippedModule(&module, path.c_str()));

  const HRESULT result = module.RegisterServer();
  const std::string server = kClassKey + "\\InprocServer32";
  if (GetParam().Fits) {
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(ReadValue(server, nullptr)->Data, path + std::string(1, '\0'));
  } else {
    // A cut path would name some other file; the class is left without a server instead, and
    // the caller is told.
    EXPECT_TRUE(FAILED(result));
    EXPECT_FALSE(KeyExists(server));
    EXPECT_TRUE(ReadValue(kClassKey + "\\ProgID", nullptr).has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(ModulePath, ModulePathLengthTest,
                         ::testing::Values(LongPathCase{511, true}, LongPathCase{512, false},
                                           LongPathCase{700, false}),
                         [](const ::testing::TestParamInfo<LongPathCase>& info) {
                           return "Length" + std::to_string(info.param.Length);
                         });

}  // namespace
}  // namespace zelto::testing
