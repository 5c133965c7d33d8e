#include "framework/zelto_host/service_notify.h"

#if ZELTO_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace zelto {

void NotifyServiceReady() {
#if ZELTO_HAVE_SYSTEMD
  // A failure changes nothing for the host: without the message, systemd reports the start
  // as timed out, which says more than anything the host could print here.
  sd_notify(0, "READY=1");
#endif
}

}  // namespace zelto
