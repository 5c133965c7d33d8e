// C runtime streams in Windows text mode, built on glibc's custom streams.
//
// The FILE itself buffers one byte at most, so that glibc never holds bytes whose position it
// would count in translated (logical) units: every ftell and fseek reaches the cookie, which knows
// offsets on disk. The cookie buffers reads itself, so reading byte by byte costs no system call
// per byte; every write goes straight to the file, one system call per fprintf, which is also what
// makes fflush (which a custom stream cannot observe) push everything to the file.
//
// Ctrl-Z (0x1A) read in text mode is the end of the file, as the Windows C runtime has it: the
// stream reads nothing more until it is positioned again.
//
// Going through glibc for every byte still costs a chain of calls per byte. A reader that
// holds the stream's lock (_lock_file) and reads with _getc_nolock, as the C runtime's fast
// readers do, takes the bytes straight from the cookie's buffer instead; whatever needs the
// file (a refill, the end, an error) still goes the long way, through glibc. Whether glibc
// holds a byte that comes first only its private FILE fields tell: glibc_stream_buffer.h
// reads them, and where the build has no fast read every character goes the long way.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/posix/descriptors.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/glibc_stream_buffer.h"
#include "platform/posix/open_streams.h"
#include "platform/posix/paths.h"
#include "platform/posix/posix_api.h"

