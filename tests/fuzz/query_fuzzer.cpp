// The query as the host hands it over: any bytes, as UTF-16 (UTF-8 is decoded, every other byte
// is one unit), through HandleRequest. Every answer is well-formed or a bare status.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_logging.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelto::testing;
  StartFuzzLogging();
  CapturedWebRequest request(std::string(reinterpret_cast<const char*>(data), size));
  CheckedRequest(request);
  return 0;
}
