/*
 * Checks the conversions in swf/Unicode.h. WideToUTF8 turns UTF-16 into UTF-8 and writes a fixed
 * three-byte replacement sequence for each unpaired surrogate half. EncodeUTF8Buffer reports the
 * size it needs and truncates only at whole sequences. StringToUTF8 passes valid UTF-8 through
 * unchanged and replaces malformed bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "swf/Unicode.h"

using namespace qv;

// The cases sit on the length boundaries: U+07FF is the last two-byte value, U+0800 the first
// three-byte one, U+FFFF the last three-byte one. The final case shows that an unmatched high half
// does not consume the next high half, which still pairs with the low half after it.
TEST(Unicode, WideToUTF8) {
    struct Case {
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {u"", ""},
        {u"A", "A"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF", "\xDF\xBF"},
        {u"\u0800", "\xE0\xA0\x80"},
        {u"\u4E2D", "\xE4\xB8\xAD"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},     // a pair becomes one 4-byte sequence
        {u"a\U0010FFFFb", "a\xF4\x8F\xBF\xBF" "b"},
        {std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"},  // lone high half
        {std::u16string{char16_t(0xDE00), u'A'}, "\xEF\xBF\xBD" "A"},  // lone low half
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(WideToUTF8(c.text), c.expected);
}

// The count returned includes the terminator: 3 bytes for U+4E2D plus 'a' plus the terminator
// gives 5. A null buffer of size 0 only measures. A real buffer of size 0 gets nothing written and
// returns 0.
TEST(Unicode, EncodeBufferCapacity) {
    const std::u16string text = u"\u4E2Da";
    EXPECT_EQ(EncodeUTF8Buffer(nullptr, 0, text.data(), text.size()), 5u);
    char buf[8];
    EXPECT_EQ(EncodeUTF8Buffer(buf, sizeof buf, text.data(), text.size()), 5u);
    EXPECT_EQ(std::string(buf), "\xE4\xB8\xAD" "a");
    // A sequence is written only with room for it and the terminator.
    EXPECT_EQ(EncodeUTF8Buffer(buf, 4, text.data(), text.size()), 4u);
    EXPECT_EQ(std::string(buf), "\xE4\xB8\xAD");
    EXPECT_EQ(EncodeUTF8Buffer(buf, 3, text.data(), text.size()), 1u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(EncodeUTF8Buffer(buf, 0, text.data(), text.size()), 0u);
}

// Each byte of a rejected sequence gets its own replacement. An overlong pair gives two, an
// encoded surrogate three, a sequence above U+10FFFF four. A cut sequence followed by 'a' still
// keeps the 'a'.
TEST(Unicode, StringToUTF8DecodesTheSystemCodePage) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"a\xC3", "a\xEF\xBF\xBD"},                       // cut sequence
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\xE4\xB8" "a", "\xEF\xBF\xBD\xEF\xBF\xBD" "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(StringToUTF8(c.text), c.expected);
}
