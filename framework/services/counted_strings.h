// The counted-string slots of IHostServices.
#pragma once

#include <cstdint>

#include "host/counted_string.h"
#include "host/status.h"

namespace zelto {

// Copies min(source Length, destination MaximumLength) bytes (an even count for wide text),
// sets the destination's Length and adds a NUL only when room remains. Never writes past
// MaximumLength. HOST_E_BUFFER_TOO_SMALL when the text was cut, 0 otherwise.
zelog::StatusCode CopyCounted(zelog::CountedString* destination,
                              const zelog::CountedString* source);
zelog::StatusCode CopyCountedWide(zelog::CountedWideString* destination,
                                  const zelog::CountedWideString* source);

// 1 when both describe the same text; ignoreCase folds ASCII letters only.
std::uint8_t EqualCountedWide(const zelog::CountedWideString* a, const zelog::CountedWideString* b,
                              std::uint8_t ignoreCase);

// The destination describes the NUL-terminated text (MaximumLength counts the NUL); a null text
// gives an empty string with a null Buffer.
void InitCountedWide(zelog::CountedWideString* destination, const char16_t* text);

}  // namespace zelto
