/*
 * Drives a loaded module through its sink and web handler and compares what comes back with two
 * lists of entry numbers: those that must be there and those that may be. Report numbers the
 * entries and files the accepted ones in a list; a Clear that succeeds drops both lists, and one
 * answered with a failure status moves the expected numbers to maybe_. List and CheckFile turn a
 * listing or the log files back into numbers and hold them against both. Mismatches are collected
 * as texts for Failures() and do not stop the scenario. Start must have succeeded before Report,
 * List or Clear, which call through sink_ and web_.
 */
#include "tests/scenario/scenario.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "framework/activation/class_objects.h"
#include "framework/services/status_text.h"
#include "framework/time_formatter/process_time_formatter.h"
#include "host/status.h"
#include "tests/support/captured_web_request.h"
#include "tests/support/counted_view.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

using zelog::CountedString;
using zelog::StatusCode;

constexpr const char* kSource = "sweep";

std::string EntryStatus(int number) { return "entry-" + std::to_string(number); }

// The number of one of our entries, or -1.
int NumberOf(const std::string& status) {
  // "entry-" is six characters, so a status of that size has no digits. "entry-12" gives 12, while
  // "entry-" and "entry-1x" give -1, which no entry has because numbering starts at 0.
  if (status.rfind("entry-", 0) != 0 || status.size() == 6) return -1;
  int number = 0;
  for (char c : status.substr(6)) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// Whether listed holds entries that may be there, in the order reported, and (complete) every
// entry that must be there.
bool ListedAsExpected(const std::vector<int>& listed, const std::vector<int>& maybe,
                      const std::vector<int>& expected, bool complete) {
  // Sorted without equal neighbours means strictly rising, so an entry listed twice fails here.
  // The std::includes below also relies on this order.
  if (!std::is_sorted(listed.begin(), listed.end()) ||
      std::adjacent_find(listed.begin(), listed.end()) != listed.end()) {
    return false;
  }
  // With maybe 0 1 and expected 2 3, a listing of 1 2 3 passes, 2 alone passes only when complete
  // is false, and 2 3 4 fails.
  for (int n : listed) {
    if (!std::binary_search(maybe.begin(), maybe.end(), n) &&
        !std::binary_search(expected.begin(), expected.end(), n)) {
      return false;
    }
  }
  return !complete || std::includes(listed.begin(), listed.end(), expected.begin(), expected.end());
}

std::string Numbers(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) text += std::to_string(n) + " ";
  return text;
}

}  // namespace

// The root is kept by reference and must outlive the scenario.
Scenario::Scenario(const PlatformRootScope& root, TestHost& host) : root_(root) {
  if (RegisterHostClassObjects(host.Services(), zelto::ProcessTimeFormatter()) != S_OK) {
    Fail("the host's class objects were not registered");
  }
}

Scenario::~Scenario() {
  // This body runs before the members are destroyed, so both interfaces are released while module_
  // still exists. Either may be null after a failed Start.
  if (sink_ != nullptr) sink_->Vtbl->Release(sink_);
  if (web_ != nullptr) web_->Vtbl->Release(web_);
}

bool Scenario::Start() {
  startError_.clear();
  // Once loaded, a start is tried again by the next CreateInstance, as a host would.
  if (module_.Factory() == nullptr && !module_.Load(ZELOG_MODULE_PATH, &startError_)) return false;
  // Only a missing object is created, so another Start keeps the reference it already holds.
  if (sink_ == nullptr) sink_ = module_.CreateLogSink(&startError_);
  if (web_ == nullptr) web_ = module_.CreateWebHandler(&startError_);
  return Started();
}

void Scenario::Report(int count, Expect expect) {
  for (int i = 0; i < count; ++i) {
    // A number is used up even when its write fails: if the second of three fails, expected_ gets
    // 0 and 2 and the next entry is 3. Rising numbers also keep each list sorted as it grows.
    const int number = next_++;
    const std::string status = EntryStatus(number);
    // Odd entries carry information and even ones pass null, so both the five-field and the
    // four-field line get written.
    const std::string information = number % 2 ? "information " + status : "";
    const std::string sourceName = kSource;
    const CountedString source = CountedView(sourceName), statusText = CountedView(status),
                        informationText = CountedView(information);
    const StatusCode result =
        sink_->Vtbl->WriteEntry(sink_, static_cast<zelog::EntryType>(number % 4), &source,
                                &statusText, information.empty() ? nullptr : &informationText);
    // A refused number goes into neither list, so finding it later in a listing or file is a
    // mismatch.
    if (!zelog::IsFailure(result)) {
      (expect == Expect::kWritten ? expected_ : maybe_).push_back(number);
    } else if (result != zelog::LOG_E_NO_MEMORY && result != zelog::HOST_E_UNAVAILABLE &&
               result != zelog::LOG_E_FAILURE && result != zelog::HOST_E_TIMEOUT) {
      Fail("WriteEntry answered " + StatusText(result));
    }
  }
}

std::vector<int> Scenario::ListedNumbers(const std::string& body) {
  const XmlParse parse = ParseXml(body);
  const XmlElement& root = parse.Root;
  if (!parse.WellFormed) {
    Fail("a listing that is not well-formed: " + parse.Error + "\n" + body);
    return {};
  }
  std::vector<int> numbers;
  for (const XmlElement* entry : root.ChildrenNamed("z:entry")) {
    const std::string* source = entry->TextOf("z:source-component");
    const std::string* status = entry->TextOf("z:status");
    const int number = status ? NumberOf(*status) : -1;
    if (source == nullptr || *source != kSource || number < 0) {
      Fail("a listed entry that was never reported:\n" + body);
      return {};
    }
    numbers.push_back(number);
  }
  return numbers;
}

