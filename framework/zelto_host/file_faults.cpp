/*
 * Loads a text file as lines and reports failures as faults for the file as a whole. ReadFileLines
 * sorts out the file's type first, then opens, reads and splits it; FaultMessage joins a fault
 * with its path. The caller's lines are replaced only once the whole file is read, while faults
 * are added to those already there.
 */
#include "framework/zelto_host/file_faults.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace zelto {

std::string FaultMessage(const std::filesystem::path& file, const FileFault& fault) {
  if (fault.line == 0) return file.string() + ": " + fault.text;
  return file.string() + ":" + std::to_string(fault.line) + ": " + fault.text;
}

bool ReadFileLines(const std::filesystem::path& file, std::string_view what,
                   std::vector<std::string>* lines, std::vector<FileFault>* faults) {
  auto refuse = [&](std::string text) {
    faults->push_back({0, std::move(text)});
    return false;
  };
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(file, failure);
  // status follows links, so a dangling link looks like a missing file; symlink_status looks at
  // the link itself and tells them apart.
  if (status.type() == std::filesystem::file_type::not_found &&
      std::filesystem::is_symlink(std::filesystem::symlink_status(file, failure))) {
    return refuse("is a symbolic link to nothing; expected the " + std::string(what));
  }
  if (status.type() == std::filesystem::file_type::not_found) {
    return refuse("does not exist; expected the " + std::string(what));
  }
  if (status.type() == std::filesystem::file_type::directory) {
    return refuse("is a directory; expected the " + std::string(what) + " itself");
  }
  // The type none means that status itself failed, so it passes here and fopen can supply the
  // reason through errno.
  if (status.type() != std::filesystem::file_type::regular &&
      status.type() != std::filesystem::file_type::none) {
    return refuse("is not a regular file; expected the " + std::string(what));
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"),
                                                         std::fclose);
  if (!stream) {
    return refuse("cannot be opened (" + std::generic_category().message(errno) + "); expected a " +
                  std::string(what) + " zelto-host may read");
  }
  std::string bytes;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0;) {
    bytes.append(buffer, got);
  }
  // fread returns 0 both at the end and on an error; without this check a file cut short would
  // pass as complete.
  if (std::ferror(stream.get())) {
    return refuse("cannot be read (" + std::generic_category().message(errno) + "); expected a " +
                  std::string(what) + " zelto-host may read");
  }
  lines->clear();
  // "a\r\n\nb" gives "a", "" and "b"; "a\n" gives only "a", and an empty file gives no lines.
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    // CRLF line ends, as an editor on Windows writes them, end a line as LF does.
    std::size_t length = end - start;
    if (length > 0 && bytes[start + length - 1] == '\r') --length;
    lines->push_back(bytes.substr(start, length));
    start = end + 1;
  }
  return true;
}

}  // namespace zelto
