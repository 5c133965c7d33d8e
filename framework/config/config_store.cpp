#include "framework/config/config_store.h"

#include <ini.h>

#include <fstream>

#include "framework/config/configuration.h"
#include "framework/services/mutex.h"

namespace zelto {
namespace {

Mutex storeGuard;
std::shared_ptr<const Configuration> store GUARDED_BY(storeGuard);

int CollectValue(void* user, const char* section, const char* name, const char* value) {
  auto& values = (*static_cast<Configuration*>(user))[FoldConfigName(section)];
  // Where the library reports a section header alone (a null name), the key still exists.
  if (name != nullptr) values[FoldConfigName(name)] = value != nullptr ? value : "";
  return 1;
}

}  // namespace

std::string FoldConfigName(std::string name) {
  for (char& c : name) {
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
  MutexLock guard(storeGuard);
  store = std::move(configuration);
  return true;
}

bool WriteDefaultConfigFile(const std::string& path, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << "; Which entry types the logging handler writes: 1 on, 0 off.\n"
          "[Zelto\\Configuration\\ZELOG]\n"
          "Log-Success = 1\n"
          "Log-Informational = 1\n"
          "Log-Warning = 1\n"
          "Log-Error = 1\n";
  file.close();
  if (!file) {
    if (error != nullptr) *error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace zelto
