// The signals that stop zelto-host, and the ones it must never die of.
#pragma once

#include <signal.h>

#include <string>

namespace zelto {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT. Each of them stops the host the same clean way: a closed
// terminal (SIGHUP) or a quit key (SIGQUIT) must not lose entries that were already answered
// as taken, any more than a service manager's SIGTERM does.
sigset_t StopSignalSet();

// "SIGHUP" for SIGHUP, and so on for the stop signals; "signal N" for any other.
std::string StopSignalName(int signal);

// A reader of standard output that went away, or a client that hung up while its answer was
// being written, makes the write fail instead of ending the process (SIGPIPE); so does a log
// file that reached the process's file size limit (SIGXFSZ; a service's LimitFSIZE=): the
// module then loses those entries and says so, as on a full disk, and the host goes on.
void IgnoreWriteSignals();

}  // namespace zelto
