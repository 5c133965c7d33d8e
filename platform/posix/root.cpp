// The platform root: where Windows/System32 and the registry live for this process.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/platform_control.h"
#include "platform/posix/posix_api.h"
#include "platform/posix/root.h"

namespace zelto::platform {
namespace {

std::mutex rootLock;
// Every root ever set stays alive, so a pointer that PlatformGetRoot handed out never dangles
// when a later call sets another root. Never destroyed: other threads may still read it while
// the process exits.
std::vector<std::unique_ptr<std::string>>& RootHistory() {
  static auto* history = new std::vector<std::unique_ptr<std::string>>();
  return *history;
}
std::atomic<const char*> currentRoot{nullptr};

std::string Absolute(const char* directory) {
  std::string path = directory;
  if (path.empty() || path.front() != '/') {
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr && errno == ERANGE) cwd.resize(cwd.size() * 2);
    std::string base = cwd.data();
    if (path.rfind("./", 0) == 0) path.erase(0, 2);
    path = path.empty() || path == "." ? base : base + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Called with rootLock held.
const char* StoreRootLocked(const char* directory) {
  if (directory == nullptr || *directory == '\0') directory = "zelto-root";
  RootHistory().push_back(std::make_unique<std::string>(Absolute(directory)));
  const char* root = RootHistory().back()->c_str();
  currentRoot.store(root, std::memory_order_release);
  return root;
}

}  // namespace

std::string RootDirectory() { return PlatformGetRoot(); }

bool MakeDirectories(const std::string& path) {
  std::string partial;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    partial = path.substr(0, end);
    if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    start = end + 1;
  }
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace zelto::platform

void PlatformSetRoot(const char* directory) {
  std::lock_guard lock(zelto::platform::rootLock);
  zelto::platform::StoreRootLocked(directory);
}

const char* PlatformGetRoot() {
  using namespace zelto::platform;
  if (const char* root = currentRoot.load(std::memory_order_acquire)) return root;
  std::lock_guard lock(rootLock);
  if (const char* root = currentRoot.load(std::memory_order_acquire)) return root;
  return StoreRootLocked(std::getenv("ZELTO_PLATFORM_ROOT"));
}

int PlatformPrepareRoot() {
  return zelto::platform::MakeDirectories(std::string(PlatformGetRoot()) +
                                          "/Windows/System32/LogFiles")
             ? 0
             : -1;
}

UINT GetSystemDirectoryA(char* buffer, UINT size) {
  const std::string directory = std::string(PlatformGetRoot()) + "/Windows/System32";
  const UINT needed = static_cast<UINT>(directory.size() + 1);
  if (buffer == nullptr || size < needed) return needed;
  std::memcpy(buffer, directory.c_str(), needed);
  return needed - 1;
}
