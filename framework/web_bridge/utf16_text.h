// UTF-8 bytes as UTF-16 text, for handing request texts to handlers that speak UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace zelto {

// Decodes bytes as UTF-8. A byte that does not start a well-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut sequence)
// becomes one U+FFFD and decoding goes on with the next byte, so any input gives text.
std::u16string Utf8ToUtf16(std::string_view bytes);

}  // namespace zelto

namespace zelto {

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace zelto
