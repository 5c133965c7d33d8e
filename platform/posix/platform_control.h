// What a host program or a test sets up around the POSIX platform: where its root lies, and
// where debug output goes. Not part of the Windows API; the module never includes this.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#define PLATFORM_API
#else
#define PLATFORM_API __attribute__((visibility("default")))
#endif

extern "C" {

// The platform root: the directory that holds Windows/System32 and the registry. Taken from
// the environment variable ZELTO_PLATFORM_ROOT on first use unless set here first; the
// default is ./zelto-root. Setting it affects every later call of the process.
PLATFORM_API void PlatformSetRoot(const char* directory);
// The root in use, without a trailing '/'. Never null.
PLATFORM_API const char* PlatformGetRoot();
// Creates <root>/Windows/System32/LogFiles (and the directories above it) as a Windows
// installation has it. Returns 0 on success.
PLATFORM_API int PlatformPrepareRoot();

// Debug output written with OutputDebugStringA since the last take, copied into buffer
// (NUL-terminated, cut to size) and cleared. Returns the full length of the text.
PLATFORM_API std::size_t PlatformTakeDebugOutput(char* buffer, std::size_t size);
// Also copy debug output to stderr (also on when ZELTO_DEBUG_STDERR=1).
PLATFORM_API void PlatformSetDebugToStderr(int enabled);
// Hands each piece of debug output, as it is written and on the writer's thread, to handler
// instead of copying it to stderr; null goes back to the copy. It is kept for
// PlatformTakeDebugOutput either way.
PLATFORM_API void PlatformSetDebugHandler(void (*handler)(const char* text));

#if !defined(_WIN32)
// Whether text streams locked from now on may be read straight from their own buffer (the
// start, where the build has the fast read) or take every character through getc_unlocked, as
// a build without it does. For the tests of that fallback; a stream keeps the way it was locked
// with until it is unlocked.
PLATFORM_API void PlatformSetGlibcFastRead(int enabled);
#endif

}  // extern "C"
