#include "web/json_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/captured_web_request.h"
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
// the text, so a byte it must change may stand at any distance from either end.
TEST(JsonTextTest, AByteToEscapeIsFoundWhereverItStands) {
  const std::vector<std::pair<char, std::string>> escapes = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x01', "\\u0001"}};
  for (const auto& [byte, escaped] : escapes) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'p');
        text[at] = byte;
        const std::string expected =
            "\"" + std::string(at, 'p') + escaped + std::string(length - at - 1, 'p') + "\"";
        ASSERT_EQ(JsonString(text), expected) << "length " << length << ", at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace zelto::testing
