// Why a listen address cannot be bound, for the message that tells the operator what to do.
#pragma once

#include <string>

#include "framework/web_bridge/listen_address.h"

namespace zelto {

// The web library reports only that it could not start, so the same bind (with SO_REUSEADDR,
// as the library binds) is tried once more to learn the system's reason: "the port is in use by
// another program; ..." and the like, naming the --listen option to use instead. Empty when
// that bind succeeds, as when the port came free in between.
std::string BindFailureReason(const ListenAddress& address);

}  // namespace zelto
