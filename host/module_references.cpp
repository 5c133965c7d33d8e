/*
 * Defines the storage behind the module's two shared host pointers.
 */
#include "host/module_references.h"

namespace zelog {

IHostServices* HostServices = nullptr;
ITimeFormatter* TimeFormatter = nullptr;

}  // namespace zelog
