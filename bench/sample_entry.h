// The entry every run reports: a source, a status and an information of a typical entry,
// about 100 bytes on disk as a line, and the same line as the peers are fed it.
#pragma once

#include <string>

#include "host/counted_string.h"

namespace zelto::bench {

struct SampleEntry {
  zelog::CountedString Source;
  zelog::CountedString Status;
  zelog::CountedString Information;
  // The line the module writes for it, without its line end: what spdlog and write(2) get.
  std::string Line;
  // The same entry as a line for zelto-host's POST /entries, with its line feed.
  std::string IntakeLine;
};
const SampleEntry& Sample();

}  // namespace zelto::bench
