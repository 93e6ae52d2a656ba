// UTF-8 conversion of the text that the SWF format stores as UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

// Encodes `count` UTF-16 units into dest (capacity bytes) and appends a 0.
// A valid surrogate pair becomes one four-byte sequence; a lone surrogate
// becomes U+FFFD (EF BF BD). A sequence is written only when it and the
// terminator fit, so the output is never cut inside a character. Returns
// the number of bytes before the terminator plus 1 (0 when capacity is 0);
// with dest null, the bytes needed plus 1.
size_t EncodeUTF8Buffer(char* dest, size_t capacity, const char16_t* source, size_t count);

// UTF-16 text as UTF-8.
std::string WideToUTF8(const std::u16string& text);

// System code page text to UTF-16. The system code page here is UTF-8;
// each byte that does not start a valid sequence becomes U+FFFD.
std::u16string StringToWide(const std::string& text);

// System code page text as UTF-8 (through UTF-16, so invalid bytes come out
// as EF BF BD).
std::string StringToUTF8(const std::string& text);

}  // namespace qv
