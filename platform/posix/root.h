// The platform root as a std::string, for the files here that build paths under it.
#pragma once

#include <string>

namespace zelto::platform {

std::string RootDirectory();
// mkdir -p; true when the directory exists afterwards. errno tells why not.
bool MakeDirectories(const std::string& path);

}  // namespace zelto::platform
