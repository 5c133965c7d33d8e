// zelto-host's own lines to its operator, each at a priority. Where a stream goes to the
// journal (systemd says so in JOURNAL_STREAM), each line starts with the priority as
// sd-daemon(3) describes ("<3>" and so on), so that `journalctl -p err` shows every fault and
// the debug lines stay out of the way; on a terminal or in a file the lines are plain, and
// debug lines are left out unless ZELTO_DEBUG_STDERR=1.
#pragma once

#include <string_view>

namespace zelto {

enum class Priority {
  kFault = 3,    // the start is refused, or entries are lost
  kWarning = 4,  // it goes on, with less than was asked for
  kNotice = 6,   // what it does: listening, switches, a stop
  kDebug = 7,    // the module's traces, and what only a developer asks about
};

// Writes text and a newline to standard error, after "zelto-host: " unless bare. Safe from any
// thread; a line is never interleaved with another.
void Say(Priority priority, std::string_view text, bool bare = false);
// The same on standard output, for the line that scripts and tests read first.
void SayOnOutput(Priority priority, std::string_view text);

// From now on the module's debug output (OutputDebugStringA) comes here, line by line: its
// traces ("ZELOG::DLL_PROCESS_ATTACH called") at debug priority, anything else (entries it
// could not write) as a fault.
void TakeModuleDebugOutput();

}  // namespace zelto
