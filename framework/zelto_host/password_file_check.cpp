/*
 * Collects the faults of the password file in one pass over its lines, so that the operator sees
 * them together. A file that cannot be read ends the check at once. Otherwise the file's mode is
 * looked at first, then each line runs through a chain of tests that stops at its first fault.
 */
#include "framework/zelto_host/password_file_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>

namespace zelto {

std::vector<FileFault> CheckPasswordFile(const std::filesystem::path& file,
                                         std::string_view realm) {
  std::vector<FileFault> faults;
  std::vector<std::string> lines;
  if (!ReadFileLines(file, "password file", &lines, &faults)) return faults;

  const std::string expected =
      "; expected user:" + std::string(realm) + ":<32 lower-case hex digits>, as htdigest writes";
  std::error_code failure;
  const auto permissions = std::filesystem::status(file, failure).permissions();
  using std::filesystem::perms;
  if (!failure && (permissions & (perms::group_read | perms::others_read)) != perms::none) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(permissions & perms::mask));
    faults.push_back({0, std::string("readable by group or others (mode ") + mode +
                             "); expected mode 0600: chmod 600 " + file.string()});
  }
  if (lines.empty()) faults.push_back({1, "the file is empty" + expected});

  std::map<std::string, std::size_t> first_lines;  // user → the line that names it
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    auto fault = [&](std::string text) { faults.push_back({number, std::move(text)}); };
    const std::string& line = lines[number - 1];
    const std::size_t first_colon = line.find(':');
    const std::size_t second_colon =
        first_colon == std::string::npos ? first_colon : line.find(':', first_colon + 1);
    // A missing first colon carries over as npos, so this one test catches lines with no colon and
    // lines with just one.
    if (second_colon == std::string::npos) {
      fault(std::string(line.empty() ? "an empty line" : "not three fields") + expected);
      continue;
    }
    const std::string user = line.substr(0, first_colon);
    const std::string_view line_realm =
        std::string_view(line).substr(first_colon + 1, second_colon - first_colon - 1);
    // Everything after the second colon counts as the digest, so a further colon or a trailing
    // space fails the test for hex digits below.
    const std::string_view digest = std::string_view(line).substr(second_colon + 1);
    if (user.empty()) {
      fault("no user name" + expected);
    } else if (line_realm != realm) {
      fault("realm '" + std::string(line_realm) + "'" + expected);
    } else if (digest.size() != 32 || !std::all_of(digest.begin(), digest.end(), [](char c) {
                 return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               })) {
      fault("the digest of " + user + " is not 32 lower-case hex digits" + expected);
    } else if (const auto [at, inserted] = first_lines.emplace(user, number); !inserted) {
      fault("user " + user + " again (first on line " + std::to_string(at->second) +
            "); expected each user once");
    }
  }
  std::stable_sort(faults.begin(), faults.end(),
                   [](const FileFault& a, const FileFault& b) { return a.line < b.line; });
  return faults;
}

}  // namespace zelto
