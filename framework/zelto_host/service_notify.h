// Tells a service manager that zelto-host is ready, for a unit of Type=notify.
#pragma once

namespace zelto {

// Sends READY=1 to systemd when zelto-host runs under it (NOTIFY_SOCKET set) and was built with
// libsystemd; otherwise does nothing.
void NotifyServiceReady();

}  // namespace zelto
