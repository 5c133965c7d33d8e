// Reading and writing file descriptors through interrupted calls.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace zelto::platform {

// The whole block, or false with errno set; written (when given) says how much went before.
bool WriteAll(int fd, const char* data, std::size_t size, std::size_t* written = nullptr);
// One read, retried when a signal interrupts it: as read(2) otherwise.
ssize_t ReadSome(int fd, char* into, std::size_t size);

}  // namespace zelto::platform