void Scenario::List(bool complete) {
  CapturedWebRequest request;
  const StatusCode result = web_->Vtbl->HandleRequest(web_, request.Request(), 1, 0, 0);
  // Returning here leaves listed_ as the last 200 answer set it.
  if (request.Status() != 200) {
    if (!request.Body().empty()) Fail("a failed listing with a body: " + request.Body());
    if (complete)
      Fail("a listing that should have worked answered " + std::to_string(request.Status()));
    return;
  }
  // An empty log is listed with LOG_E_NO_MORE_ENTRIES.
  if (zelog::IsFailure(result) && result != zelog::LOG_E_NO_MORE_ENTRIES && complete) {
    Fail("a listing that should have worked answered " + StatusText(result) + ":\n" +
         request.Body());
  }
  listed_ = ListedNumbers(request.Body());
  const std::vector<int>& listed = listed_;
  if (!ListedAsExpected(listed, maybe_, expected_, complete)) {
    Fail("listed " + Numbers(listed) + "where " + Numbers(maybe_) + "| " + Numbers(expected_) +
         "were expected");
  }
}

StatusCode Scenario::Clear() {
  CapturedWebRequest request("x=Clear");
  web_->Vtbl->HandleRequest(web_, request.Request(), 1, 0, 0);
  if (request.Status() != 200) {
    if (!request.Body().empty()) Fail("a failed clear with a body: " + request.Body());
    // Nothing was cleared for sure, but the clear may have run before its requester gave up.
    maybe_.insert(maybe_.end(), expected_.begin(), expected_.end());
    // Appending can break the order that the binary searches need: maybe 2 3 4 followed by
    // expected 0 1 5 6 has to become 0 to 6.
    std::sort(maybe_.begin(), maybe_.end());
    expected_.clear();
    return zelog::LOG_E_FAILURE;
  }
  const XmlParse parse = ParseXml(request.Body());
  const XmlElement& root = parse.Root;
  if (!parse.WellFormed) {
    Fail("a clear reply that is not well-formed: " + parse.Error + "\n" + request.Body());
    return zelog::LOG_E_FAILURE;
  }
  const XmlElement* reply = root.ChildrenNamed("clear-log-reply").empty()
                                ? nullptr
                                : root.ChildrenNamed("clear-log-reply")[0];
  const std::string* status = reply ? reply->TextOf("z:status") : nullptr;
  if (status == nullptr) {
    Fail("a clear reply without a status: " + request.Body());
    return zelog::LOG_E_FAILURE;
  }
  // The status text is read as hexadecimal, with or without a 0x prefix.
  const StatusCode cleared = static_cast<StatusCode>(std::stoul(*status, nullptr, 16));
  // After a success both lists end up empty while next_ runs on, so an older entry that shows up
  // again is recognised as one that should be gone.
  if (!zelog::IsFailure(cleared)) {
    maybe_.clear();
  } else {
    maybe_.insert(maybe_.end(), expected_.begin(), expected_.end());
    std::sort(maybe_.begin(), maybe_.end());
  }
  expected_.clear();
  return cleared;
}

void Scenario::CheckFile() {
  std::vector<int> numbers;
  bool whole = true;
  // Numbers are gathered across the files in file order, so the final check also covers the order
  // from one file to the next.
  for (int file = 1; file <= 10; ++file) {
    if (!std::filesystem::is_regular_file(root_.LogFile(file))) continue;
    const std::string bytes = ReadFileBytes(root_.LogFile(file));
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = bytes.substr(at, end - at);
      // "time","source","type","status"[,"information"]
      std::vector<std::string> fields;
      bool quoted = line.size() >= 2 && line.front() == '"' && line.back() == '"';
      // In "t","sweep",... the first cut is at index 2, giving the field t, and the next field
      // starts at 5. The last field stops before the closing quote, and stop + 3 then lies past
      // the line and ends the loop.
      for (std::size_t from = 1; quoted && from < line.size();) {
        const std::size_t cut = line.find("\",\"", from);
        const std::size_t stop = cut == std::string::npos ? line.size() - 1 : cut;
        fields.push_back(line.substr(from, stop - from));
        from = stop + 3;
      }
      const int number = fields.size() >= 4 ? NumberOf(fields[3]) : -1;
      // The field count is tested before fields[1] is read, so a short line never indexes past the
      // vector.
      if (!quoted || (fields.size() != 4 && fields.size() != 5) || fields[1] != kSource ||
          number < 0) {
        Fail("a line that is not one of ours: " + line);
        whole = false;
        continue;
      }
      numbers.push_back(number);
    }
    // at stands just past the last line break, so any bytes left over belong to an unfinished
    // line. An empty file passes.
    if (at != bytes.size()) {
      Fail("a torn last line: " + bytes.substr(at));
    }
  }
  // Skipped after a foreign line, whose missing number would only report the same failure again.
  if (whole && !ListedAsExpected(numbers, maybe_, expected_, true)) {
    Fail("the file holds " + Numbers(numbers) + "where " + Numbers(maybe_) + "| " +
         Numbers(expected_) + "were expected");
  }
}

}  // namespace zelto::testing
