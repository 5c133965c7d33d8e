#include "tests/support/file_bytes.h"

#include <fstream>
#include <sstream>

namespace zelto::testing {

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace zelto::testing
