// A whole file's bytes: for the tests, and for the bench, which builds without GoogleTest.
#pragma once

#include <filesystem>
#include <string>

namespace zelto::testing {

std::string ReadFileBytes(const std::filesystem::path& path);
// Makes the file's folders and replaces the file with these bytes; false when that fails.
[[nodiscard]] bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zelto::testing
