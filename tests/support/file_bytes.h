// A whole file's bytes: for the tests, and for the bench, which builds without GoogleTest.
#pragma once

#include <filesystem>
#include <string>

namespace zelto::testing {

std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace zelto::testing
