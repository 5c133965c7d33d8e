// The registry's layout on disk. A key is a directory; its subkeys are directories named "k."
// and its values files named "v." followed by the case-folded, escaped name, so that names
// compare without regard to case; a key's file "name" and each value file keep the original
// spelling. Every change appears at once or not at all: files and keys are made under a
// temporary name and renamed into place, and a deleted key is renamed away before it is
// emptied, so another process never sees a torn value or a half-made key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelto::platform::registry {

struct Value {
  std::string name;  // as first spelled
  std::uint32_t type = 0;
  std::string data;
};

// Directory of a key's subkey (one path component); whether or not it exists.
std::string SubkeyDirectory(const std::string& keyDirectory, const std::string& name);
bool KeyExists(const std::string& directory);

// Makes the subkey unless it is there. Returns 0 or an errno value; created tells which.
int CreateSubkey(const std::string& keyDirectory, const std::string& name, bool& created);
// 0, ENOENT when missing, ENOTEMPTY when it has subkeys, or another errno value.
int DeleteSubkey(const std::string& keyDirectory, const std::string& name);

// The spellings of a key's subkeys, or of its value names, in one stable order.
std::vector<std::string> SubkeyNames(const std::string& keyDirectory);
std::vector<std::string> ValueNames(const std::string& keyDirectory);

int WriteValue(const std::string& keyDirectory, const Value& value);
// 0, ENOENT when there is no such value, or another errno value.
int ReadValue(const std::string& keyDirectory, const std::string& name, Value& value);

}  // namespace zelto::platform::registry
