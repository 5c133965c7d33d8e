/*
 * Checks the configuration slots of the process's host services against INI files that the tests
 * write under a PlatformRootScope root. UseConfigFile installs a file as the store, which is
 * shared by the whole process, so a test installs its own file before it queries. Query then opens
 * a key, reads one value and closes the key, checking the layout of a successful answer on the
 * way. Beyond single lookups, the tests cover buffer sizes, failed installs, keys opened before a
 * replacement, installs during reads and the generated default file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "framework/config/config_store.h"
#include "framework/services/process_host_services.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

// Matches the INI section header as one whole string, backslashes included.
constexpr const char16_t* kKeyPath = u"Zelto\\Configuration\\ZELOG";
constexpr std::uint32_t kModuleBufferSize = 90;  // what the module passes

// Each call writes the same test.ini, so a second call in one test replaces the first text. The
// temporary stream closes at the end of its statement, so the file is complete before the path is
// handed on. Binary mode keeps the line ends as given.
std::string WriteIni(const PlatformRootScope& root, const std::string& text) {
  const std::string path = (root.Root() / "test.ini").string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A failed open leaves length 0 and no data. A failed query also has no data but keeps the length
// the slot reported, which the size test relies on.
struct Answer {
  zelog::StatusCode status;
  std::uint32_t length = 0;
  std::optional<std::uint32_t> data;  // on success: the word at DataOffset
};

// Opens the key and queries one value through the real slots, checking the layout on success.
Answer Query(const char16_t* keyPath, const char16_t* name,
             std::uint32_t size = kModuleBufferSize) {
  zelog::IHostServices* host = ProcessHostServices();
  zelog::HostConfigKey key = nullptr;
  const zelog::StatusCode opened = host->Vtbl->OpenConfigKey(host, keyPath, 0, &key);
  // There is no key to close yet. The status alone does not tell a caller whether the open or the
  // query failed.
  if (zelog::IsFailure(opened)) return {opened, 0, std::nullopt};
  // Callers may pass a size of at most 256, because the slot is told size and not the real extent
  // of this array.
  alignas(8) unsigned char buffer[256];
  // The fill keeps a field the slot failed to write from looking right by chance, as a zeroed
  // buffer might.
  std::memset(buffer, 0xAB, sizeof(buffer));
  Answer answer{};
  answer.status = host->Vtbl->QueryConfigValue(host, key, name, buffer, size, &answer.length);
  if (!zelog::IsFailure(answer.status)) {
    zelog::ConfigValueInformation information;
    std::memcpy(&information, buffer, sizeof(information));
    // Two bytes for each UTF-16 unit, without the terminator: Log-Error has 9 units and so 18
    // bytes.
    const std::size_t nameBytes = std::u16string(name).size() * 2;
    EXPECT_EQ(information.Type, zelog::kConfigValueTypeNumber);
    EXPECT_EQ(information.NameLength, nameBytes);
    EXPECT_EQ(std::memcmp(buffer + sizeof(information), name, nameBytes), 0);
    // Padding may lie between name and data, so the checks ask for alignment and no overlap
    // instead of one exact offset.
    EXPECT_EQ(information.DataOffset % 4, 0u);
    EXPECT_GE(information.DataOffset, sizeof(information) + nameBytes);
    EXPECT_EQ(information.DataLength, 4u);
    EXPECT_LE(information.DataOffset + 4, size);
    // The reported length runs from the start of the buffer to the end of the data, padding
    // included.
    EXPECT_EQ(answer.length, information.DataOffset + 4);
    std::uint32_t data = 0;
    std::memcpy(&data, buffer + information.DataOffset, sizeof(data));
    answer.data = data;
  }
  // Reached after a failed query or a failed EXPECT too, since neither returns early, so an opened
  // key is closed either way.
  host->Vtbl->CloseConfigKey(host, key);
  return answer;
}

// When expected is a failure, data must be nullopt, because Query fills it in only on success.
struct QueryCase {
  const char* name;
  const char* ini;
  const char16_t* keyPath;
  const char16_t* value;
  zelog::StatusCode expected;
  std::optional<std::uint32_t> data;
};

// Numbers are decimal and must fit 32 bits: -1 is stored as 0xFFFFFFFF, while 4294967296, one past
// the largest, is refused and does not wrap to 0. A value that is present but unreadable gives
// HOST_E_INVALID_PARAMETER; an absent value or section gives HOST_E_NOT_FOUND.
const QueryCase kQueryCases[] = {
    {"Number", "[Zelto\\Configuration\\ZELOG]\nLog-Error = 1\n", kKeyPath, u"Log-Error", 0, 1},
    {"Zero", "[Zelto\\Configuration\\ZELOG]\nLog-Error = 0\n", kKeyPath, u"Log-Error", 0, 0},
    {"LargestUnsigned", "[Zelto\\Configuration\\ZELOG]\nLog-Error=4294967295\n", kKeyPath,
     u"Log-Error", 0, 0xFFFFFFFFu},
    {"Negative", "[Zelto\\Configuration\\ZELOG]\nLog-Error=-1\n", kKeyPath, u"Log-Error", 0,
     0xFFFFFFFFu},
    {"KeyAndNameIgnoreCase", "[zelto\\CONFIGURATION\\zelog]\nlog-error = 7\n", kKeyPath,
     u"LOG-ERROR", 0, 7},
    {"LongestModuleName", "[Zelto\\Configuration\\ZELOG]\nLog-Informational = 3\n", kKeyPath,
     u"Log-Informational", 0, 3},
    {"MissingValue", "[Zelto\\Configuration\\ZELOG]\nLog-Error = 1\n", kKeyPath, u"Log-Warning",
     zelog::HOST_E_NOT_FOUND, std::nullopt},
    {"MissingKey", "[Other]\nLog-Error = 1\n", kKeyPath, u"Log-Error", zelog::HOST_E_NOT_FOUND,
     std::nullopt},
    {"ValueInAnotherSection",
     "[Other]\nLog-Error = 1\n[Zelto\\Configuration\\ZELOG]\nLog-Success = 1\n", kKeyPath,
     u"Log-Error", zelog::HOST_E_NOT_FOUND, std::nullopt},
    {"NotANumber", "[Zelto\\Configuration\\ZELOG]\nLog-Error = on\n", kKeyPath, u"Log-Error",
     zelog::HOST_E_INVALID_PARAMETER, std::nullopt},
    {"TrailingText", "[Zelto\\Configuration\\ZELOG]\nLog-Error = 1x\n", kKeyPath, u"Log-Error",
     zelog::HOST_E_INVALID_PARAMETER, std::nullopt},
    {"Hexadecimal", "[Zelto\\Configuration\\ZELOG]\nLog-Error = 0x10\n", kKeyPath, u"Log-Error",
     zelog::HOST_E_INVALID_PARAMETER, std::nullopt},
    {"TooLarge", "[Zelto\\Configuration\\ZELOG]\nLog-Error = 4294967296\n", kKeyPath, u"Log-Error",
     zelog::HOST_E_INVALID_PARAMETER, std::nullopt},
    {"Empty", "[Zelto\\Configuration\\ZELOG]\nLog-Error =\n", kKeyPath, u"Log-Error",
     zelog::HOST_E_INVALID_PARAMETER, std::nullopt},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// QueryCase.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class QueryConfigValueTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryConfigValueTest, AnswersInTheAgreedLayout) {
  const QueryCase& c = GetParam();
  PlatformRootScope root;
  std::string error;
  // Stops here on failure, since the queries would otherwise read whatever store was installed
  // before.
  ASSERT_TRUE(UseConfigFile(WriteIni(root, c.ini), &error)) << error;
  const Answer answer = Query(c.keyPath, c.value);
  EXPECT_EQ(answer.status, c.expected);
  EXPECT_EQ(answer.data, c.data);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, QueryConfigValueTest, ::testing::ValuesIn(kQueryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QueryConfigValueSizeTest, TooSmallABufferReportsTheLengthNeeded) {
  PlatformRootScope root;
  std::string error;
  ASSERT_TRUE(
      UseConfigFile(WriteIni(root, "[Zelto\\Configuration\\ZELOG]\nLog-Error = 1\n"), &error))
      << error;
  const Answer fits = Query(kKeyPath, u"Log-Error");
  // Must hold before going on: with a length of 0, the fits.length - 1 below would wrap to
  // 4294967295 and claim far more than Query's buffer has.
  ASSERT_EQ(fits.status, 0u);
  const Answer exact = Query(kKeyPath, u"Log-Error", fits.length);
  EXPECT_EQ(exact.status, 0u);
  EXPECT_EQ(exact.data, 1u);
  const Answer shortByOne = Query(kKeyPath, u"Log-Error", fits.length - 1);
  EXPECT_EQ(shortByOne.status, zelog::HOST_E_BUFFER_TOO_SMALL);
  // The refusal still reports the full length, so a caller can retry with a buffer of that size.
  EXPECT_EQ(shortByOne.length, fits.length);
}

TEST(UseConfigFileTest, ErrorsNameTheFileAndLineAndKeepTheStore) {
#if defined(_WIN32)
  GTEST_SKIP() << "the system's INI reader passes over lines it cannot read";
#endif
  PlatformRootScope root;
  std::string error;
  ASSERT_TRUE(
      UseConfigFile(WriteIni(root, "[Zelto\\Configuration\\ZELOG]\nLog-Error = 5\n"), &error))
      << error;

  // The valid Log-Error = 1 stands before the bad third line, so a store replaced while parsing
  // would answer 1 in the last check instead of 5.
  const std::string broken = (root.Root() / "broken.ini").string();
  std::ofstream(broken, std::ios::binary)
      << "[Zelto\\Configuration\\ZELOG]\nLog-Error = 1\nno equals sign here\n";
  EXPECT_FALSE(UseConfigFile(broken, &error));
  EXPECT_NE(error.find(broken), std::string::npos) << error;
  EXPECT_NE(error.find(":3:"), std::string::npos) << error;

  const std::string missing = (root.Root() / "missing.ini").string();
  EXPECT_FALSE(UseConfigFile(missing, &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  EXPECT_EQ(Query(kKeyPath, u"Log-Error").data, 5u);
}

TEST(UseConfigFileTest, AKeyOpenedEarlierKeepsServingWhatItWasOpenedOn) {
  PlatformRootScope root;
  std::string error;
  ASSERT_TRUE(
      UseConfigFile(WriteIni(root, "[Zelto\\Configuration\\ZELOG]\nLog-Error = 5\n"), &error))
      << error;
  zelog::IHostServices* host = ProcessHostServices();
  zelog::HostConfigKey key = nullptr;
  ASSERT_EQ(host->Vtbl->OpenConfigKey(host, kKeyPath, 0, &key), 0u);
  // This overwrites the same test.ini, so the open key has to answer from what it was opened on
  // and not from the file's present text.
  ASSERT_TRUE(UseConfigFile(WriteIni(root, "[Other]\n"), &error)) << error;
  unsigned char buffer[kModuleBufferSize];
  std::uint32_t length = 0;
  EXPECT_EQ(host->Vtbl->QueryConfigValue(host, key, u"Log-Error", buffer, sizeof(buffer), &length),
            0u);
  host->Vtbl->CloseConfigKey(host, key);
  // A key opened now sees the new store, which lacks the section.
  EXPECT_EQ(Query(kKeyPath, u"Log-Error").status, zelog::HOST_E_NOT_FOUND);
}

TEST(UseConfigFileTest, ReadsGoOnWhileAnotherFileIsInstalled) {
  PlatformRootScope root;
  const std::string one = (root.Root() / "one.ini").string();
  const std::string two = (root.Root() / "two.ini").string();
  // Both files are written before the thread starts, so only installing races with reading, not
  // the writing of a file.
  std::ofstream(one, std::ios::binary) << "[Zelto\\Configuration\\ZELOG]\nLog-Error = 1\n";
  std::ofstream(two, std::ios::binary) << "[Zelto\\Configuration\\ZELOG]\nLog-Error = 2\n";
  std::string error;
  ASSERT_TRUE(UseConfigFile(one, &error)) << error;
  std::thread installer([&] {
    std::string ignored;
    // Even rounds install two and odd rounds one. The thread has its own error string, so it
    // shares none with the main thread.
    for (int i = 0; i < 200; ++i) UseConfigFile(i % 2 == 0 ? two : one, &ignored);
  });
  for (int i = 0; i < 200; ++i) {
    const Answer answer = Query(kKeyPath, u"Log-Error");
    // Both files hold the value, so a failure here would mean a reader met a moment with no
    // complete store.
    ASSERT_EQ(answer.status, 0u);
    EXPECT_TRUE(answer.data == 1u || answer.data == 2u);
  }
  installer.join();
}

TEST(WriteDefaultConfigFileTest, SwitchesAllFourTypesOn) {
  PlatformRootScope root;
  const std::string path = (root.Root() / "default.ini").string();
  std::string error;
  ASSERT_TRUE(WriteDefaultConfigFile(path, &error)) << error;
  ASSERT_TRUE(UseConfigFile(path, &error)) << error;
  for (const char16_t* name :
       {u"Log-Success", u"Log-Informational", u"Log-Warning", u"Log-Error"}) {
    EXPECT_EQ(Query(kKeyPath, name).data, 1u);
  }
  // The parent directories do not exist, and the call is expected to fail rather than create them.
  EXPECT_FALSE(WriteDefaultConfigFile((root.Root() / "no" / "such" / "dir.ini").string(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zelto::testing
