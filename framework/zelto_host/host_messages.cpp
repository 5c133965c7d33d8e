#include "framework/zelto_host/host_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/posix/platform_control.h"

namespace zelto {

namespace {

// Whether descriptor is the stream that systemd connected to the journal: JOURNAL_STREAM holds
// its device and inode as "DEV:INODE" (systemd.exec(5)).
bool GoesToJournal(int descriptor) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat status = {};
  return ::fstat(descriptor, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

struct Stream {
  std::FILE* file;
  bool journal;
};

Stream& ErrorStream() {
  static Stream stream{stderr, GoesToJournal(STDERR_FILENO)};
  return stream;
}

Stream& OutputStream() {
  static Stream stream{stdout, GoesToJournal(STDOUT_FILENO)};
  return stream;
}

bool DebugWanted() {
  static const bool wanted = [] {
    const char* value = std::getenv("ZELTO_DEBUG_STDERR");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return wanted;
}

// Never destroyed: the module may write at its detach, after static destructors ran.
std::mutex& LineLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

void Write(Stream& stream, Priority priority, std::string_view text, bool bare) {
  if (priority == Priority::kDebug && !stream.journal && !DebugWanted()) return;
  std::string line;
  if (stream.journal) {
    // "<N>": N a single digit, written by hand (GCC 12 misreads "<" + std::to_string(N)).
    line.push_back('<');
    line.push_back(static_cast<char>('0' + static_cast<int>(priority)));
    line.push_back('>');
  }
  if (!bare) line += "zelto-host: ";
  line += text;
  line += '\n';
  std::lock_guard guard(LineLock());
  std::fwrite(line.data(), 1, line.size(), stream.file);
  std::fflush(stream.file);
}

// A line of the module's debug output: "ZELOG::Function called" is a trace; the module says
// nothing else there but that entries could not be written.
void SayModuleLine(std::string_view line) {
  const bool trace = line.starts_with("ZELOG::");
  Say(trace ? Priority::kDebug : Priority::kFault, line, true);
}

void TakeDebugText(const char* text) {
  // The module writes whole lines; a piece without its end waits for the rest.
  static auto* pending = new std::string;
  static auto* pending_lock = new std::mutex;
  std::string lines;
  {
    std::lock_guard guard(*pending_lock);
    pending->append(text);
    const std::size_t end = pending->rfind('\n');
    if (end == std::string::npos) return;
    lines = pending->substr(0, end);
    pending->erase(0, end + 1);
  }
  std::string_view rest(lines);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) SayModuleLine(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace

void Say(Priority priority, std::string_view text, bool bare) {
  Write(ErrorStream(), priority, text, bare);
}

void SayOnOutput(Priority priority, std::string_view text) {
  Write(OutputStream(), priority, text, false);
}

void TakeModuleDebugOutput() { PlatformSetDebugHandler(TakeDebugText); }

}  // namespace zelto
