// The host's class objects: COM factories for CLSID_HostServices and CLSID_TimeFormatter in the
// process's class table, so that a module reaches them through CoGetClassObject.
#pragma once

#include "host/host_services.h"
#include "host/time_formatter.h"
#include "platform/platform.h"

namespace zelto {

// Registers the two factories; their CreateInstance hands out services and formatter (with a
// reference added) and answers with a StatusCode, as the module expects. Tests pass a decorated
// services object; zelto-host passes ProcessHostServices() and ProcessTimeFormatter().
HRESULT RegisterHostClassObjects(zelog::IHostServices* services, zelog::ITimeFormatter* formatter);

// Takes both factories out of the class table again.
void RevokeHostClassObjects();

}  // namespace zelto
