// The first stage of the one-time start-up (the host services, the component name, the web
// path and the type switches), host object creation over COM, and the teardown that runs when
// the host services cannot be had.
#pragma once

#include <cstdint>

#include "host/identifiers.h"
#include "host/status.h"
#include "host/unknown.h"

namespace zelog {

// Read and written only under the module lock.
extern std::uint8_t HostStartDone;
extern StatusCode HostStartStatus;
extern std::uint8_t ShutdownDone;
// Neither registration routine writes it, so it stays 0.
extern std::uint32_t RegistrationCookie;

// Called first thing by every DllGetClassObject. The first call in a process obtains
// HostServices and sets the module up on it; every later call returns that call's outcome (0
// or the failure of CreateHostObject) without trying again.
StatusCode AcquireHostServices();

// Creates a host object through the host's class factory. HOST_E_INVALID_PARAMETER for a null
// argument; HOST_E_UNAVAILABLE when COM cannot be initialised on the thread, the class object
// cannot be had, or the factory claims success but hands out no object; otherwise the
// factory's status unchanged. *out is null unless an object was handed out.
StatusCode CreateHostObject(const GUID* classId, const GUID* interfaceId, void** out);

// Names the web path in RegisteredPath and loads the type switches; always 0.
StatusCode RegisterWebPath();

// Runs at most once per process and skips every step that needs an object the module does not
// hold. Returns RevokeClassObject's status.
StatusCode ShutdownModule();

// These check their arguments and register nothing: COM reaches the factory through
// DllGetClassObject. HOST_E_INVALID_PARAMETER for a null argument, else 0.
StatusCode RegisterClassObject(const GUID* classId, IClassFactory* factory, std::uint32_t* cookie);
StatusCode RevokeClassObject(const GUID* classId, std::uint32_t cookie);

}  // namespace zelog
