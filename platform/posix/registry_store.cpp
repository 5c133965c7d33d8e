#include "platform/posix/registry_store.h"

#include "platform/posix/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace zelto::platform::registry {
namespace {

constexpr char kSubkeyPrefix[] = "k.";
constexpr char kValuePrefix[] = "v.";
constexpr char kSpellingFile[] = "name";
constexpr std::size_t kLongestPlainName = 180;  // far below any file system's name limit

// Case-folded and escaped: only [0-9a-z._-] stand for themselves. A name too long for one
// directory entry keeps its start and adds a hash of the whole folded name.
std::string StoredName(const std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string folded;
  for (unsigned char c : name)
    folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string stored;
  for (unsigned char c : folded) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      stored += static_cast<char>(c);
    } else {
      stored += '%';
      stored += kHex[c >> 4];
      stored += kHex[c & 15];
    }
  }
  if (stored.size() > kLongestPlainName) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : folded) hash = (hash ^ c) * 1099511628211ull;
    stored.resize(kLongestPlainName);
    stored += '~';
    for (int shift = 60; shift >= 0; shift -= 4) stored += kHex[(hash >> shift) & 15];
  }
  return stored;
}

std::string UniqueName(const char* prefix) {
  static std::atomic<std::uint64_t> counter{0};
  return std::string(prefix) + std::to_string(getpid()) + "." +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

// Writes a file under a temporary name and renames it over path.
int WriteFileAtomically(const std::string& directory, const std::string& path,
                        const std::string& bytes) {
  const std::string temporary = directory + "/" + UniqueName("t.");
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes.data(), bytes.size()) ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  return error;
}

int ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  bytes.clear();
  char chunk[4096];
  for (;;) {
    const ssize_t got = ReadSome(fd, chunk, sizeof chunk);
    if (got <= 0) {
      const int error = got < 0 ? errno : 0;
      close(fd);
      return error;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

// Entries of a directory whose names start with prefix, sorted.
std::vector<std::string> EntriesWithPrefix(const std::string& directory, const char* prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  const std::size_t prefixLength = std::strlen(prefix);
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix, prefixLength) == 0) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveDirectoryFiles(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      unlink((directory + "/" + entry->d_name).c_str());
    }
  }
  closedir(dir);
}

void PutUint32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetUint32(const std::string& in, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return value;
}

// A value file: type (32-bit little-endian), name length (likewise), name, data.
bool ParseValue(const std::string& bytes, Value& value) {
  if (bytes.size() < 8) return false;
  const std::uint32_t nameLength = GetUint32(bytes, 4);
  if (bytes.size() - 8 < nameLength) return false;
  value.type = GetUint32(bytes, 0);
  value.name = bytes.substr(8, nameLength);
  value.data = bytes.substr(8 + nameLength);
  return true;
}

}  // namespace

std::string SubkeyDirectory(const std::string& keyDirectory, const std::string& name) {
  return keyDirectory + "/" + kSubkeyPrefix + StoredName(name);
}

bool KeyExists(const std::string& directory) {
  struct stat status {};
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int CreateSubkey(const std::string& keyDirectory, const std::string& name, bool& created) {
  created = false;
  const std::string target = SubkeyDirectory(keyDirectory, name);
  if (KeyExists(target)) return 0;
  const std::string temporary = keyDirectory + "/" + UniqueName("t.");
  if (mkdir(temporary.c_str(), 0777) != 0) return errno;
  int error = WriteFileAtomically(temporary, temporary + "/" + kSpellingFile, name);
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    // Another process made the same key first: it is opened, as it would have been here.
    if ((error == EEXIST || error == ENOTEMPTY) && KeyExists(target)) error = 0;
  } else if (error == 0) {
    created = true;
    return 0;
  }
  RemoveDirectoryFiles(temporary);
  rmdir(temporary.c_str());
  return error;
}

int DeleteSubkey(const std::string& keyDirectory, const std::string& name) {
  const std::string target = SubkeyDirectory(keyDirectory, name);
  if (!KeyExists(target)) return ENOENT;
  if (!EntriesWithPrefix(target, kSubkeyPrefix).empty()) return ENOTEMPTY;
  const std::string doomed = keyDirectory + "/" + UniqueName("d.");
  if (rename(target.c_str(), doomed.c_str()) != 0) return errno == ENOENT ? ENOENT : errno;
  // A subkey made between the check and the rename keeps the key alive after all.
  if (!EntriesWithPrefix(doomed, kSubkeyPrefix).empty()) {
    rename(doomed.c_str(), target.c_str());
    return ENOTEMPTY;
  }
  RemoveDirectoryFiles(doomed);
  return rmdir(doomed.c_str()) == 0 ? 0 : errno;
}

std::vector<std::string> SubkeyNames(const std::string& keyDirectory) {
  std::vector<std::string> names;
  for (const std::string& entry : EntriesWithPrefix(keyDirectory, kSubkeyPrefix)) {
    std::string spelling;
    if (ReadWholeFile(keyDirectory + "/" + entry + "/" + kSpellingFile, spelling) != 0 ||
        spelling.empty()) {
      spelling = entry.substr(std::strlen(kSubkeyPrefix));
    }
    names.push_back(spelling);
  }
  return names;
}

std::vector<std::string> ValueNames(const std::string& keyDirectory) {
  std::vector<std::string> names;
  for (const std::string& entry : EntriesWithPrefix(keyDirectory, kValuePrefix)) {
    std::string bytes;
    Value value;
    if (ReadWholeFile(keyDirectory + "/" + entry, bytes) == 0 && ParseValue(bytes, value))
      names.push_back(value.name);
  }
  return names;
}

int WriteValue(const std::string& keyDirectory, const Value& value) {
  if (!KeyExists(keyDirectory)) return ENOENT;
  std::string bytes;
  PutUint32(bytes, value.type);
  PutUint32(bytes, static_cast<std::uint32_t>(value.name.size()));
  bytes += value.name;
  bytes += value.data;
  return WriteFileAtomically(keyDirectory,
                             keyDirectory + "/" + kValuePrefix + StoredName(value.name), bytes);
}

int ReadValue(const std::string& keyDirectory, const std::string& name, Value& value) {
  std::string bytes;
  if (const int error = ReadWholeFile(keyDirectory + "/" + kValuePrefix + StoredName(name), bytes);
      error != 0) {
    return error;
  }
  return ParseValue(bytes, value) ? 0 : EIO;
}

}  // namespace zelto::platform::registry