namespace zelto::platform {
namespace {

constexpr std::size_t kReadBufferSize = 64 * 1024;
// A stream's first read is short, since a log reader often wants one line of it and closes it
// again; each further read doubles, up to the whole buffer.
constexpr std::size_t kFirstReadSize = 4 * 1024;
constexpr std::size_t kWriteBufferSize = 8 * 1024;
constexpr std::size_t kWriteChunkSize = 8 * 1024;
constexpr char kCtrlZ = 0x1A;

struct TextStream {
  int fd = -1;
  // Reading: bytes [0, length) of buffer are the file's bytes from offset bufferStart, and the
  // descriptor's offset is bufferStart + length. index is the next byte to hand out.
  std::unique_ptr<char[]> buffer;
  off64_t bufferStart = 0;
  std::size_t length = 0;
  std::size_t index = 0;
  std::size_t readSize = kFirstReadSize;  // how much the next refill asks for
  char readSlot = 0;                      // glibc's one-byte buffer of a reading stream
  bool ctrlZRead = false;                 // reads give nothing until the next seek
  FILE* file = nullptr;                   // the FILE that glibc made on this cookie
};

// Drops the bytes already handed out and reads more behind the rest. Returns the bytes added,
// 0 at the end of the file, -1 on an error.
ssize_t Refill(TextStream& stream) {
  std::memmove(stream.buffer.get(), stream.buffer.get() + stream.index,
               stream.length - stream.index);
  stream.bufferStart += static_cast<off64_t>(stream.index);
  stream.length -= stream.index;
  stream.index = 0;
  const std::size_t wanted = std::min(stream.readSize, kReadBufferSize - stream.length);
  const ssize_t got = ReadSome(stream.fd, stream.buffer.get() + stream.length, wanted);
  if (got > 0) stream.length += static_cast<std::size_t>(got);
  stream.readSize = std::min(2 * stream.readSize, kReadBufferSize);
  return got;
}

// The next character from what the buffer holds: CR LF gives "\n". False when the buffer is
// used up, ends in a CR whose meaning hangs on the byte after it, or is at a Ctrl-Z.
bool TakeBufferedByte(TextStream& stream, unsigned char* character) {
  if (stream.index >= stream.length) return false;
  const char c = stream.buffer[stream.index];
  if (c == kCtrlZ) return false;
  if (c != '\r') {
    *character = static_cast<unsigned char>(c);
    ++stream.index;
    return true;
  }
  if (stream.index + 1 == stream.length) return false;
  if (stream.buffer[stream.index + 1] == '\n') {
    *character = '\n';
    stream.index += 2;
  } else {
    *character = '\r';
    ++stream.index;
  }
  return true;
}

ssize_t ReadText(void* cookie, char* out, std::size_t size) {
  auto& stream = *static_cast<TextStream*>(cookie);
  std::size_t produced = 0;
  while (produced < size && !stream.ctrlZRead) {
    unsigned char character = 0;
    if (TakeBufferedByte(stream, &character)) {
      out[produced++] = static_cast<char>(character);
      continue;
    }
    if (stream.index < stream.length && stream.buffer[stream.index] == kCtrlZ) {
      stream.ctrlZRead = true;
      break;
    }
    const ssize_t got = Refill(stream);
    if (got < 0) return produced > 0 ? static_cast<ssize_t>(produced) : -1;
    if (got > 0) continue;
    // The end of the file: a CR left last is a CR.
    if (stream.index == stream.length) break;
    out[produced++] = stream.buffer[stream.index++];
  }
  return static_cast<ssize_t>(produced);
}

// A write that fails part of the way (a full disk) is taken back from an appended file, so
// what a caller writes as one piece is in the file whole or not at all: a cut line would
// otherwise run into the next one.
bool WriteChunk(const TextStream& stream, const char* chunk, std::size_t size, std::size_t* sent) {
  std::size_t written = 0;
  if (WriteAll(stream.fd, chunk, size, &written)) {
    *sent += written;
    return true;
  }
  const int error = errno;
  *sent += written;
  if ((fcntl(stream.fd, F_GETFL) & O_APPEND) != 0) {
    const off64_t end = lseek64(stream.fd, 0, SEEK_END);
    if (end >= static_cast<off64_t>(*sent)) {
      // The write has failed either way and the caller is told so; a take-back that fails too
      // leaves nothing else to try.
      [[maybe_unused]] const int kept = ftruncate64(stream.fd, end - static_cast<off64_t>(*sent));
    }
  }
  errno = error;
  return false;
}

ssize_t WriteText(void* cookie, const char* data, std::size_t size) {
  auto& stream = *static_cast<TextStream*>(cookie);
  char chunk[kWriteChunkSize];
  std::size_t used = 0;
  std::size_t sent = 0;
  const char* const end = data + size;
  for (const char* at = data; at < end;) {
    const char* lineFeed =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* runEnd = lineFeed != nullptr ? lineFeed : end;
    // Copy the run, then CR LF for the line feed, flushing the chunk whenever it fills.
    while (at < runEnd) {
      if (used == sizeof chunk) {
        if (!WriteChunk(stream, chunk, used, &sent)) return 0;
        used = 0;
      }
      const std::size_t take = std::min(static_cast<std::size_t>(runEnd - at), sizeof chunk - used);
      std::memcpy(chunk + used, at, take);
      used += take;
      at += take;
    }
    if (lineFeed == nullptr) break;
    if (used + 2 > sizeof chunk) {
      if (!WriteChunk(stream, chunk, used, &sent)) return 0;
      used = 0;
    }
    chunk[used++] = '\r';
    chunk[used++] = '\n';
    at = lineFeed + 1;
  }
  if (used > 0 && !WriteChunk(stream, chunk, used, &sent)) return 0;
  return static_cast<ssize_t>(size);
}

int SeekText(void* cookie, off64_t* offset, int whence) {
  auto& stream = *static_cast<TextStream*>(cookie);
  stream.ctrlZRead = false;
  if (!stream.buffer) {
    const off64_t result = lseek64(stream.fd, *offset, whence);
    if (result < 0) return -1;
    *offset = result;
    return 0;
  }
  const off64_t current = stream.bufferStart + static_cast<off64_t>(stream.index);
  off64_t target = 0;
  switch (whence) {
    case SEEK_SET:
      target = *offset;
      break;
    case SEEK_CUR:
      target = current + *offset;
      break;
    case SEEK_END: {
      const off64_t end = lseek64(stream.fd, 0, SEEK_END);
      if (end < 0) return -1;
      // The descriptor must stay where the buffer ends; the buffer is dropped below anyway
      // unless the target lies inside it.
      if (lseek64(stream.fd, stream.bufferStart + static_cast<off64_t>(stream.length), SEEK_SET) <
          0)
        return -1;
      target = end + *offset;
      break;
    }
    default:
      errno = EINVAL;
      return -1;
  }
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  // A reader moves back and forth over lines it has just read: keep the buffer for that.
  if (target >= stream.bufferStart &&
      target <= stream.bufferStart + static_cast<off64_t>(stream.length)) {
    stream.index = static_cast<std::size_t>(target - stream.bufferStart);
  } else {
    if (lseek64(stream.fd, target, SEEK_SET) < 0) return -1;
    stream.bufferStart = target;
    stream.length = stream.index = 0;
    stream.readSize = kFirstReadSize;
  }
  *offset = target;
  return 0;
}

// glibc keeps a stream's cookie only in mangled form, so a stream that stays open until the
// process ends (the module's log streams do) would look leaked to a leak checker, and a FILE
// would not lead back to its cookie. The open streams are therefore also kept here, by their
// FILE, in a table that is never destroyed; _lock_file finds a stream's cookie in it.
struct LiveStreams {
  std::mutex guard;
  std::unordered_map<FILE*, TextStream*> streams;
};
LiveStreams& Live() {
  static auto* live = new LiveStreams;
  return *live;
}

// The reading stream this thread holds locked, found once per lock rather than once per byte.
// One at a time: a second stream locked inside the first is read the long way. Initial-exec,
// because _getc_nolock reads it for every character; the host links this library, so its
// thread-local block is there from the start.
struct LockedStream {
  FILE* file = nullptr;
  TextStream* stream = nullptr;  // null when file is not one of these streams, or not read
  unsigned depth = 0;
};
__attribute__((tls_model("initial-exec"))) thread_local LockedStream locked;

int CloseText(void* cookie) {
  std::unique_ptr<TextStream> stream(static_cast<TextStream*>(cookie));
  // Closed while this thread held it locked: glibc may give the FILE's address to the next
  // stream, which must not find this record.
  if (locked.file == stream->file) locked = {};
  {
    std::lock_guard lock(Live().guard);
    Live().streams.erase(stream->file);
  }
  NoteStreamClosed(stream->fd);
  return close(stream->fd) == 0 ? 0 : EOF;
}

}  // namespace
}  // namespace zelto::platform

