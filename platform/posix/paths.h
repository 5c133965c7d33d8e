// Windows path text to a POSIX path: callers build paths with backslashes on every platform.
#pragma once

#include <string>

namespace zelto::platform {

std::string PosixPath(const char* windowsPath);

}  // namespace zelto::platform
