// The Windows calls the module makes, under their Windows names, on every platform.
//
// On Windows this is the real system; elsewhere platform/posix implements the same calls in
// one shared library that the host and every module in the process load, as they would share
// the operating system on Windows.
#pragma once

#if defined(_WIN32)
#include "platform/windows/windows_api.h"
#else
#include "platform/posix/posix_api.h"
#endif
