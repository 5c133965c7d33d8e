// Reading and writing file descriptors through interrupted calls.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace zelto::platform {

// The whole block, or false with errno set; written (when given) says how much went before.
bool WriteAll(int fd, const char* data, std::size_t size, std::size_t* written = nullptr);
// One read, retried when a signal interrupts it: as read(2) otherwise.
ssize_t ReadSome(int fd, char* into, std::size_t size);

// Opens a log file with open(2)'s flags, which must not hold O_NOFOLLOW or O_NONBLOCK: only a
// regular file is opened. A log file is a regular file in its directory, so a link there must
// not lead a write or a listing to a file elsewhere, and a FIFO must not hold the open up.
// The descriptor is close-on-exec and blocking; -1 with errno set otherwise (EACCES for a link,
// a FIFO or anything else that is not a regular file).
int OpenRegularFile(const char* path, int flags, mode_t mode = 0666);

}  // namespace zelto::platform
