/*
 * Implements the palette of 1 to 256 entries and the helpers that build one from TColor values.
 * The constructor rejects any other size, so a palette is never empty and NearestIndex always has
 * a candidate. Entry checks its index and raises EInvalidGraphic when it is out of range; Colors
 * reads through it. MakePalette returns nil for zero colours instead of raising, and CopyPalette
 * maps nil to nil.
 */
#include "platform/Palette.h"

#include <string>

#include "platform/Exceptions.h"

namespace qv {

TPalette::TPalette(std::vector<TPaletteEntry> entries) : FEntries(std::move(entries)) {
    if (FEntries.empty() || FEntries.size() > size_t(MaxPaletteEntries))
        throw EInvalidGraphic("Invalid palette size " + std::to_string(FEntries.size()) +
                              " (1 to 256 entries)");
}

const TPaletteEntry& TPalette::Entry(int index) const {
    if (index < 0 || index >= Count())
        throw EInvalidGraphic("Palette index " + std::to_string(index) + " out of range");
    return FEntries[size_t(index)];
}

TColor TPalette::Colors(int index) const {
    const TPaletteEntry& e = Entry(index);
    return RGBColor(e.Red, e.Green, e.Blue);
}

int TPalette::NearestIndex(TColor color) const {
    // The distance is the unweighted squared distance in RGB, and the first entry with the
    // smallest distance wins. For colour (10,0,0) with entries (0,0,0) and (20,0,0), both
    // distances are 100, so the result is index 0.
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < Count(); ++i) {
        const TPaletteEntry& e = FEntries[size_t(i)];
        const int dr = e.Red - r, dg = e.Green - g, db = e.Blue - b;
        // The distance is at most 3 * 255^2 = 195075, so int cannot overflow.
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            // An exact match cannot be beaten, so the search stops there.
            if (distance == 0) break;
        }
    }
    return best;
}

std::unique_ptr<TPalette> TPalette::Clone() const { return std::make_unique<TPalette>(FEntries); }

std::unique_ptr<TPalette> MakePalette(const TColor* colors, size_t count, uint8_t flags) {
    // Zero colours give nil rather than the constructor's error.
    if (count == 0) return nullptr;
    if (count > size_t(MaxPaletteEntries))
        throw EInvalidGraphic("Invalid palette size " + std::to_string(count) + " (1 to 256 entries)");
    std::vector<TPaletteEntry> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = {GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), flags};
    return std::make_unique<TPalette>(std::move(entries));
}

std::unique_ptr<TPalette> MakePalette(const std::vector<TColor>& colors, uint8_t flags) {
    return MakePalette(colors.data(), colors.size(), flags);
}

std::unique_ptr<TPalette> CopyPalette(const TPalette* palette) {
    return palette ? palette->Clone() : nullptr;
}

}  // namespace qv
