#include "platform/posix/descriptors.h"

#include <unistd.h>

#include <cerrno>

namespace zelto::platform {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

ssize_t ReadSome(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace zelto::platform
