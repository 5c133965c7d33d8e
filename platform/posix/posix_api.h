// The Windows API subset the module and the host framework use, implemented for POSIX.
//
// Paths may use '\' or '/'; every file function translates '\' to '/'. The system directory
// and the registry live under one platform root (see platform_control.h). Types keep their
// Windows widths: HRESULT, LONG and DWORD are 32-bit here too.
#pragma once

#include <stdio.h>

#include <cstddef>
#include <cstdint>

#define PLATFORM_API __attribute__((visibility("default")))

using BOOL = int;
using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using HRESULT = std::int32_t;
using WCHAR = char16_t;
using REGSAM = DWORD;

using HANDLE = void*;
struct PlatformModule;
using HMODULE = PlatformModule*;
using HINSTANCE = HMODULE;
struct PlatformRegistryKey;
using HKEY = PlatformRegistryKey*;
using FARPROC = void (*)();

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using CLSID = GUID;
using IID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const GUID&;
using REFIID = const GUID&;

// Any COM object: a record whose first field points to a vtable that starts with these slots.
struct IUnknown;
struct IUnknownVtbl {
  HRESULT (*QueryInterface)(IUnknown* self, const GUID* iid, void** out);
  std::uint32_t (*AddRef)(IUnknown* self);
  std::uint32_t (*Release)(IUnknown* self);
};
struct IUnknown {
  const IUnknownVtbl* lpVtbl;
};

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAX_PATH = 260;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr UINT CP_ACP = 0;  // UTF-8 here
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT CO_E_OBJNOTREG = static_cast<HRESULT>(0x800401FBu);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = 0x15;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// A DLL's entry and the COM exports a module offers.
using DllMainFunction = BOOL (*)(HINSTANCE module, DWORD reason, void* reserved);
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);

extern "C" {

// Kernel: mutexes. A thread that owns a mutex may wait on it again; each wait needs a release.
PLATFORM_API HANDLE CreateMutexA(void* security, BOOL initialOwner, const char* name);
PLATFORM_API DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);
PLATFORM_API BOOL CloseHandle(HANDLE handle);

// Kernel: threads. A thread handle is signalled (WaitForSingleObjectEx answers WAIT_OBJECT_0)
// once the thread has ended; CloseHandle releases the handle, not the thread.
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
PLATFORM_API HANDLE CreateThread(void* security, std::size_t stackSize,
                                 LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                                 DWORD* threadId);
// Ends the calling thread, which must have been made by CreateThread.
[[noreturn]] PLATFORM_API void ExitThread(DWORD exitCode);
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
PLATFORM_API DWORD GetCurrentThreadId();
PLATFORM_API void Sleep(DWORD milliseconds);
PLATFORM_API BOOL SwitchToThread();

PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD error);

// Debug output: kept for platform_control.h's readers, and copied to stderr when asked.
PLATFORM_API void OutputDebugStringA(const char* text);

// The module's file name: the path it was loaded from. Returns the characters copied without
// the NUL; when the buffer is too small the text is cut, NUL-terminated, and size is returned.
PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

PLATFORM_API char* lstrcpyA(char* destination, const char* source);
PLATFORM_API char* lstrcatA(char* destination, const char* source);
PLATFORM_API int lstrlenA(const char* text);

PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount,
                                     char* narrow, int narrowSize, const char* defaultChar,
                                     BOOL* usedDefault);
// With MB_ERR_INVALID_CHARS, input that is not UTF-8 fails with ERROR_NO_UNICODE_TRANSLATION
// instead of becoming U+FFFD.
PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* narrow,
                                     int narrowCount, WCHAR* wide, int wideSize);
// The system's 8-bit code page: CP_UTF8 here. UTF-8 has no lead bytes in the double-byte
// sense, so IsDBCSLeadByteEx answers FALSE for it, and FALSE with ERROR_INVALID_PARAMETER for
// any code page this system does not have.
PLATFORM_API UINT GetACP();
PLATFORM_API BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte);

// The system directory: <root>/Windows/System32, without a trailing separator.
PLATFORM_API UINT GetSystemDirectoryA(char* buffer, UINT size);
PLATFORM_API BOOL CreateDirectoryA(const char* path, void* security);

