// The paged read over HTTP from a real zelto-host: a 1,000,000-entry log file read in pages of
// 1,000 entries oldest first and newest first, in XML and in JSON; the first page of it; and
// how soon a reader that waits at the end gets an entry reported after it began to wait. Its
// page formats and its whole read also serve the comparison of hosts and the followers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/target.h"

namespace zelto::testing {
class HostProcess;
}

namespace zelto::bench {

// A format a page comes in, and the texts around its cursors and outcome.
struct PageFormat {
  const char* Name;
  const char* Query;
  const char* Older;  // what stands before the older cursor's text
  const char* Newer;
  char Close;
  const char* AtEnd;  // present when the page reached that end
  const char* AtStart;
};
inline constexpr PageFormat kJsonPages = {
    .Name = "json",
    .Query = "&format=json",
    .Older = "\"older\":\"",
    .Newer = "\"newer\":\"",
    .Close = '"',
    .AtEnd = "\"atEnd\":true",
    .AtStart = "\"atStart\":true",
};
inline constexpr PageFormat kXmlPages = {
    .Name = "xml",
    .Query = "&format=xml",
    .Older = "<z:older>",
    .Newer = "<z:newer>",
    .Close = '<',
    .AtEnd = "<z:at-end>true",
    .AtStart = "<z:at-start>true",
};

// The text of the last element or member named by open in body, up to close: the page's own
// cursors, which follow its entries.
std::string Between(const std::string& body, const std::string& open, char close);

struct WholeRead {
  double PerSecond;
  double HostCpuPerMillion;  // seconds of zelto-host's processor time, all its threads
};

// Reads the whole of the host's zeerror1.log (entries long) in pages of 1,000 on one
// connection, as a client that pages does; exits with a message when a page fails or entries
// are missed.
WholeRead ReadAllPages(const testing::HostProcess& host, const PageFormat& format, bool newestFirst,
                       std::uint32_t entries);

// Prints a table of the figures and gives a target for each goal; exits with a message when
// the host does not start or a read misses entries.
std::vector<Target> MeasurePagedReads(bool quick);

}  // namespace zelto::bench
