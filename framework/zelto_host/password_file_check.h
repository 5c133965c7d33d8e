// The digest password file (--password-file) as zelto-host checks it before the web server
// reads it: a line the server would pass over silently leaves a user locked out, or in.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "framework/zelto_host/file_faults.h"

namespace zelto {

// Every fault of the file, in line order; none when each line is
// user:<realm>:<32 lower-case hex digits>, no user comes twice, and neither the group nor
// others may read the file. The messages never show a digest.
std::vector<FileFault> CheckPasswordFile(const std::filesystem::path& file, std::string_view realm);

}  // namespace zelto
