// The XML form of a page.
#pragma once

#include "web/page_format.h"

namespace zelog {

extern const PageFormat XmlPageFormat;

}  // namespace zelog
