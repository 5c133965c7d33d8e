// The registry calls over the on-disk store, with Windows' arguments and results.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/error_codes.h"
#include "platform/posix/posix_api.h"
#include "platform/posix/registry_store.h"
#include "platform/posix/root.h"

struct PlatformRegistryKey {
  std::uint32_t magic;
  std::string directory;
};

namespace zelto::platform {
namespace {

constexpr std::uint32_t kKeyMagic = 0x52454759;

std::string ClassesRootDirectory() { return RootDirectory() + "/registry/HKEY_CLASSES_ROOT"; }

// The directory of an open key; false for anything that is not one.
bool KeyDirectory(HKEY key, std::string& directory) {
  if (key == HKEY_CLASSES_ROOT) {
    directory = ClassesRootDirectory();
    return true;
  }
  if (key == nullptr || key->magic != kKeyMagic) return false;
  directory = key->directory;
  return true;
}

// The components of a subkey path; empty components (a doubled or trailing '\') are skipped.
std::vector<std::string> PathComponents(const char* subKey) {
  std::vector<std::string> components;
  std::string current;
  for (const char* c = subKey != nullptr ? subKey : "";; ++c) {
    if (*c == '\\' || *c == '\0') {
      if (!current.empty()) components.push_back(current);
      current.clear();
      if (*c == '\0') break;
    } else {
      current += *c;
    }
  }
  return components;
}

LONG Status(int error) { return static_cast<LONG>(WindowsErrorFromErrno(error)); }

LONG NewKey(std::string directory, HKEY* result) {
  auto* key = new (std::nothrow) PlatformRegistryKey{kKeyMagic, std::move(directory)};
  if (key == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  *result = key;
  return ERROR_SUCCESS;
}

// Copies data the Windows way: a null buffer asks for the size; a small one gets
// ERROR_MORE_DATA and the size it needs.
LONG CopyData(const std::string& data, BYTE* out, DWORD* size) {
  if (out != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  if (size == nullptr) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(data.size());
  const DWORD room = *size;
  *size = needed;
  if (out == nullptr) return ERROR_SUCCESS;
  if (room < needed) return ERROR_MORE_DATA;
  std::memcpy(out, data.data(), data.size());
  return ERROR_SUCCESS;
}

// Copies a name; *size is the room in characters with the NUL, and on success the length.
LONG CopyName(const std::string& text, char* out, DWORD* size) {
  if (out == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  if (text.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(out, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace zelto::platform

using namespace zelto::platform;

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD /*reserved*/, char* /*keyClass*/,
                     DWORD /*options*/, REGSAM /*access*/, void* /*security*/, HKEY* result,
                     DWORD* disposition) {
  std::string directory;
  if (!KeyDirectory(key, directory)) return ERROR_INVALID_HANDLE;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  if (key == HKEY_CLASSES_ROOT && !MakeDirectories(directory)) return Status(errno);
  bool createdAny = false;
  for (const std::string& component : PathComponents(subKey)) {
    bool created = false;
    if (const int error = registry::CreateSubkey(directory, component, created); error != 0)
      return Status(error);
    createdAny = createdAny || created;
    directory = registry::SubkeyDirectory(directory, component);
  }
  const LONG status = NewKey(std::move(directory), result);
  if (status == ERROR_SUCCESS && disposition != nullptr) {
    *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  return status;
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM /*access*/,
                   HKEY* result) {
  std::string directory;
  if (!KeyDirectory(key, directory)) return ERROR_INVALID_HANDLE;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  for (const std::string& component : PathComponents(subKey))
    directory = registry::SubkeyDirectory(directory, component);
  if (!registry::KeyExists(directory)) return ERROR_FILE_NOT_FOUND;
  return NewKey(std::move(directory), result);
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                    const BYTE* data, DWORD size) {
  std::string directory;
  if (!KeyDirectory(key, directory)) return ERROR_INVALID_HANDLE;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  registry::Value value{
      .name = valueName != nullptr ? valueName : "",
      .type = type,
      .data = std::string(reinterpret_cast<const char*>(data), data != nullptr ? size : 0)};
  if (key == HKEY_CLASSES_ROOT && !MakeDirectories(directory)) return Status(errno);
  return Status(registry::WriteValue(directory, value));
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                      DWORD* size) {
  std::string directory;
  if (!KeyDirectory(key, directory)) return ERROR_INVALID_HANDLE;
  registry::Value value;
  if (const int error =
          registry::ReadValue(directory, valueName != nullptr ? valueName : "", value);
      error != 0) {
    return Status(error);
  }
  if (type != nullptr) *type = value.type;
  return CopyData(value.data, data, size);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                   char* keyClass, DWORD* classSize, void* lastWriteTime) {
  std::string directory;
  if (!KeyDirectory(key, directory)) return ERROR_INVALID_HANDLE;
  const std::vector<std::string> names = registry::SubkeyNames(directory);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  if (const LONG status = CopyName(names[index], name, nameSize); status != ERROR_SUCCESS)
    return status;
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) {
    keyClass[0] = '\0';
    *classSize = 0;
  }
  if (lastWriteTime != nullptr) {
    // FILETIME: 100-ns intervals since 1601, from the key directory's modification time.
    struct stat status {};
    std::uint64_t fileTime = 0;
    if (stat(registry::SubkeyDirectory(directory, names[index]).c_str(), &status) == 0) {
      fileTime =
          (static_cast<std::uint64_t>(status.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
          static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100;
    }
    std::memcpy(lastWriteTime, &fileTime, sizeof fileTime);
  }
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                   DWORD* type, BYTE* data, DWORD* dataSize) {
  std::string directory;
  if (!KeyDirectory(key, directory)) return ERROR_INVALID_HANDLE;
  const std::vector<std::string> names = registry::ValueNames(directory);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  registry::Value value;
  if (const int error = registry::ReadValue(directory, names[index], value); error != 0)
    return Status(error);
  if (const LONG status = CopyName(value.name, name, nameSize); status != ERROR_SUCCESS)
    return status;
  if (type != nullptr) *type = value.type;
  return CopyData(value.data, data, dataSize);
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  std::string directory;
  if (!KeyDirectory(key, directory)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> components = PathComponents(subKey);
  if (components.empty()) return ERROR_INVALID_PARAMETER;
  const std::string last = components.back();
  components.pop_back();
  for (const std::string& component : components)
    directory = registry::SubkeyDirectory(directory, component);
  const int error = registry::DeleteSubkey(directory, last);
  // Windows refuses to delete a key that still has subkeys with "access denied".
  if (error == ENOTEMPTY) return ERROR_ACCESS_DENIED;
  return Status(error);
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  if (key == nullptr || key->magic != kKeyMagic) return ERROR_INVALID_HANDLE;
  key->magic = 0;
  delete key;
  return ERROR_SUCCESS;
}
