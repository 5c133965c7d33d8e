// The configuration store behind OpenConfigKey and QueryConfigValue: an INI file with one
// section per key path ("[Zelto\Configuration\ZELOG]") and decimal numbers as values.
#pragma once

#include <string>

namespace zelto {

// Reads the file now and serves it from then on, replacing what was served before. False with
// a message naming the file and the line when it cannot be read or does not parse; the store
// is then left as it was.
bool UseConfigFile(const std::string& path, std::string* error);

// Writes a configuration that switches all four entry types on. False with a message when the
// file cannot be written.
bool WriteDefaultConfigFile(const std::string& path, std::string* error);

}  // namespace zelto
