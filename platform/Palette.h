// Colour palettes: the object a bitmap's colour table and a GIF colour map
// are handed around as. A palette is immutable once made and is passed by
// pointer; its identity is what callers compare, so it is never copied
// implicitly (Clone makes a new one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Types.h"

namespace qv {

// Entry flags, as the platform defines them.
constexpr uint8_t PC_RESERVED = 0x01;
constexpr uint8_t PC_EXPLICIT = 0x02;
constexpr uint8_t PC_NOCOLLAPSE = 0x04;

constexpr int MaxPaletteEntries = 256;

struct TPaletteEntry {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    uint8_t Flags = 0;
    bool operator==(const TPaletteEntry&) const = default;
};

class TPalette {
public:
    // 1 to 256 entries; anything else raises EInvalidGraphic.
    explicit TPalette(std::vector<TPaletteEntry> entries);
    TPalette(const TPalette&) = delete;
    TPalette& operator=(const TPalette&) = delete;

    int Count() const { return int(FEntries.size()); }
    const std::vector<TPaletteEntry>& Entries() const { return FEntries; }
    // Entry and colour of an index; an index outside 0..Count-1 raises.
    const TPaletteEntry& Entry(int index) const;
    TColor Colors(int index) const;
    // Index of the entry closest to the colour (squared RGB distance), the
    // lowest index among equals; an exact match is always chosen.
    int NearestIndex(TColor color) const;
    // Same colours and flags.
    bool SameEntries(const TPalette& other) const { return FEntries == other.FEntries; }

    std::unique_ptr<TPalette> Clone() const;

private:
    std::vector<TPaletteEntry> FEntries;
};

// A new palette of the given colours, every entry with the given flags. No
// colours give no palette (nullptr); more than 256 raise EInvalidGraphic.
// The caller owns the result.
std::unique_ptr<TPalette> MakePalette(const TColor* colors, size_t count, uint8_t flags = 0);
std::unique_ptr<TPalette> MakePalette(const std::vector<TColor>& colors, uint8_t flags = 0);

// A copy of a palette, or nullptr for none.
std::unique_ptr<TPalette> CopyPalette(const TPalette* palette);

}  // namespace qv
