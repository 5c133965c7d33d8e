#include "web/json_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/captured_web_request.h"
#include "tests/support/placed_byte_cases.h"
#include "web/buffered_response.h"

namespace zelto::testing {
namespace {

std::string JsonString(const std::string& text) {
  CapturedWebRequest request;
  auto response = std::make_unique<zelog::BufferedResponse>();
  zelog::StartBufferedResponse(response.get(), request.Request());
  zelog::WriteJsonString(response.get(), text.c_str());
  zelog::FlushBufferedResponse(response.get());
  return request.Body();
}

// The escaper passes plain bytes eight at a time and takes the last few as the word that ends
// the text, so a byte it must change may stand anywhere in a word.
TEST(JsonTextTest, AByteToEscapeIsFoundWhereverItStands) {
  const std::vector<std::pair<char, std::string>> escapes = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x01', "\\u0001"}};
  for (const auto& [byte, escaped] : escapes) {
    for (const PlacedByteCase& placed : PlacedByteCases(byte, escaped)) {
      ASSERT_EQ(JsonString(placed.text), std::string("\"").append(placed.expected).append("\""))
          << "length " << placed.length << ", at " << placed.at;
    }
  }
}

}  // namespace
}  // namespace zelto::testing
