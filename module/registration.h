// Self-registration of the handler class under HKEY_CLASSES_ROOT, with the 8-bit registry calls.
#pragma once

#include <cstdint>

#include "host/status.h"
#include "platform/platform.h"

namespace zelog {

constexpr std::uint32_t kClassIdTextUnits = 128;
constexpr std::uint32_t kClassKeyBytes = 128;
constexpr std::uint32_t kRegistryPathBytes = 256;
constexpr std::uint32_t kModulePathBytes = 512;

// What DllRegisterServer answers when the class could not be given its server path; the
// value regsvr32 knows as "the class could not be registered".
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040201u);

// Writes (registerFlag != 0) the ten entries or deletes the nine keys. Failures of single rows
// are not reported: a key that cannot be created is skipped and the next row is tried. The one
// failure reported is a module path that does not fit its field: rather than store a cut path
// that would load some other file, the InprocServer32 key is left unwritten and the result is
// LOG_E_FAILURE.
StatusCode UpdateRegistration(int registerFlag, const GUID* classId, const char* progId,
                              const char* versionIndependentProgId, const char* description,
                              const char* threadingModel);

// keyPath is relative to HKEY_CLASSES_ROOT; subKey and valueName may be null (no subkey, the
// default value).
void SetRegistryKey(const char* keyPath, const char* subKey, const char* valueName,
                    const char* valueText);
void DeleteRegistryKey(const char* keyPath, const char* subKey);

}  // namespace zelog
