// The loader: shared objects as Windows DLLs, with DllMain told of process attach and detach,
// and the module file names.
//
// One recursive lock stands for Windows' loader lock: DllMain runs under it, and may itself
// load libraries.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/paths.h"
#include "platform/posix/posix_api.h"

struct PlatformModule {
  std::uint32_t magic;
  std::string path;  // the real path of the file
  void* library;
  int loads;
  DllMainFunction main;
};

namespace {

constexpr std::uint32_t kModuleMagic = 0x4D4F444C;

struct LoadedModules {
  std::recursive_mutex lock;
  std::vector<PlatformModule*> modules;
};

// Never destroyed: modules stay loaded until the process ends.
LoadedModules& Loaded() {
  static auto* loaded = new LoadedModules();
  return *loaded;
}

// Called with the loader lock held.
bool IsLoaded(HMODULE module) {
  const auto& modules = Loaded().modules;
  return module != nullptr && std::find(modules.begin(), modules.end(), module) != modules.end();
}

void Unload(PlatformModule* module) {
  auto& modules = Loaded().modules;
  modules.erase(std::find(modules.begin(), modules.end(), module));
  dlclose(module->library);
  module->magic = 0;
  delete module;
}

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

HMODULE LoadLibraryA(const char* path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  char* real = realpath(zelto::platform::PosixPath(path).c_str(), nullptr);
  if (real == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::string fullPath = real;
  free(real);

  std::lock_guard guard(Loaded().lock);
  auto& modules = Loaded().modules;
  for (PlatformModule* module : modules) {
    if (module->path == fullPath) {
      ++module->loads;
      return module;
    }
  }
  void* library = dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto* module = new (std::nothrow) PlatformModule{kModuleMagic, fullPath, library, 1, nullptr};
  if (module == nullptr) {
    dlclose(library);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  module->main = reinterpret_cast<DllMainFunction>(dlsym(library, "DllMain"));
  modules.push_back(module);
  if (module->main != nullptr && !module->main(module, DLL_PROCESS_ATTACH, nullptr)) {
    // As Windows does for a DLL that refuses to start: it hears of the detach, then goes.
    module->main(module, DLL_PROCESS_DETACH, nullptr);
    Unload(module);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return module;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* symbol = nullptr;
  if (module == nullptr) {
    // The program itself, as on Windows.
    void* self = dlopen(nullptr, RTLD_NOW);
    symbol = dlsym(self, name);
    dlclose(self);
  } else {
    std::lock_guard guard(Loaded().lock);
    if (!IsLoaded(module)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    symbol = dlsym(module->library, name);
  }
  if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard guard(Loaded().lock);
  if (!IsLoaded(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--module->loads == 0) {
    if (module->main != nullptr) module->main(module, DLL_PROCESS_DETACH, nullptr);
    Unload(module);
  }
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  std::string path;
  if (module == nullptr) {
    path = ExecutablePath();
  } else {
    std::lock_guard guard(Loaded().lock);
    if (!IsLoaded(module)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = module->path;
  }
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    // Cut to fit, still NUL-terminated, and said so.
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}