// The registry, stored on disk under the platform root. Keys compare without regard to case; a
// key with subkeys is not deleted; REG_SZ sizes count the NUL.
PLATFORM_API LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass,
                                  DWORD options, REGSAM access, void* security, HKEY* result,
                                  DWORD* disposition);
PLATFORM_API LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access,
                                HKEY* result);
PLATFORM_API LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                                 const BYTE* data, DWORD size);
PLATFORM_API LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type,
                                   BYTE* data, DWORD* size);
PLATFORM_API LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                                char* keyClass, DWORD* classSize, void* lastWriteTime);
PLATFORM_API LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                                DWORD* type, BYTE* data, DWORD* dataSize);
PLATFORM_API LONG RegDeleteKeyA(HKEY key, const char* subKey);
PLATFORM_API LONG RegCloseKey(HKEY key);

// The loader: LoadLibraryA calls DllMain with process attach on the first load of a file and
// FreeLibrary with process detach on the last release.
PLATFORM_API HMODULE LoadLibraryA(const char* path);
PLATFORM_API FARPROC GetProcAddress(HMODULE module, const char* name);
PLATFORM_API BOOL FreeLibrary(HMODULE module);

// COM. CoGetClassObject looks in the process's class table first, then loads the registry's
// InprocServer32 and asks its DllGetClassObject.
PLATFORM_API HRESULT CoInitializeEx(void* reserved, DWORD coInit);
PLATFORM_API void CoUninitialize();
PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context,
                                           DWORD flags, DWORD* cookie);
PLATFORM_API HRESULT CoRevokeClassObject(DWORD cookie);
PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid,
                                      void** out);
PLATFORM_API int StringFromGUID2(REFGUID guid, WCHAR* buffer, int size);

// The C runtime names glibc lacks. struct _stat holds what the module reads. Its st_mtime is a
// field, not glibc's macro for struct stat's st_mtim.tv_sec; sys/stat.h is included first so
// that no later include brings the macro back.
}  // extern "C"
#include <sys/stat.h>
#undef st_mtime
extern "C" {
struct _stat {
  std::int64_t st_size;
  std::int64_t st_mtime;
  std::uint32_t st_mode;
};
constexpr std::uint32_t _S_IFMT = 0xF000;
constexpr std::uint32_t _S_IFDIR = 0x4000;
constexpr std::uint32_t _S_IFREG = 0x8000;
// Returns 0, or -1 with errno set (ENOENT when the path does not exist). A symbolic link is
// described itself, not followed, so nothing outside a directory passes for a file in it.
PLATFORM_API int _stat(const char* path, struct _stat* status);
PLATFORM_API int _unlink(const char* path);
PLATFORM_API int _stricmp(const char* a, const char* b);
// Radix 10 formats a signed value; any other radix formats the 32 bits as unsigned.
PLATFORM_API char* _itoa(int value, char* buffer, int radix);

// A C runtime stream in text mode, as Windows opens it: "\n" is written as CR LF, CR LF reads
// back as "\n", and fseek offsets are offsets on disk. Modes "r", "w" and "a". Opens regular
// files only and follows no symbolic link in the last component (EACCES, ERROR_ACCESS_DENIED).
PLATFORM_API FILE* OpenTextStream(const char* path, const char* mode);
// A C runtime stream in binary mode for reading ("rb"): the bytes on disk as they are, for a
// reader that finds the line ends itself and reads many lines at once.
PLATFORM_API FILE* OpenBinaryStream(const char* path);

// Stream positions of 64 bits, as the C runtime's _fseeki64 and _ftelli64 give them, so that a
// file of 2 GiB or more can be positioned in wherever long has 32 bits. _fseeki64 answers 0 or
// -1 with errno set; _ftelli64 answers the position or -1.
PLATFORM_API int _fseeki64(FILE* stream, std::int64_t offset, int origin);
PLATFORM_API std::int64_t _ftelli64(FILE* stream);

// The C runtime's stream lock, for a reader that takes many characters under one lock, and
// the read that relies on it being held: fgetc without the lock. On a text stream it takes
// the characters straight from the stream's own buffer.
PLATFORM_API void _lock_file(FILE* stream);
PLATFORM_API void _unlock_file(FILE* stream);
PLATFORM_API int _getc_nolock(FILE* stream);

}  // extern "C"
