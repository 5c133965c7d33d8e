/*
 * Reads and replaces whole files in binary mode, so no line ending is translated; a file that
 * cannot be opened reads as empty.
 */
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

bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  // Closing flushes, so good() also reports late write errors.
  file.close();
  return file.good();
}

}  // namespace zelto::testing
