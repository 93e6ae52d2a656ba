// The header block (signature, logical screen descriptor, global colour
// table) and the trailer.
#pragma once

#include <cstdint>

#include "gif/GIFColorMap.h"
#include "gif/GIFModel.h"

namespace qv {

// Largest logical screen or frame, in pixels, that is accepted.
inline constexpr int64_t GIFMaxPixels = int64_t(1) << 28;
// Default for the pixels of all frames of one file together: four frames
// of the largest size.
inline constexpr int64_t GIFDefaultMaxTotalPixels = 4 * GIFMaxPixels;

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* Image);
    std::string ClassName() const override { return "TGIFHeader"; }

    // The logical screen descriptor, as the standard's 7-byte block.
    uint16_t LogicalScreenWidth = 0;
    uint16_t LogicalScreenHeight = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundColorIndex = 0;
    uint8_t PixelAspectRatio = 0;

    TGIFGlobalColorMap& GlobalColorMap() { return FGlobalColorMap; }
    const TGIFGlobalColorMap& GlobalColorMap() const { return FGlobalColorMap; }

    int RequiredVersion() const override;
    TColor BackgroundColorValue();
    void Clear();
    // From another header (map and descriptor) or from a colour map.
    void Assign(const TPersistent* Source) override;
    // Recomputes the packed byte from the global map and the frames.
    void Prepare();

    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;

private:
    TGIFGlobalColorMap FGlobalColorMap;
};

// The 0x3B block that ends a file.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    std::string ClassName() const override { return "TGIFTrailer"; }
    void SaveToStream(TStream& Stream) override;
    void LoadFromStream(TStream& Stream) override;
};

}  // namespace qv
