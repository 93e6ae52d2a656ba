// The colours of one picture in order of first use, up to kMaxColours, for
// a colour-mapped picture: each colour's index in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// A colour of a 24-bit pixel (blue, green, red bytes) as one number.
inline uint32_t PackColour(const uint8_t* bgr) {
    return uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16;
}

// An open-addressed table sixteen times kMaxColours in size, so that few
// colours share a first slot, with the last colour looked up kept aside for
// runs. Rows of known colours are looked up eight at a time where the
// processor has AVX2; the indices are the same either way.
class TColourIndex {
public:
    static constexpr size_t kMaxColours = 256;

    // The colour's index, the next one for a new colour; -1 once a colour
    // past kMaxColours is met.
    int Find(uint32_t colour) {
        if (colour == FLastColour) return FLastIndex;
        const size_t slot = Slot(colour);
        if (FKeys[slot] != colour) return Probe(colour, slot);
        FLastColour = colour;
        FLastIndex = int(FValues[slot]);
        return FLastIndex;
    }

    // The indices of n pixels (3 bytes each) into index; false, with the
    // rest left alone, once a colour past kMaxColours is met.
    bool MapRow(const uint8_t* pixel, uint8_t* index, int32_t n, bool allowWide = true);

    const std::vector<uint32_t>& Colours() const { return FColours; }

private:
    static constexpr int kBits = 12;
    static constexpr size_t kSlots = size_t(1) << kBits;
    static_assert(kSlots >= 16 * kMaxColours);
    static constexpr uint32_t kFree = 0xFFFFFFFFu;  // no 24-bit colour
    static constexpr uint32_t kHash = 0x9E3779B1u;

    static size_t Slot(uint32_t colour) { return (colour * kHash) >> (32 - kBits); }
    // Find past the colour's first slot.
    int Probe(uint32_t colour, size_t slot);
    // The indices of pixels whose colours are all known, eight at a time
    // (AVX2); returns how many were mapped, stopping before eight pixels that
    // hold a colour not known.
    int32_t MapKnown(const uint8_t* pixel, uint8_t* index, int32_t n) const;

    std::vector<uint32_t> FKeys = std::vector<uint32_t>(kSlots, kFree);
    std::vector<uint32_t> FValues = std::vector<uint32_t>(kSlots);
    std::vector<uint32_t> FColours;
    uint32_t FLastColour = kFree;
    int FLastIndex = -1;
};

}  // namespace qv
