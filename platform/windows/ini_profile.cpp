/*
 * Feeds an INI file to a callback as section, name and value, using the system's profile functions
 * as the parser. After checks that the file can be opened, the section names are fetched as one
 * list, then the lines of each section in turn, both through a buffer that grows until the list
 * fits.
 */
#include "platform/windows/inih/ini.h"

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// The profile functions answer a list of NUL-terminated texts ending in an empty one, and
// report a list that did not fit by returning the buffer's size less two.
template <typename Read>
bool ReadList(Read read, std::vector<char>* list) {
  for (DWORD size = 4096; size <= (1u << 26); size *= 2) {
    list->assign(size, '\0');
    const DWORD copied = read(list->data(), size);
    // A full buffer returns size - 2, so 4094 from 4096 bytes means another try at 8192. A list of
    // exactly that length is read again too, which costs only time.
    if (copied + 2 < size) {
      // The count leaves out the list's closing NUL; the extra byte keeps it, and the loops below
      // stop on it. An empty list becomes a single NUL.
      list->resize(copied + 1);
      return true;
    }
  }
  return false;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

extern "C" int ini_parse(const char* filename, ini_handler handler, void* user) {
  // A bare name would be looked for in the Windows directory.
  char path[MAX_PATH];
  const DWORD length = GetFullPathNameA(filename, MAX_PATH, path, nullptr);
  if (length == 0 || length >= MAX_PATH) return -1;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return -1;
  }
  // The profile functions return just a count, so an unreadable file would look empty without this
  // probe.
  FILE* probe = fopen(path, "r");
  if (probe == nullptr) return -1;
  fclose(probe);

  std::vector<char> sections;
  if (!ReadList([&](char* buffer,
                    DWORD size) { return GetPrivateProfileSectionNamesA(buffer, size, path); },
                &sections)) {
    return -2;
  }
  for (const char* section = sections.data(); *section != '\0'; section += strlen(section) + 1) {
    std::vector<char> lines;
    if (!ReadList(
            [&](char* buffer, DWORD size) {
              return GetPrivateProfileSectionA(section, buffer, size, path);
            },
            &lines)) {
      return -2;
    }
    for (const char* line = lines.data(); *line != '\0'; line += strlen(line) + 1) {
      const std::string pair = line;
      // Splits at the first equals sign: "a=b=c" gives name "a" and value "b=c".
      const auto equals = pair.find('=');
      if (equals == std::string::npos) continue;
      const std::string name = Trimmed(pair.substr(0, equals));
      const std::string value = Trimmed(pair.substr(equals + 1));
      if (handler(user, section, name.c_str(), value.c_str()) == 0) return 1;
    }
  }
  return 0;
}
