/*
 * Keeps a colour table of up to 256 red, green, blue triples in one flat byte buffer, with FCount
 * entries in use and FCapacity allocated. Loading from a stream, a palette, RGB quads or another
 * map replaces the contents; AddColor, SetEntry and DeleteEntry edit them in place. Every load and
 * edit except the stream load calls the subclass's MapChanged, so the palette and bitmap built
 * from the map are dropped. FSortFlag is cleared by adds and deletes and sets FindColor's search
 * direction.
 */
#include "gif/GIFColorMap.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"

namespace qv {

void TGIFColorMap::Clear() {
    FTriples.clear();
    // Frees the buffer and resets Capacity to 0, so the next growth starts again at 16 entries.
    FTriples.shrink_to_fit();
    FCount = 0;
    FCapacity = 0;
    FSortFlag = false;
}

// Grows to 16 entries, then in steps of 32, never beyond 256.
void TGIFColorMap::EnsureCapacity(int32_t N) {
    if (N < FCapacity) return;
    // Example: N=17 gives 32, N=200 gives 224, N=250 gives 256 after the cap; resize keeps the
    // existing triples and zero-fills new ones.
    int32_t capacity = N <= 16 ? 16 : ((N + 31) / 32) * 32;
    if (capacity > MaxColors) capacity = MaxColors;
    FCapacity = capacity;
    FTriples.resize(size_t(capacity) * 3, 0);
}

TColor TGIFColorMap::Entry(int32_t Index) {
    if (Index < 0 || Index >= FCount) {
        Warn(1, gifmsg::sInvalidColor);
        // GIFError throws, so an empty map never reaches the read of entry 0.
        if (FCount == 0) GIFError(gifmsg::sEmptyColorMap);
        Index = 0;
    }
    const uint8_t* t = &FTriples[size_t(Index) * 3];
    return RGBColor(t[0], t[1], t[2]);
}

void TGIFColorMap::SetEntry(int32_t Index, TColor Color) {
    if (Index < 0 || Index >= FCount) GIFError(gifmsg::sInvalidColor);
    uint8_t* t = &FTriples[size_t(Index) * 3];
    t[0] = GetRValue(Color);
    t[1] = GetGValue(Color);
    t[2] = GetBValue(Color);
    MapChanged();
}

// First match when sorted (most important first), otherwise the last one.
int32_t TGIFColorMap::FindColor(TColor Color) const {
    auto same = [&](int32_t i) {
        const uint8_t* t = &FTriples[size_t(i) * 3];
        return t[0] == GetRValue(Color) && t[1] == GetGValue(Color) && t[2] == GetBValue(Color);
    };
    if (FSortFlag) {
        for (int32_t i = 0; i < FCount; ++i)
            if (same(i)) return i;
    } else {
        for (int32_t i = FCount - 1; i >= 0; --i)
            if (same(i)) return i;
    }
    return -1;
}

int32_t TGIFColorMap::AddColor(TColor Color) {
    // After the 256-entry check, the buffer grows only when the count has reached the capacity.
    if (FCount >= MaxColors) GIFError(gifmsg::sTooManyColors);
    if (FCount >= FCapacity) EnsureCapacity(FCount + 1);
    uint8_t* t = &FTriples[size_t(FCount) * 3];
    t[0] = GetRValue(Color);
    t[1] = GetGValue(Color);
    t[2] = GetBValue(Color);
    ++FCount;
    // A new entry at the end may break the usage order, so the map stops counting as sorted.
    FSortFlag = false;
    MapChanged();
    return FCount - 1;
}

int32_t TGIFColorMap::AddUniqueColor(TColor Color) {
    int32_t index = FindColor(Color);
    return index >= 0 ? index : AddColor(Color);
}

void TGIFColorMap::DeleteEntry(int32_t Index) {
    if (Index < 0 || Index >= FCount) GIFError(gifmsg::sInvalidColor);
    // Shifts the later triples down by one; the capacity stays and the freed last triple keeps its
    // old bytes.
    std::memmove(&FTriples[size_t(Index) * 3], &FTriples[size_t(Index + 1) * 3],
                 size_t(FCount - Index - 1) * 3);
    --FCount;
    FSortFlag = false;
    MapChanged();
}

int32_t TGIFColorMap::IndexBits() const {
    if (FCount == 0) return 0;
    int32_t bits = 1;
    while ((int32_t(1) << bits) < FCount) ++bits;
    return bits;
}

// A colour table: N triples of red, green, blue.
void TGIFColorMap::LoadFromStream(TStream& Stream, int32_t N) {
    if (N < 0 || N > MaxColors) GIFError(gifmsg::sInvalidData);
    Clear();
    EnsureCapacity(N);
    // For N=0 nothing is read and the map is empty with capacity 16; FCount is set only after the
    // read returns.
    GIFReadExact(Stream, FTriples.data(), size_t(N) * 3);
    FCount = N;
}

void TGIFColorMap::SaveToStream(TStream& Stream) const {
    if (FCount == 0) return;
    Stream.WriteBuffer(FTriples.data(), int64_t(FCount) * 3);
    // Example: 5 entries give 2^3 - 5 = 3 zero triples; 256 entries give none.
    int32_t padding = (int32_t(1) << IndexBits()) - FCount;
    static const uint8_t zeros[3 * MaxColors] = {};
    if (padding > 0) Stream.WriteBuffer(zeros, int64_t(padding) * 3);
}

std::unique_ptr<TPalette> TGIFColorMap::MakePalette() const {
    if (FCount == 0) return nullptr;
    std::vector<TColor> colors;
    colors.reserve(size_t(FCount));
    for (int32_t i = 0; i < FCount; ++i) {
        const uint8_t* t = &FTriples[size_t(i) * 3];
        colors.push_back(RGBColor(t[0], t[1], t[2]));
    }
    return qv::MakePalette(colors, PC_NOCOLLAPSE);
}

void TGIFColorMap::LoadFromPalette(const TPalette* Palette) {
    Clear();
    // A null palette gives an empty map; larger palettes are cut to 256 entries.
    int32_t n = Palette ? std::min<int32_t>(Palette->Count(), MaxColors) : 0;
    EnsureCapacity(n);
    for (int32_t i = 0; i < n; ++i) {
        TColor c = Palette->Colors(i);
        uint8_t* t = &FTriples[size_t(i) * 3];
        t[0] = GetRValue(c);
        t[1] = GetGValue(c);
        t[2] = GetBValue(c);
    }
    FCount = n;
    MapChanged();
}

void TGIFColorMap::LoadFromRGBQuads(const uint8_t* Quads, int32_t N) {
    if (N < 0 || N > MaxColors) GIFError(gifmsg::sInvalidData);
    Clear();
    EnsureCapacity(N);
    for (int32_t i = 0; i < N; ++i) {
        uint8_t* t = &FTriples[size_t(i) * 3];
        // The quad's blue, green, red order is reversed into the triple, and the reserved byte is
        // dropped.
        t[0] = Quads[i * 4 + 2];
        t[1] = Quads[i * 4 + 1];
        t[2] = Quads[i * 4 + 0];
    }
    FCount = N;
    MapChanged();
}

void TGIFColorMap::Assign(const TPersistent* Source) {
    if (auto* map = dynamic_cast<const TGIFColorMap*>(Source)) {
        // Copies the whole buffer, unused capacity included, so Capacity and the raw Triples match
        // the source; other source types go to the base class.
        FTriples = map->FTriples;
        FCount = map->FCount;
        FCapacity = map->FCapacity;
        FSortFlag = map->FSortFlag;
        MapChanged();
        return;
    }
    TPersistent::Assign(Source);
}

void TGIFGlobalColorMap::Warn(TGIFSeverity Severity, const std::string& Message) {
    // A map with no owning header or image drops the warning.
    if (FOwner && FOwner->OwnerImage()) FOwner->OwnerImage()->Warn(this, Severity, Message);
}

void TGIFGlobalColorMap::MapChanged() {
    if (FOwner && FOwner->OwnerImage()) FOwner->OwnerImage()->SetPalette(nullptr);
}

void TGIFLocalColorMap::Warn(TGIFSeverity Severity, const std::string& Message) {
    if (FOwner && FOwner->OwnerImage()) FOwner->OwnerImage()->Warn(this, Severity, Message);
}

void TGIFLocalColorMap::MapChanged() {
    // A local map reaches its frame directly, without going through the image.
    if (FOwner) FOwner->SetFramePalette(nullptr);
}

}  // namespace qv
