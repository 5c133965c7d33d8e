// The INI reader the framework's configuration store calls, with the interface of the library
// it uses on POSIX (libinih, which has no Windows build in Debian). Here the system reads the
// file: the profile functions that every Windows program uses for INI files.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Called once per name=value line, in file order, with the section it is under; returning 0
// stops the reading.
typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);

// Returns 0 once every value went to the handler, -1 when the file cannot be opened, -2 when
// memory runs out, and 1 when the handler stopped the reading. The system skips lines that
// are not name=value pairs, so no other line is reported.
int ini_parse(const char* filename, ini_handler handler, void* user);

#ifdef __cplusplus
}
#endif
