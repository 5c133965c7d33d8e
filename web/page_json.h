// The JSON form of a page.
#pragma once

#include "web/page_format.h"

namespace zelog {

extern const PageFormat JsonPageFormat;

}  // namespace zelog
