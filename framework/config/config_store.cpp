/*
 * Reads an INI file into nested maps, publishes the result as the current configuration and can
 * write a default file. UseConfigFile parses into an object of its own and installs it under
 * storeGuard only once the whole file has parsed, so readers never see a half-read one.
 * CurrentConfiguration hands out shared ownership, so a replaced configuration lives until its
 * last holder lets go.
 */
#include "framework/config/config_store.h"

#include <fcntl.h>
#include <ini.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "framework/config/configuration.h"
#include "framework/services/mutex.h"

namespace zelto {
namespace {

Mutex storeGuard;
std::shared_ptr<const Configuration> store GUARDED_BY(storeGuard);

int CollectValue(void* user, const char* section, const char* name, const char* value) {
  // Names that differ only in case land in the same slot, where the later value replaces the
  // earlier one.
  auto& values = (*static_cast<Configuration*>(user))[FoldConfigName(section)];
  // Where the library reports a section header alone (a null name), the key still exists.
  if (name != nullptr) values[FoldConfigName(name)] = value != nullptr ? value : "";
  // The parser takes a zero return as an error on that line.
  return 1;
}

}  // namespace

std::string FoldConfigName(std::string name) {
  for (char& c : name) {
    // Only ASCII letters change; the bytes of other UTF-8 characters pass through, so those still
    // compare by exact case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::shared_ptr<const Configuration> CurrentConfiguration() {
  MutexLock guard(storeGuard);
  if (!store) store = std::make_shared<const Configuration>();
  return store;
}

bool UseConfigFile(const std::string& path, std::string* error) {
  auto configuration = std::make_shared<Configuration>();
  const int result = ini_parse(path.c_str(), CollectValue, configuration.get());
  if (result != 0) {
    if (error != nullptr) {
      if (result == -1) {
        *error = path + ": cannot be opened";
      } else if (result == -2) {
        *error = path + ": out of memory while reading";
      } else {
        *error = path + ":" + std::to_string(result) + ": not a valid line of an INI file";
      }
    }
    return false;
  }
  // Locked only after parsing, so reading the file does not hold up CurrentConfiguration.
  MutexLock guard(storeGuard);
  store = std::move(configuration);
  return true;
}

namespace {

bool WriteFailed(const std::string& path, std::string* error) {
  if (error != nullptr) {
    *error = path + ": cannot be written (" + std::generic_category().message(errno) + ")";
  }
  return false;
}

}  // namespace

bool WriteDefaultConfigFile(const std::string& path, std::string* error) {
  static constexpr char kDefault[] =
      "; Which entry types the logging handler writes: 1 on, 0 off.\n"
      "[Zelto\\Configuration\\ZELOG]\n"
      "Log-Success = 1\n"
      "Log-Informational = 1\n"
      "Log-Warning = 1\n"
      "Log-Error = 1\n";
  // Made anew and never through a link: a link left where the file goes (one that leads
  // nowhere) would otherwise have the first start write a file wherever it points.
#if defined(_WIN32)
  constexpr int kMadeAnew = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
#else
  constexpr int kMadeAnew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
#endif
  const int file = ::open(path.c_str(), kMadeAnew, 0644);
  // Leaves out the NUL that ends the array.
  const std::size_t size = sizeof kDefault - 1;
  const bool written = file >= 0 && ::write(file, kDefault, size) == static_cast<ssize_t>(size);
  // A write error may surface only at close, so a full write alone is not yet a success.
  if (file >= 0 && ::close(file) != 0 && written) return WriteFailed(path, error);
  if (!written) return WriteFailed(path, error);
  return true;
}

}  // namespace zelto
