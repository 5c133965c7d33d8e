#include "platform/posix/descriptors.h"

#include <unistd.h>

#include <cerrno>

namespace zelto::platform {

bool WriteAll(int fd, const char* data, std::size_t size, std::size_t* written) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(fd, data + done, size - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (written != nullptr) *written = done;
  return done == size;
}

ssize_t ReadSome(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace zelto::platform
