// zelto-host's standard input: entry lines in, one answer per line out on standard output.
#pragma once

#include <mutex>

#include "framework/zelto_host/entry_intake.h"

namespace zelto {

// Reports the lines of standard input until it ends, then says so on standard error; the
// server goes on without it. The answers of what one read brought are written together, once
// the log file holds their entries, so a busy input gets its answers in groups as it runs dry.
// output guards standard output and standard error against the host's other messages.
void ReadStandardInput(EntryIntake* intake, std::mutex* output);

}  // namespace zelto
