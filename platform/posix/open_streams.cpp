#include "platform/posix/open_streams.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace zelto::platform {
namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

struct OpenStreams {
  std::mutex lock;
  std::vector<FileIdentity> files;  // one element per open stream
};

// Never destroyed: streams may still close while the process exits.
OpenStreams& Streams() {
  static auto* streams = new OpenStreams();
  return *streams;
}

bool IdentityOf(int fd, FileIdentity& identity) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

}  // namespace

void NoteStreamOpened(int fd) {
  FileIdentity identity;
  if (!IdentityOf(fd, identity)) return;
  std::lock_guard guard(Streams().lock);
  Streams().files.push_back(identity);
}

void NoteStreamClosed(int fd) {
  FileIdentity identity;
  if (!IdentityOf(fd, identity)) return;
  std::lock_guard guard(Streams().lock);
  auto& files = Streams().files;
  if (auto it = std::find(files.begin(), files.end(), identity); it != files.end()) files.erase(it);
}

bool IsOpenAsStream(const std::string& posixPath) {
  struct stat status {};
  if (stat(posixPath.c_str(), &status) != 0) return false;
  const FileIdentity identity{status.st_dev, status.st_ino};
  std::lock_guard guard(Streams().lock);
  const auto& files = Streams().files;
  return std::find(files.begin(), files.end(), identity) != files.end();
}

}  // namespace zelto::platform
