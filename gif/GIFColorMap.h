// Colour tables of a GIF: the global one of the header and a frame's local one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFModel.h"
#include "platform/Graphics.h"
#include "platform/Palette.h"
#include "platform/Types.h"

namespace qv {

class TGIFHeader;

// Up to 256 entries of 3 bytes in file order (red, green, blue). Colours
// cross the interface as TColor $00BBGGRR.
class TGIFColorMap : public TPersistent {
public:
    static constexpr int32_t MaxColors = 256;

    std::string ClassName() const override { return "TGIFColorMap"; }

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }
    bool SortFlag() const { return FSortFlag; }
    void SetSortFlag(bool Value) { FSortFlag = Value; }
    // The raw triples, Capacity entries of which Count are in use.
    const uint8_t* Triples() const { return FTriples.data(); }

    void Clear();
    void EnsureCapacity(int32_t N);
    // A bad index warns "颜色索引无效" and answers entry 0; an empty map raises
    // "颜色位表是空的".
    TColor Entry(int32_t Index);
    // A bad index raises "颜色索引无效".
    void SetEntry(int32_t Index, TColor Color);
    int32_t FindColor(TColor Color) const;
    int32_t AddColor(TColor Color);
    int32_t AddUniqueColor(TColor Color);
    void DeleteEntry(int32_t Index);
    int32_t IndexBits() const;
    // The 3·N bytes of a colour table as stored in the file.
    void LoadFromStream(TStream& Stream, int32_t N);
    // Count entries, then zero triples up to 2^IndexBits entries.
    void SaveToStream(TStream& Stream) const;
    // Count entries, each flagged PC_NOCOLLAPSE; nil for an empty map.
    std::unique_ptr<TPalette> MakePalette() const;
    void LoadFromPalette(const TPalette* Palette);
    // N entries of 4 bytes: blue, green, red, reserved.
    void LoadFromRGBQuads(const uint8_t* Quads, int32_t N);
    void Assign(const TPersistent* Source) override;

    // Orders the entries by how many pixels use them, most used first,
    // renumbers those pixels and drops the entries no pixel uses; an
    // already ordered map is left alone. False for a map of at most one entry.
    bool PackByUsage();
    // Packs the map when it has pixels to pack for.
    virtual void PackMap() { PackByUsage(); }

    virtual void Warn(TGIFSeverity Severity, const std::string& Message) = 0;
    virtual void MapChanged() = 0;

    // Usage histogram of PackByUsage: pair k starts as (0, k).
    struct TUsagePair {
        uint32_t Count;
        uint32_t Index;
    };
    using TUsageHistogram = std::array<TUsagePair, MaxColors>;
    using TIndexTable = std::array<uint8_t, MaxColors>;

protected:
    // Counts the pixels of the frames that draw with this map.
    virtual void CountUsage(TUsageHistogram& Histogram) = 0;
    // Replaces those pixels and the frames' transparent indices through
    // NewIndex.
    virtual void RemapPixels(const TIndexTable& NewIndex) = 0;

private:
    std::vector<uint8_t> FTriples;
    int32_t FCount = 0;
    int32_t FCapacity = 0;
    bool FSortFlag = false;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* Owner) : FOwner(Owner) {}
    std::string ClassName() const override { return "TGIFGlobalColorMap"; }
    void Warn(TGIFSeverity Severity, const std::string& Message) override;
    // Drops the image's own palette and screen bitmap; frame caches stay.
    void MapChanged() override;
    // Packs only when the image has frames.
    void PackMap() override;

protected:
    void CountUsage(TUsageHistogram& Histogram) override;
    void RemapPixels(const TIndexTable& NewIndex) override;

private:
    TGIFHeader* FOwner;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* Owner) : FOwner(Owner) {}
    std::string ClassName() const override { return "TGIFLocalColorMap"; }
    void Warn(TGIFSeverity Severity, const std::string& Message) override;
    // Drops the frame's palette (and the bitmap built with it).
    void MapChanged() override;

protected:
    void CountUsage(TUsageHistogram& Histogram) override;
    void RemapPixels(const TIndexTable& NewIndex) override;

private:
    TGIFSubImage* FOwner;
};

}  // namespace qv
