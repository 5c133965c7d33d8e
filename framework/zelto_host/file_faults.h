// Faults found in a file zelto-host reads at start, reported the way compilers report them so
// that an editor can jump to the line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelto {

struct FileFault {
  std::size_t line = 0;  // 1 for the first line; 0 for the file as a whole
  std::string text;      // "what is wrong; what is expected"
};

// "FILE:LINE: text", or "FILE: text" for the file as a whole.
std::string FaultMessage(const std::filesystem::path& file, const FileFault& fault);

// A whole file's bytes split at line feeds; a last line without one still counts. False with
// a fault for the file as a whole when it does not exist, is not a regular file or cannot be
// read; what names it in the messages ("configuration file", "password file").
bool ReadFileLines(const std::filesystem::path& file, std::string_view what,
                   std::vector<std::string>* lines, std::vector<FileFault>* faults);

}  // namespace zelto
