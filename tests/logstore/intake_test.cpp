#include <array>
#include <optional>
#include <string>

#include "logstore/file_requests.h"
#include "logstore/pending_entry.h"
#include "tests/logstore/logging_fixture.h"
#include "tests/support/code_page_cases.h"
#include "tests/support/config_switches.h"

namespace zelto::testing {
namespace {

using zelog::CountedString;

enum class Fault { None, Null, NullBuffer, ZeroLength };
enum class Argument { Source, Status, Information };

struct ArgumentCase {
  const char* Name;
  Argument Target;
  Fault Kind;
};

const CountedString* Apply(Fault kind, Text& text, CountedString& spare) {
  spare = *text.get();
  switch (kind) {
    case Fault::None:
      return &spare;
    case Fault::Null:
      return nullptr;
    case Fault::NullBuffer:
      spare.Buffer = nullptr;
      return &spare;
    case Fault::ZeroLength:
      spare.Length = 0;
      return &spare;
  }
  return &spare;
}

// Bad arguments are reported before the type filter, take no time stamp and allocate nothing.
TEST_F(LoggingTest, BadArgumentsAreRefusedBeforeTheFilter) {
  const ArgumentCase cases[] = {
      {"null source", Argument::Source, Fault::Null},
      {"source without buffer", Argument::Source, Fault::NullBuffer},
      {"empty source", Argument::Source, Fault::ZeroLength},
      {"null status", Argument::Status, Fault::Null},
      {"status without buffer", Argument::Status, Fault::NullBuffer},
      {"empty status", Argument::Status, Fault::ZeroLength},
      {"information without buffer", Argument::Information, Fault::NullBuffer},
      {"empty information", Argument::Information, Fault::ZeroLength},
  };
  // Every type is switched off: only the argument checks can fail the call.
  Text source("component"), status("status"), information("information");
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CountedString s, t, i;
    const CountedString* sourceArg =
        Apply(c.Target == Argument::Source ? c.Kind : Fault::None, source, s);
    const CountedString* statusArg =
        Apply(c.Target == Argument::Status ? c.Kind : Fault::None, status, t);
    const CountedString* informationArg =
        Apply(c.Target == Argument::Information ? c.Kind : Fault::None, information, i);
    host_.ResetCounts();
    EXPECT_EQ(zelog::WriteEntry(nullptr, 1, sourceArg, statusArg, informationArg),
              zelog::LOG_E_INVALID_PARAMETER);
    EXPECT_EQ(host_.CallCount(HostSlot::GetTime), 0u);
    EXPECT_EQ(host_.LiveBlocks(), 0u);
  }
  // The same call with good arguments and its type off succeeds and queues nothing.
  EXPECT_EQ(zelog::WriteEntry(nullptr, 1, source.get(), status.get(), nullptr), zelog::LOG_S_OK);
  EXPECT_EQ(zelog::WriteEntry(nullptr, 1, source.get(), status.get(), information.get()),
            zelog::LOG_S_OK);
  EXPECT_EQ(host_.CallCount(HostSlot::Allocate), 0u);
}

TEST_F(LoggingTest, WorkerNotRunningFailsOnlyEntriesThatPass) {
  UseAllSwitchesOn(root_);
  ASSERT_EQ(zelog::LoadTypeSwitches(), zelog::LOG_S_OK);
  EXPECT_EQ(Write(2, "component", "status"), zelog::LOG_E_FAILURE);
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

struct SwitchCase {
  const char* Name;
  std::optional<std::array<std::optional<long>, 4>> Switches;  // nullopt: no configuration
  std::vector<std::string> Written;  // statuses of the entries that reach the file
};
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.Name; }

const SwitchCase kSwitchCases[] = {
    {"NoConfiguration", std::nullopt, {"type 7"}},
    {"AllValuesMissing", std::array<std::optional<long>, 4>{}, {"type 7"}},
    {"ZeroMissingAndNonzero",
     std::array<std::optional<long>, 4>{0, 1, std::nullopt, 65536},
     {"type 1", "type 3", "type 7"}},
    {"AllNonzero",
     std::array<std::optional<long>, 4>{1, 2, 3, 4},
     {"type 0", "type 1", "type 2", "type 3", "type 7"}},
    {"AllZero", std::array<std::optional<long>, 4>{0, 0, 0, 0}, {"type 7"}},
};

class SwitchTest : public LoggingTest, public ::testing::WithParamInterface<SwitchCase> {};

// Types 0 to 3 and 7 are written; which ones reach the file is the switches' business, and a
// type outside 0 to 3 always passes.
TEST_P(SwitchTest, SwitchesFromTheConfigurationDecideWhatReachesTheFile) {
  const SwitchCase& c = GetParam();
  if (c.Switches) UseSwitches(root_, *c.Switches);
  zelog::StatusCode loaded = zelog::LoadTypeSwitches();
  if (!c.Switches) {
    EXPECT_TRUE(zelog::IsFailure(loaded));
  }
  ASSERT_EQ(zelog::StartLogging(), zelog::LOG_S_OK);
  for (zelog::EntryType type : {0u, 1u, 2u, 3u, 7u}) {
    EXPECT_EQ(Write(type, "component", "type " + std::to_string(type)), zelog::LOG_S_OK);
  }
  std::vector<std::string> statuses;
  for (const ReadBack& line : ReadAll()) statuses.push_back(line.Status);
  EXPECT_EQ(statuses, c.Written);
}

INSTANTIATE_TEST_SUITE_P(Configurations, SwitchTest, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The fields of the only line in a file of lines whose texts hold no quotes.
std::vector<std::string> OnlyLineFields(const std::string& bytes) {
  EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2) << bytes;
  std::string line = bytes.substr(1, bytes.size() - 4);  // without the outer quotes and CR LF
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    std::size_t end = line.find("\",\"", start);
    fields.push_back(
        line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 3;
  }
}

struct FitCase {
  const char* Name;
  std::string Source, Status;
  std::string StoredSource, StoredStatus;
};

// A text that fits its field is kept whole; a longer one is cut to the field's room, never
// inside a character of the code page it is in: in UTF-8 not inside a sequence, in 1252 at the
// exact byte (whatever the bytes would mean in UTF-8), in 932 not between lead and trail byte.
TEST_F(LoggingTest, TextsFitOrAreCutAtACharacterBoundary) {
  const std::string a67(67, 'a'), b35(35, 'b');
  std::vector<FitCase> cases = {
      {"exact fits", a67, b35, a67, b35},
      {"one byte over", a67 + "a", b35 + "b", a67, b35},
  };
  const std::vector<FitCase> forCodePage = CasesForThisCodePage<FitCase>({
      {CP_UTF8,
       {{"two-byte character across the end", std::string(66, 'a') + "\xC3\xA9",
         std::string(34, 'b') + "\xE2\x82\xAC", std::string(66, 'a'), std::string(34, 'b')},
        {"character ending at the end", std::string(65, 'a') + "\xC3\xA9",
         std::string(32, 'b') + "\xE2\x82\xAC", std::string(65, 'a') + "\xC3\xA9",
         std::string(32, 'b') + "\xE2\x82\xAC"},
        {"four-byte character across the end", std::string(64, 'a') + "\xF0\x9F\x98\x80", b35,
         std::string(64, 'a'), b35}}},
      {1252,
       {{"every byte is a character", std::string(66, 'a') + "\xC3\xA9",
         std::string(34, 'b') + "\xE9\xE9", std::string(66, 'a') + "\xC3",
         std::string(34, 'b') + "\xE9"},
        {"bytes that would be UTF-8 continuation bytes", std::string(65, 'a') + "\xB0\xB0\xB0",
         std::string(33, 'b') + "\xB0\xB0\xB0", std::string(65, 'a') + "\xB0\xB0",
         std::string(33, 'b') + "\xB0\xB0"}}},
      {932,
       {{"double-byte character across the end", std::string(66, 'a') + "\x93\xFA",
         std::string(34, 'b') + "\x96\x7B", std::string(66, 'a'), std::string(34, 'b')},
        {"double-byte character ending at the end", std::string(65, 'a') + "\x93\xFA",
         std::string(33, 'b') + "\x96\x7B", std::string(65, 'a') + "\x93\xFA",
         std::string(33, 'b') + "\x96\x7B"},
        // 0x81 is a lead byte and a trail byte alike: the pairs count from the text's start.
        {"a pair of 0x81 across the end", std::string(64, 'a') + "\x81\x81\x81\x81",
         std::string(33, 'b') + "\x81\x81\x81\x81", std::string(64, 'a') + "\x81\x81",
         std::string(33, 'b') + "\x81\x81"},
        {"the same pairs one byte further on", std::string(65, 'a') + "\x81\x81\x81\x81",
         std::string(32, 'b') + "\x81\x81\x81\x81", std::string(65, 'a') + "\x81\x81",
         std::string(32, 'b') + "\x81\x81"}}},
  });
  cases.insert(cases.end(), forCodePage.begin(), forCodePage.end());
  StartWithAllSwitchesOn();
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);
    ASSERT_EQ(Write(0, c.Source, c.Status), zelog::LOG_S_OK);
    std::vector<std::string> fields = OnlyLineFields(CurrentFileBytes());
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1], c.StoredSource);
    EXPECT_EQ(fields[3], c.StoredStatus);
  }
}

TEST_F(LoggingTest, InformationOfLengthNIsStoredWhole) {
  StartWithAllSwitchesOn();
  for (std::size_t n : {1u, 2u, 255u, 3000u}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);
    // The text is followed by other bytes in the caller's buffer: only Length counts.
    std::string given(n, 'i');
    Text information(given + "trailing");
    information.mutable_counted()->Length = static_cast<std::uint16_t>(n);
    Text source("component"), status("status");
    ASSERT_EQ(zelog::WriteEntry(nullptr, 0, source.get(), status.get(), information.get()),
              zelog::LOG_S_OK);
    std::vector<std::string> fields = OnlyLineFields(CurrentFileBytes());
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[4], given);
  }
}

}  // namespace
}  // namespace zelto::testing
