#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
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

int OpenRegularFile(const char* path, int flags, mode_t mode) {
  // O_NONBLOCK until the check below has seen what was opened.
  const int fd = open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd < 0) {
    // O_NOFOLLOW answers a link with ELOOP, and a FIFO without a reader answers ENXIO; to the
    // caller either is a file it may not open.
    if (errno == ELOOP || errno == ENXIO) errno = EACCES;
    return -1;
  }
  struct stat kind {};
  if (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace zelto::platform
