#include "app/ColourIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qv {
namespace {

using Pixels = std::vector<uint8_t>;

// n pixels drawn from colours, picked by a fixed seed.
Pixels Pick(const std::vector<uint32_t>& colours, size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Pixels p(3 * n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = colours[random() % colours.size()];
        p[3 * i] = uint8_t(c), p[3 * i + 1] = uint8_t(c >> 8), p[3 * i + 2] = uint8_t(c >> 16);
    }
    return p;
}

std::vector<uint32_t> Colours(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> c(n);
    for (uint32_t& colour : c) colour = random() & 0xFFFFFF;
    return c;
}

// A run of one colour, then another, in rows of the given width.
Pixels Runs(size_t n) {
    Pixels p(3 * n);
    for (size_t i = 0; i < n; ++i) p[3 * i + 1] = uint8_t(i / 37);
    return p;
}

struct TMapped {
    bool Ok = true;
    std::vector<uint8_t> Index;
    std::vector<uint32_t> Colours;
};

// Maps rows of width pixels one after the other, as a picture is mapped.
TMapped Map(const Pixels& p, int32_t width, bool wide) {
    TColourIndex colours;
    TMapped m;
    const size_t n = p.size() / 3;
    m.Index.assign(n, 0xEE);
    for (size_t at = 0; at < n && m.Ok; at += size_t(width)) {
        const int32_t w = int32_t(std::min<size_t>(size_t(width), n - at));
        m.Ok = colours.MapRow(&p[3 * at], &m.Index[at], w, wide);
    }
    m.Colours = colours.Colours();
    return m;
}

// The indices are the colours' order of first use, whether rows are looked
// up eight pixels at a time or one by one; a 257th colour ends the mapping.
TEST(ColourIndex, RowsGiveColoursInOrderOfFirstUse) {
    struct Case {
        const char* Name;
        Pixels Data;
        int32_t Width;
        bool Ok;
    };
    const std::vector<Case> cases = {
        {"256 colours of noise", Pick(Colours(256, 1), 5000, 2), 320, true},
        {"3 colours, rows not a multiple of 8", Pick(Colours(3, 3), 999, 4), 13, true},
        {"runs", Runs(3000), 100, true},
        {"one pixel", Pick(Colours(1, 5), 1, 6), 1, true},
        {"257 colours", Pick(Colours(257, 7), 20000, 8), 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMapped narrow = Map(c.Data, c.Width, false);
        const TMapped wide = Map(c.Data, c.Width, true);
        EXPECT_EQ(narrow.Ok, c.Ok);
        EXPECT_EQ(wide.Ok, c.Ok);
        EXPECT_EQ(wide.Colours, narrow.Colours);
        if (!c.Ok) {
            EXPECT_EQ(narrow.Colours.size(), TColourIndex::kMaxColours);
            continue;
        }
        EXPECT_EQ(wide.Index, narrow.Index);
        // Each pixel's index names its colour; new colours come in order.
        size_t seen = 0;
        for (size_t i = 0; i < narrow.Index.size(); ++i) {
            const uint8_t k = narrow.Index[i];
            ASSERT_LT(k, narrow.Colours.size());
            EXPECT_EQ(narrow.Colours[k], PackColour(&c.Data[3 * i]));
            ASSERT_LE(k, seen);
            if (k == seen) ++seen;
        }
        EXPECT_EQ(seen, narrow.Colours.size());
    }
}

}  // namespace
}  // namespace qv
