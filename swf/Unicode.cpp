/*
 * Converts UTF-16 to UTF-8 and UTF-8 to UTF-16, putting U+FFFD in place of malformed input.
 * EncodeUTF8Buffer walks the UTF-16 units with NextCodePoint and either only counts bytes through
 * EncodedLength (null dest) or writes them through Encode into a bounded buffer. WideToUTF8 fills
 * a worst-case string through it and trims it. StringToWide decodes UTF-8 bytes, and StringToUTF8
 * chains the two.
 */
#include "swf/Unicode.h"

#include <cstdint>

namespace qv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Code point at source[i] and the number of units it takes (1 or 2).
// A surrogate that is not half of a valid pair gives U+FFFD.
char32_t NextCodePoint(const char16_t* source, size_t count, size_t i, size_t& units) {
    char16_t u = source[i];
    units = 1;
    if (IsHighSurrogate(u)) {
        if (i + 1 < count && IsLowSurrogate(source[i + 1])) {
            units = 2;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(source[i + 1]) - 0xDC00);
        }
        // A high surrogate at the end or before a non-low unit takes only its own unit, so the
        // unit after it is decoded on its own.
        return kReplacement;
    }
    if (IsLowSurrogate(u)) return kReplacement;
    return u;
}

// The largest value NextCodePoint can return is U+10FFFF, so 4 bytes always suffice.
size_t EncodedLength(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
}

void Encode(char32_t cp, char* out) {
    switch (EncodedLength(cp)) {
        case 1: out[0] = char(cp); break;
        case 2:
            // U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
            out[0] = char(0xC0 | (cp >> 6));
            out[1] = char(0x80 | (cp & 0x3F));
            break;
        case 3:
            out[0] = char(0xE0 | (cp >> 12));
            out[1] = char(0x80 | ((cp >> 6) & 0x3F));
            out[2] = char(0x80 | (cp & 0x3F));
            break;
        default:
            out[0] = char(0xF0 | (cp >> 18));
            out[1] = char(0x80 | ((cp >> 12) & 0x3F));
            out[2] = char(0x80 | ((cp >> 6) & 0x3F));
            out[3] = char(0x80 | (cp & 0x3F));
            break;
    }
}

}  // namespace

size_t EncodeUTF8Buffer(char* dest, size_t capacity, const char16_t* source, size_t count) {
    size_t pos = 0;
    size_t i = 0;
    // The counting pass uses the same decoding as the writing loop: "Aé" needs 1 + 2 bytes and
    // returns 4.
    if (!dest) {
        while (i < count) {
            size_t units;
            pos += EncodedLength(NextCodePoint(source, count, i, units));
            i += units;
        }
        return pos + 1;
    }
    if (capacity == 0) return 0;
    while (i < count) {
        size_t units;
        char32_t cp = NextCodePoint(source, count, i, units);
        size_t len = EncodedLength(cp);
        // With capacity 3 and "Aé", A fits (1 + 1 + 1 <= 3), but é would need 1 + 2 + 1 = 4, so
        // the loop stops and "A" plus the terminator returns 2.
        if (pos + len + 1 > capacity) break;  // keep room for the terminator
        Encode(cp, dest + pos);
        pos += len;
        i += units;
    }
    dest[pos] = 0;
    return pos + 1;
}

std::string WideToUTF8(const std::u16string& text) {
    if (text.empty()) return std::string();
    // Three bytes per unit cover every case: a pair of units takes four.
    std::string out(text.size() * 3 + 1, '\0');
    size_t used = EncodeUTF8Buffer(out.data(), out.size(), text.data(), text.size());
    out.resize(used - 1);
    return out;
}

std::u16string StringToWide(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = s[i];
        size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            min = 0x10000;
        }
        // A lead byte outside these ranges (a continuation byte, C0, C1, F5 to FF) leaves len 0,
        // and a sequence cut off by the end of the text fails here.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, encoded surrogates and values above U+10FFFF are invalid.
        if (ok && (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
        // Only the first byte is replaced and skipped, so the bytes after it are tried as leads: a
        // cut E2 82 at the end gives two U+FFFD.
        if (!ok) {
            out.push_back(char16_t(kReplacement));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

std::string StringToUTF8(const std::string& text) { return WideToUTF8(StringToWide(text)); }

}  // namespace qv
