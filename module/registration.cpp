#include "module/registration.h"

#include "host/call.h"
#include "host/identifiers.h"
#include "module/module_lock.h"

namespace zelog {

namespace {

constexpr const char* kProgId = "ZELOG.Log.1";
constexpr const char* kVersionIndependentProgId = "ZELOG.Log";
constexpr const char* kDescription = "Tarvik Zelto Logging Handler";
constexpr const char* kThreadingModel = "Both";

// Every key path the module builds is a fixed text plus the 38-character class id, at most 69
// characters, so the fixed buffers always hold it.
void BuildKeyPath(char* destination, const char* keyPath, const char* subKey) {
  lstrcpyA(destination, keyPath);
  if (subKey != nullptr) {
    lstrcatA(destination, "\\");
    lstrcatA(destination, subKey);
  }
}

}  // namespace

void SetRegistryKey(const char* keyPath, const char* subKey, const char* valueName,
                    const char* valueText) {
  char fullPath[kRegistryPathBytes];
  BuildKeyPath(fullPath, keyPath, subKey);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, fullPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != static_cast<LONG>(ERROR_SUCCESS)) {
    return;
  }
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(valueText),
                 static_cast<DWORD>(lstrlenA(valueText) + 1));
  RegCloseKey(key);
}

void DeleteRegistryKey(const char* keyPath, const char* subKey) {
  char fullPath[kRegistryPathBytes];
  BuildKeyPath(fullPath, keyPath, subKey);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, fullPath);
}

StatusCode UpdateRegistration(int registerFlag, const GUID* classId, const char* progId,
                              const char* versionIndependentProgId, const char* description,
                              const char* threadingModel) {
  WCHAR wideClassId[kClassIdTextUnits];
  char classIdText[kClassIdTextUnits];
  StringFromGUID2(*classId, wideClassId, static_cast<int>(kClassIdTextUnits));
  WideCharToMultiByte(CP_ACP, 0, wideClassId, -1, classIdText, static_cast<int>(kClassIdTextUnits),
                      nullptr, nullptr);

  char classKey[kClassKeyBytes];
  BuildKeyPath(classKey, "CLSID", classIdText);

  if (registerFlag == 0) {
    // Each key after its subkeys: a key that still has subkeys is not deleted.
    DeleteRegistryKey(versionIndependentProgId, "CurVer");
    DeleteRegistryKey(versionIndependentProgId, "CLSID");
    DeleteRegistryKey(versionIndependentProgId, nullptr);
    DeleteRegistryKey(progId, "CLSID");
    DeleteRegistryKey(progId, nullptr);
    DeleteRegistryKey(classKey, "ProgID");
    DeleteRegistryKey(classKey, "VersionIndependentProgID");
    DeleteRegistryKey(classKey, "InprocServer32");
    DeleteRegistryKey(classKey, nullptr);
    return LOG_S_OK;
  }

  SetRegistryKey(progId, nullptr, nullptr, description);
  SetRegistryKey(progId, "CLSID", nullptr, classIdText);
  SetRegistryKey(versionIndependentProgId, nullptr, nullptr, description);
  SetRegistryKey(versionIndependentProgId, "CurVer", nullptr, progId);
  SetRegistryKey(versionIndependentProgId, "CLSID", nullptr, classIdText);
  SetRegistryKey(classKey, nullptr, nullptr, description);
  SetRegistryKey(classKey, "ProgID", nullptr, progId);
  SetRegistryKey(classKey, "VersionIndependentProgID", nullptr, versionIndependentProgId);

  // A cut path would name another file (or none), and the loader would fail somewhere far from
  // the cause; without InprocServer32 the class is plainly not registered.
  char modulePath[kModulePathBytes];
  const DWORD pathLength = GetModuleFileNameA(ModuleHandle, modulePath, kModulePathBytes);
  if (pathLength == 0 || pathLength >= kModulePathBytes) return LOG_E_FAILURE;
  SetRegistryKey(classKey, "InprocServer32", nullptr, modulePath);
  SetRegistryKey(classKey, "InprocServer32", "ThreadingModel", threadingModel);
  return LOG_S_OK;
}

}  // namespace zelog

extern "C" ZELOG_EXPORT HRESULT ZELOG_CALL DllRegisterServer() {
  const zelog::StatusCode status = zelog::UpdateRegistration(
      1, &zelog::CLSID_LogHandler, zelog::kProgId, zelog::kVersionIndependentProgId,
      zelog::kDescription, zelog::kThreadingModel);
  return zelog::IsFailure(status) ? zelog::kClassNotRegistered : S_OK;
}

extern "C" ZELOG_EXPORT HRESULT ZELOG_CALL DllUnregisterServer() {
  zelog::UpdateRegistration(0, &zelog::CLSID_LogHandler, zelog::kProgId,
                            zelog::kVersionIndependentProgId, zelog::kDescription,
                            zelog::kThreadingModel);
  return S_OK;
}
