/*
 * Checks palette construction, entry access and nearest-colour lookup, plus the global
 * display-depth settings. Palettes are made from colours with one flag applied to every entry and
 * hold 1 to 256 entries. Bad indices and bad sizes are signalled with EInvalidGraphic.
 */
#include <gtest/gtest.h>

#include "platform/Display.h"
#include "platform/Exceptions.h"
#include "platform/Palette.h"

using namespace qv;

TEST(Palette, MakePaletteTakesColoursAndFlags) {
    auto p = MakePalette({RGBColor(1, 2, 3), RGBColor(250, 251, 252)}, PC_NOCOLLAPSE);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Count(), 2);
    EXPECT_EQ(p->Entry(0), (TPaletteEntry{1, 2, 3, PC_NOCOLLAPSE}));
    EXPECT_EQ(p->Colors(1), RGBColor(250, 251, 252));
    // Indices outside 0..Count()-1 throw on either side rather than being clamped.
    EXPECT_THROW(p->Entry(2), EInvalidGraphic);
    EXPECT_THROW(p->Colors(-1), EInvalidGraphic);

    auto copy = CopyPalette(p.get());
    EXPECT_NE(copy.get(), p.get());
    EXPECT_TRUE(copy->SameEntries(*p));
    EXPECT_EQ(CopyPalette(nullptr), nullptr);
}

TEST(Palette, SizeLimits) {
    // MakePalette answers an empty list with no palette, while the constructor itself throws on
    // one.
    EXPECT_EQ(MakePalette(std::vector<TColor>{}), nullptr);
    EXPECT_EQ(MakePalette(std::vector<TColor>(256, clWhite))->Count(), 256);
    EXPECT_THROW(MakePalette(std::vector<TColor>(257, clWhite)), EInvalidGraphic);
    EXPECT_THROW(TPalette(std::vector<TPaletteEntry>{}), EInvalidGraphic);
}

TEST(Palette, NearestIndexPrefersExactThenLowest) {
    auto p = MakePalette({clBlack, RGBColor(200, 0, 0), clWhite, RGBColor(200, 0, 0)});
    struct Case { TColor color; int expected; };
    const Case cases[] = {
        {RGBColor(200, 0, 0), 1},    // exact, first of two equal entries
        {RGBColor(180, 10, 10), 1},  // nearest
        {RGBColor(20, 20, 20), 0},
        {RGBColor(240, 230, 250), 2},
        {RGBColor(150, 150, 150), 2},
    };
    // Entries 1 and 3 are equal, so exact and nearest matches both settle on the lower index 1.
    // Grey 150 lands closer to white than to red or black.
    for (const auto& c : cases) EXPECT_EQ(p->NearestIndex(c.color), c.expected) << std::hex << c.color;
}

TEST(Display, DepthIsASettingWithA24BitDefault) {
    EXPECT_EQ(DisplayBitsPerPixel(), 24);
    // The depth is shared state: a rejected value keeps the last valid one, and the test puts 24
    // back so later tests see the default.
    SetDisplayBitsPerPixel(8);
    EXPECT_EQ(DisplayBitsPerPixel(), 8);
    EXPECT_THROW(SetDisplayBitsPerPixel(12), EInvalidGraphic);
    EXPECT_EQ(DisplayBitsPerPixel(), 8);
    SetDisplayBitsPerPixel(24);

    EXPECT_EQ(DisplayGreenBits(), 6);
    EXPECT_THROW(SetDisplayGreenBits(7), EInvalidGraphic);
}
