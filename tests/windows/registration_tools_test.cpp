// Registration the way an administrator does it on Windows: the system's regsvr32 writes the
// entries through the module's exports, and the system's reg program reads them back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/module/shipped_module.h"
#include "tests/windows/system_programs.h"

namespace zelto::testing {
namespace {

const std::string kClassKey = std::string("CLSID\\") + kClassIdText;

struct RegistryEntry {
  std::string Key;        // under HKEY_CLASSES_ROOT
  std::string ValueName;  // empty: the key's default value
  std::string Text;
};

std::vector<RegistryEntry> TenEntries() {
  const std::string description = "Tarvik Zelto Logging Handler";
  return {
      {"ZELOG.Log.1", "", description},
      {"ZELOG.Log.1\\CLSID", "", kClassIdText},
      {"ZELOG.Log", "", description},
      {"ZELOG.Log\\CurVer", "", "ZELOG.Log.1"},
      {"ZELOG.Log\\CLSID", "", kClassIdText},
      {kClassKey, "", description},
      {kClassKey + "\\ProgID", "", "ZELOG.Log.1"},
      {kClassKey + "\\VersionIndependentProgID", "", "ZELOG.Log"},
      {kClassKey + "\\InprocServer32", "", ZELOG_MODULE_PATH},
      {kClassKey + "\\InprocServer32", "ThreadingModel", "Both"},
  };
}

// reg query prints a value as "    <name>    <type>    <data>", the default one as (Default).
struct QueriedValue {
  bool Found = false;
  std::string Type, Data;
};

QueriedValue Query(const RegistryEntry& entry) {
  const std::string selector = entry.ValueName.empty() ? "/ve" : "/v " + entry.ValueName;
  const ProgramRun run = RunProgram("reg query \"HKCR\\" + entry.Key + "\" " + selector);
  EXPECT_TRUE(run.Started);
  QueriedValue value;
  if (run.ExitCode != 0) return value;
  const std::string name = entry.ValueName.empty() ? "(Default)" : entry.ValueName;
  std::istringstream lines(run.Output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string prefix = "    " + name + "    ";
    if (line.rfind(prefix, 0) != 0) continue;
    const std::string rest = line.substr(prefix.size());
    const auto gap = rest.find("    ");
    value.Found = true;
    value.Type = rest.substr(0, gap);
    value.Data = gap == std::string::npos ? "" : rest.substr(gap + 4);
  }
  EXPECT_TRUE(value.Found) << run.Output;
  return value;
}

TEST(RegistrationToolsTest, Regsvr32WritesTheTenEntriesAndItsUndoRemovesThem) {
  const std::string module = std::string("\"") + ZELOG_MODULE_PATH + "\"";
  // Twice: the second run opens the keys the first made and writes the same texts.
  for (int run = 0; run < 2; ++run) {
    const ProgramRun registration = RunProgram("regsvr32 /s " + module);
    ASSERT_TRUE(registration.Started);
    ASSERT_EQ(registration.ExitCode, 0u) << registration.Output;
  }
  for (const RegistryEntry& entry : TenEntries()) {
    SCOPED_TRACE(entry.Key + " " + (entry.ValueName.empty() ? "(default)" : entry.ValueName));
    const QueriedValue value = Query(entry);
    EXPECT_EQ(value.Type, "REG_SZ");
    EXPECT_EQ(value.Data, entry.Text);
  }

  const ProgramRun removal = RunProgram("regsvr32 /s /u " + module);
  ASSERT_TRUE(removal.Started);
  EXPECT_EQ(removal.ExitCode, 0u) << removal.Output;
  for (const std::string& key : {std::string("ZELOG.Log.1"), std::string("ZELOG.Log"), kClassKey}) {
    const ProgramRun query = RunProgram("reg query \"HKCR\\" + key + "\"");
    EXPECT_NE(query.ExitCode, 0u) << key << " is still there:\n" << query.Output;
  }
}

}  // namespace
}  // namespace zelto::testing
