/*
 * Answers lookups of keys and values from the parsed configuration as it was when the key was
 * opened. OpenConfigKey converts the UTF-16 path to UTF-8, folds its case and wraps the matching
 * section in a key object. QueryConfigValue treats the value name the same way, parses the stored
 * text as a number and lays out header, name and data in the caller's buffer. A key is allocated
 * with new and has to be given back through CloseConfigKey.
 */
#include "framework/config/config_keys.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/config/configuration.h"
#include "platform/platform.h"

namespace zelog {

struct HostConfigKeyObject {
  // Shares the configuration it was opened on, so a later UseConfigFile cannot pull it away.
  std::shared_ptr<const zelto::ConfigSection> section;
};

}  // namespace zelog

namespace zelto {
namespace {

std::size_t UnitCount(const char16_t* text) {
  std::size_t units = 0;
  while (text[units] != 0) ++units;
  return units;
}

bool ToUtf8(const char16_t* text, std::string* out) {
  const int units = static_cast<int>(UnitCount(text));
  // WideCharToMultiByte rejects a length of zero, so empty text is answered here.
  if (units == 0) {
    out->clear();
    return true;
  }
  // The first call only measures. Since the length is passed explicitly, no terminator is counted
  // or written.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  out->resize(static_cast<std::size_t>(bytes));
  return ::WideCharToMultiByte(CP_UTF8, 0, text, units, out->data(), bytes, nullptr, nullptr) ==
         bytes;
}

// A decimal number that fits 32 bits, negative ones as their two's complement.
bool ParseNumber(const std::string& text, std::uint32_t* value) {
  std::int64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, number, 10);
  if (text.empty() || error != std::errc() || last != end) return false;
  // The 64-bit parse makes this range check possible: -1 is accepted and becomes 4294967295, while
  // 4294967296 is refused instead of being cut to 0.
  if (number < -2147483648LL || number > 4294967295LL) return false;
  *value = static_cast<std::uint32_t>(number);
  return true;
}

}  // namespace

zelog::StatusCode OpenConfigKey(const char16_t* path, zelog::HostConfigKey* key) {
  if (path == nullptr || key == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *key = nullptr;
  std::string name;
  if (!ToUtf8(path, &name)) return zelog::HOST_E_INVALID_PARAMETER;
  // The key made below shares ownership of this whole configuration while pointing at a single
  // section inside it.
  const std::shared_ptr<const Configuration> configuration = CurrentConfiguration();
  const auto found = configuration->find(FoldConfigName(std::move(name)));
  if (found == configuration->end()) return zelog::HOST_E_NOT_FOUND;
  *key = new (std::nothrow) zelog::HostConfigKeyObject{
      std::shared_ptr<const ConfigSection>(configuration, &found->second)};
  return *key == nullptr ? zelog::HOST_E_NO_MEMORY : zelog::LOG_S_OK;
}

void CloseConfigKey(zelog::HostConfigKey key) { delete key; }

zelog::StatusCode QueryConfigValue(zelog::HostConfigKey key, const char16_t* name, void* buffer,
                                   std::uint32_t size, std::uint32_t* length) {
  if (key == nullptr || name == nullptr || length == nullptr)
    return zelog::HOST_E_INVALID_PARAMETER;
  if (buffer == nullptr && size != 0) return zelog::HOST_E_INVALID_PARAMETER;
  std::string valueName;
  if (!ToUtf8(name, &valueName)) return zelog::HOST_E_INVALID_PARAMETER;
  const auto found = key->section->find(FoldConfigName(std::move(valueName)));
  if (found == key->section->end()) return zelog::HOST_E_NOT_FOUND;
  std::uint32_t data = 0;
  if (!ParseNumber(found->second, &data)) return zelog::HOST_E_INVALID_PARAMETER;

  const std::size_t nameBytes = UnitCount(name) * sizeof(char16_t);
  // Rounds the end of the name up to a multiple of 4: an end at 42 puts the data at 44, and an end
  // at 44 stays there.
  const std::size_t dataOffset =
      (sizeof(zelog::ConfigValueInformation) + nameBytes + 3) & ~std::size_t{3};
  const std::size_t needed = dataOffset + sizeof(data);
  if (needed > 0xFFFFFFFFu) return zelog::HOST_E_INVALID_PARAMETER;
  *length = static_cast<std::uint32_t>(needed);
  // The length is already stored, so a caller can pass a null buffer with size 0 to learn the size
  // and then call again.
  if (size < needed) return zelog::HOST_E_BUFFER_TOO_SMALL;

  const zelog::ConfigValueInformation information{
      .TitleIndex = 0,
      .Type = zelog::kConfigValueTypeNumber,
      .DataOffset = static_cast<std::uint32_t>(dataOffset),
      .DataLength = sizeof(data),
      .NameLength = static_cast<std::uint32_t>(nameBytes),
  };
  auto* bytes = static_cast<unsigned char*>(buffer);
  // Also clears the padding between name and data, so no stale bytes remain there.
  std::memset(bytes, 0, needed);
  std::memcpy(bytes, &information, sizeof(information));
  std::memcpy(bytes + sizeof(information), name, nameBytes);
  std::memcpy(bytes + dataOffset, &data, sizeof(data));
  return zelog::LOG_S_OK;
}

}  // namespace zelto
