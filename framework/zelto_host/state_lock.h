// One zelto-host per state directory. Two hosts on one directory would each pick a log file
// by the ten-file rule, and the second one's start deletes the file the first writes into.
#pragma once

#include <filesystem>
#include <string>

namespace zelto {

// Takes an advisory write lock on <state_dir>/zelto-host.lock, held until the process ends
// (the kernel lets go of it then, also after a crash), and writes this process's PID into
// it. False with a message naming the PID of the host that holds it, or saying why the
// directory cannot be used (a read-only file system, no permission to write there).
bool LockStateDirectory(const std::filesystem::path& state_dir, std::string* error);

// Whether files can be made in directory: makes and removes a file there. False with a
// message naming the directory and the reason.
bool CheckWritableDirectory(const std::filesystem::path& directory, const std::string& what,
                            std::string* error);

}  // namespace zelto
