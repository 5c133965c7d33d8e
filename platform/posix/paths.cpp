#include "platform/posix/paths.h"

#include <algorithm>

namespace zelto::platform {

std::string PosixPath(const char* windowsPath) {
  std::string path = windowsPath != nullptr ? windowsPath : "";
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace zelto::platform
