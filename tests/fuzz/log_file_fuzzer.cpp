// Any bytes as the current log file, then a full listing: it must always parse as XML, and a
// file of whole, ordinary lines lists one entry per line.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_logging.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelto::testing;
  StartFuzzLogging();
  // The clear opens the file anew, so nothing the streams read before is kept.
  CheckedClear();
  {
    std::ofstream file(CurrentLogFile(), std::ios::binary | std::ios::app);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CheckedListing();
  return 0;
}