void _lock_file(FILE* file) {
  using namespace zelto::platform;
  flockfile(file);
  if (locked.file == file) {
    ++locked.depth;
    return;
  }
  if (locked.file != nullptr) return;
  if (!GlibcFastReadOn()) {
    locked = {file, nullptr, 1};
    return;
  }
  std::lock_guard lock(Live().guard);
  const auto found = Live().streams.find(file);
  locked = {file, found != Live().streams.end() && found->second->buffer ? found->second : nullptr,
            1};
}

void _unlock_file(FILE* file) {
  using namespace zelto::platform;
  if (locked.file == file && --locked.depth == 0) locked = {};
  funlockfile(file);
}

int _getc_nolock(FILE* file) {
  using namespace zelto::platform;
  // Only while glibc reads from the stream's own one-byte slot and holds nothing in it: bytes
  // pushed back sit in an area of glibc's own, and they come first.
  if (file == locked.file && locked.stream != nullptr &&
      GlibcHoldsNoByte(file, &locked.stream->readSlot)) {
    unsigned char character = 0;
    if (TakeBufferedByte(*locked.stream, &character)) return character;
  }
  return getc_unlocked(file);
}

FILE* OpenTextStream(const char* path, const char* mode) {
  using namespace zelto::platform;
  if (path == nullptr || mode == nullptr || mode[0] == '\0' ||
      (mode[1] != '\0' && std::strcmp(mode + 1, "t") != 0)) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int flags = 0;
  const char* streamMode = nullptr;
  switch (mode[0]) {
    case 'r':
      flags |= O_RDONLY;
      streamMode = "r";
      break;
    case 'w':
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      streamMode = "w";
      break;
    case 'a':
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      streamMode = "a";
      break;
    default:
      errno = EINVAL;
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  auto stream = std::make_unique<TextStream>();
  if (mode[0] == 'r') stream->buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  // Only a regular file: see OpenRegularFile.
  stream->fd = OpenRegularFile(PosixPath(path).c_str(), flags);
  if (stream->fd < 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  const cookie_io_functions_t functions{
      .read = ReadText, .write = WriteText, .seek = SeekText, .close = CloseText};
  const int fd = stream->fd;
  FILE* file = fopencookie(stream.get(), streamMode, functions);
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    SetLastErrorFromErrno(error);
    errno = error;
    return nullptr;
  }
  stream->file = file;
  {
    std::lock_guard lock(Live().guard);
    Live().streams.emplace(file, stream.get());
  }
  TextStream* opened = stream.release();
  // A reading stream keeps no more than one byte in glibc's buffer, so ftell and fseek see
  // offsets on disk; the cookie buffers instead. The one byte is a full buffer rather than
  // no buffer: glibc locks and flushes stdout before every read of an unbuffered stream, which
  // doubled the cost of each fgetc. A writing stream lets glibc gather what is written until the
  // next flush, so a line reaches the cookie (and the file) in one piece.
  if (mode[0] == 'r') {
    setvbuf(file, &opened->readSlot, _IOFBF, 1);
  } else {
    setvbuf(file, nullptr, _IOFBF, kWriteBufferSize);
  }
  NoteStreamOpened(fd);
  return file;
}
