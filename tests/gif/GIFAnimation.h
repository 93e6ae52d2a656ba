// The animation of a GIF as a browser composes it, for comparing an image
// before and after it is rewritten.
//
// The logical screen starts white; before a frame is drawn the previous
// drawn frame's disposal is applied (2: its rectangle becomes white, 3: the
// screen goes back to what it was before that frame); the frame's
// non-transparent pixels are painted through its effective map (local when
// it has entries, else global; indices beyond the map are black). Frames
// without pixels take no part. Each drawn frame shows its picture for its
// delay (0 without a graphic control extension). The timeline is the list
// of (picture, time) with pictures shown for no time left out and equal
// neighbours merged; the picture left at the end is kept as well. The time
// of a still image (one picture only) is not kept.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"

namespace qv::test {

struct TShown {
    uint64_t Picture;  // hash of the screen's pixels
    uint64_t Time;     // hundredths of a second
    bool operator==(const TShown&) const = default;
};

struct TAnimation {
    std::vector<TShown> Timeline;
    uint64_t Final = 0;
    bool operator==(const TAnimation&) const = default;
};

inline uint64_t Hash(const std::vector<TColor>& Pixels) {
    uint64_t h = 1469598103934665603ull;
    for (TColor c : Pixels) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

inline TAnimation Compose(TGIFImage& Image) {
    const int32_t w = Image.GetWidth(), h = Image.GetHeight();
    std::vector<TColor> screen(size_t(w) * size_t(h), clWhite);
    std::vector<TColor> saved;
    TAnimation result;
    TGIFDisposalMethod lastDisposal = TGIFDisposalMethod::None;
    TRect lastRect{};
    TGIFColorMap& global = Image.GlobalColorMap();
    for (int i = 0; i < Image.SubImages().Count(); ++i) {
        TGIFSubImage* f = Image.SubImages().SubImage(i);
        if (f->IsEmpty()) continue;
        if (lastDisposal == TGIFDisposalMethod::RestoreBackground) {
            for (int32_t y = std::max(0, lastRect.Top); y < std::min(h, lastRect.Bottom); ++y)
                for (int32_t x = std::max(0, lastRect.Left); x < std::min(w, lastRect.Right); ++x)
                    screen[size_t(y) * size_t(w) + size_t(x)] = clWhite;
        } else if (lastDisposal == TGIFDisposalMethod::RestorePrevious) {
            screen = saved;
        }
        TGIFGraphicControlExtension* gce = f->GraphicControl();
        lastDisposal = f->Disposal();
        lastRect = f->FrameBounds();
        if (lastDisposal == TGIFDisposalMethod::RestorePrevious) saved = screen;

        const TGIFColorMap& map = f->LocalColorMap().Count() > 0 ? f->LocalColorMap() : global;
        const bool transparent = f->HasTransparency() && gce;
        const uint8_t t = transparent ? gce->TransparentColorIndex() : 0;
        for (int32_t y = 0; y < f->Height(); ++y) {
            int32_t sy = f->Top() + y;
            if (sy >= h) break;
            const uint8_t* row = f->PixelData() + size_t(y) * f->Width();
            for (int32_t x = 0; x < f->Width(); ++x) {
                int32_t sx = f->Left() + x;
                if (sx >= w) break;
                uint8_t v = row[x];
                if (transparent && v == t) continue;
                const uint8_t* c = v < map.Count() ? map.Triples() + size_t(v) * 3 : nullptr;
                screen[size_t(sy) * size_t(w) + size_t(sx)] = c ? RGBColor(c[0], c[1], c[2]) : clBlack;
            }
        }
        uint64_t picture = Hash(screen);
        uint64_t time = gce ? gce->DelayTime() : 0;
        if (time == 0) continue;
        if (!result.Timeline.empty() && result.Timeline.back().Picture == picture)
            result.Timeline.back().Time += time;
        else
            result.Timeline.push_back({picture, time});
    }
    // A single picture is a still image: its time means nothing.
    if (result.Timeline.size() == 1) result.Timeline.clear();
    result.Final = Hash(screen);
    return result;
}

// The pictures an animation painter shows, one per frame played, for the
// frames at Order (indices into SubImages). The screen starts as Behind;
// after a frame of disposal 2 its rectangle is reset from Restored (what
// lay behind, or the background colour everywhere); after disposal 3 the
// screen goes back to what it was before that frame. Pixels of the
// transparent index are left alone when Transparent is set, else painted
// in their map colour.
inline std::vector<std::vector<TColor>> PainterPictures(TGIFImage& Image, const std::vector<int>& Order,
                                                        const std::vector<TColor>& Behind,
                                                        const std::vector<TColor>& Restored,
                                                        bool Transparent) {
    const int32_t w = Image.GetWidth(), h = Image.GetHeight();
    std::vector<TColor> screen = Behind, base = Behind;
    std::vector<std::vector<TColor>> pictures;
    TGIFColorMap& global = Image.GlobalColorMap();
    for (int i : Order) {
        TGIFSubImage* f = Image.SubImages().SubImage(i);
        TGIFGraphicControlExtension* gce = f->GraphicControl();
        const uint8_t disposal = gce ? gce->DisposalMethod() : 0;
        screen = base;
        const TGIFColorMap& map = f->LocalColorMap().Count() > 0 ? f->LocalColorMap() : global;
        const bool skip = Transparent && f->HasTransparency() && gce;
        const uint8_t t = gce ? gce->TransparentColorIndex() : 0;
        for (int32_t y = 0; y < f->Height() && f->Top() + y < h; ++y)
            for (int32_t x = 0; x < f->Width() && f->Left() + x < w; ++x) {
                const uint8_t v = f->PixelData()[size_t(y) * f->Width() + size_t(x)];
                if (skip && v == t) continue;
                const uint8_t* c = v < map.Count() ? map.Triples() + size_t(v) * 3 : nullptr;
                screen[size_t(f->Top() + y) * size_t(w) + size_t(f->Left() + x)] =
                    c ? RGBColor(c[0], c[1], c[2]) : clBlack;
            }
        pictures.push_back(screen);
        if (disposal == 3) continue;  // the base stays as it was
        base = screen;
        if (disposal == 2)
            for (int32_t y = f->Top(); y < std::min<int32_t>(h, f->Top() + f->Height()); ++y)
                for (int32_t x = f->Left(); x < std::min<int32_t>(w, f->Left() + f->Width()); ++x)
                    base[size_t(y) * size_t(w) + size_t(x)] = Restored[size_t(y) * size_t(w) + size_t(x)];
    }
    return pictures;
}

inline std::string Describe(const TAnimation& a) {
    std::string s = std::to_string(a.Timeline.size()) + " pictures:";
    for (const TShown& e : a.Timeline) s += " " + std::to_string(e.Picture % 10000) + "/" + std::to_string(e.Time);
    return s + " final " + std::to_string(a.Final % 10000);
}

inline void PrintTo(const TAnimation& a, std::ostream* os) { *os << Describe(a); }

}  // namespace qv::test
