// Image-level optimisation: colour maps ordered by use, frames cropped to
// their visible pixels, pixels that repeat the frame beneath made
// transparent, and blocks without effect removed.
#include <algorithm>
#include <vector>

#include "gif/GIFColorMap.h"
#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"

namespace qv {

namespace {

// Quicksort of the pairs lo..hi by descending count. The exact partitioning
// decides the order of equal counts, so it is kept as it is.
void SortByUsage(TGIFColorMap::TUsageHistogram& H, int Lo, int Hi) {
    while (Lo < Hi) {
        int i = Lo;
        int j = Hi;
        uint32_t pivot = H[size_t((Lo + Hi) / 2)].Count;
        do {
            while (H[size_t(i)].Count > pivot) ++i;
            while (H[size_t(j)].Count < pivot) --j;
            if (i <= j) {
                std::swap(H[size_t(i)], H[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (Lo < j) SortByUsage(H, Lo, j);
        Lo = i;  // the range i..hi next
    }
}

void CountPixels(const TGIFSubImage& Frame, TGIFColorMap::TUsageHistogram& H) {
    const uint8_t* p = Frame.PixelData();
    for (uint32_t k = 0; k < Frame.PixelDataSize(); ++k) ++H[p[k]].Count;
}

// Pixels and transparent index of a frame through the table. An index that
// the table keeps is not set again: the checking setter would replace an
// index beyond the map with 0.
void RemapFrame(TGIFSubImage& Frame, const TGIFColorMap::TIndexTable& NewIndex) {
    uint8_t* p = Frame.PixelData();
    for (uint32_t k = 0; k < Frame.PixelDataSize(); ++k) p[k] = NewIndex[p[k]];
    TGIFGraphicControlExtension* gce = Frame.GraphicControl();
    if (Frame.HasTransparency() && gce) {
        uint8_t t = gce->TransparentColorIndex();
        if (NewIndex[t] != t) gce->SetTransparentColorIndex(NewIndex[t]);
    }
    Frame.FreeBitmap();
}

// The frames that draw with Map.
template <class F>
void ForEachUser(TGIFImage* Image, const TGIFColorMap* Map, F Visit) {
    if (!Image) return;
    TGIFImageList& frames = Image->SubImages();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage* frame = frames.SubImage(i);
        if (&frame->ActiveColorMap() == Map) Visit(*frame);
    }
}

// The triple of an entry, or nullptr for an index beyond the map.
const uint8_t* EntryTriple(const TGIFColorMap& Map, uint8_t Index) {
    return Index < Map.Count() ? Map.Triples() + size_t(Index) * 3 : nullptr;
}

bool UsesIndex(const TGIFSubImage& Frame, uint8_t Index) {
    const uint8_t* p = Frame.PixelData();
    return p && std::find(p, p + Frame.PixelDataSize(), Index) != p + Frame.PixelDataSize();
}

bool UsesOtherThan(const TGIFSubImage& Frame, uint8_t Index) {
    const uint8_t* p = Frame.PixelData();
    return p && std::find_if(p, p + Frame.PixelDataSize(), [&](uint8_t v) { return v != Index; }) !=
                    p + Frame.PixelDataSize();
}

// Whether the frame's rectangle is cleared or put back before the next one.
bool IsDisposed(TGIFDisposalMethod Method) {
    return Method == TGIFDisposalMethod::RestoreBackground || Method == TGIFDisposalMethod::RestorePrevious;
}

}  // namespace

// --- colour maps ---------------------------------------------------------------

bool TGIFColorMap::PackByUsage() {
    if (FCount <= 1) return false;
    FSortFlag = true;

    TUsageHistogram histogram;
    for (uint32_t k = 0; k < uint32_t(MaxColors); ++k) histogram[k] = {0, k};
    CountUsage(histogram);
    SortByUsage(histogram, 0, FCount - 1);

    bool ordered = true;
    for (int32_t k = 0; k < FCount && ordered; ++k) ordered = histogram[size_t(k)].Index == uint32_t(k);
    if (ordered) return true;

    // Indices beyond the map (damaged files) keep their number.
    TIndexTable newIndex;
    for (int k = 0; k < MaxColors; ++k) newIndex[size_t(k)] = uint8_t(k);
    for (int32_t k = 0; k < FCount; ++k) newIndex[histogram[size_t(k)].Index] = uint8_t(k);
    RemapPixels(newIndex);

    std::vector<uint8_t> old(FTriples.begin(), FTriples.begin() + ptrdiff_t(FCount) * 3);
    for (int32_t k = 0; k < FCount; ++k)
        std::copy_n(&old[size_t(k) * 3], 3, &FTriples[size_t(newIndex[size_t(k)]) * 3]);

    int32_t used = FCount;
    for (int32_t k = 0; k < FCount; ++k)
        if (histogram[size_t(k)].Count == 0) {
            used = k;
            break;
        }
    FCount = used;
    MapChanged();
    return true;
}

void TGIFGlobalColorMap::PackMap() {
    TGIFImage* image = FOwner ? FOwner->OwnerImage() : nullptr;
    if (image && image->SubImages().Count() > 0) PackByUsage();
}

void TGIFGlobalColorMap::CountUsage(TUsageHistogram& Histogram) {
    ForEachUser(FOwner ? FOwner->OwnerImage() : nullptr, this,
                [&](TGIFSubImage& frame) { CountPixels(frame, Histogram); });
}

void TGIFGlobalColorMap::RemapPixels(const TIndexTable& NewIndex) {
    ForEachUser(FOwner ? FOwner->OwnerImage() : nullptr, this,
                [&](TGIFSubImage& frame) { RemapFrame(frame, NewIndex); });
}

void TGIFLocalColorMap::CountUsage(TUsageHistogram& Histogram) {
    if (FOwner) CountPixels(*FOwner, Histogram);
}

void TGIFLocalColorMap::RemapPixels(const TIndexTable& NewIndex) {
    if (FOwner) RemapFrame(*FOwner, NewIndex);
}

// --- frames --------------------------------------------------------------------

void TGIFSubImage::CropTransparentBorders() {
    if (IsEmpty() || !FHasTransparency || !FGraphicControl) return;
    const uint8_t t = FGraphicControl->TransparentColorIndex();

    // Bounding box of the pixels other than t.
    int32_t left = FWidth, right = -1, top = FHeight, bottom = -1;
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* row = FPixelData.data() + size_t(y) * FWidth;
        for (int32_t x = 0; x < FWidth; ++x) {
            if (row[x] == t) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) {
        Reset();
        return;
    }
    // Pixels beyond 65535 cannot be placed by a 16-bit position.
    if (int32_t(FLeft) + left > 0xFFFF || int32_t(FTop) + top > 0xFFFF) return;

    const int32_t width = right - left + 1;
    const int32_t height = bottom - top + 1;
    std::vector<uint8_t> cropped(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(FPixelData.data() + size_t(top + y) * FWidth + size_t(left), size_t(width),
                    cropped.data() + size_t(y) * size_t(width));
    FPixelData.swap(cropped);
    FLeft = uint16_t(FLeft + left);
    FTop = uint16_t(FTop + top);
    FWidth = uint16_t(width);
    FHeight = uint16_t(height);
    FreeBitmap();
}

// Pixels of this frame that show the colour already on the screen beneath
// (the opaque pixels of Previous) take the transparent index. A frame
// without transparency needs a free index for it: the transparent index of
// another frame on the global map when this frame never uses that index,
// else a black entry appended to its map. A frame whose map is full, or
// whose pixels already use every candidate, is left unchanged.
void TGIFSubImage::MakeRepeatsTransparent(TGIFSubImage* Previous) {
    if (IsEmpty() || !Previous || Previous->IsEmpty()) return;
    if (IsDisposed(Previous->Disposal())) return;

    TRect r;
    if (!IntersectRect(r, FrameBounds(), Previous->FrameBounds())) return;

    const bool hadTransparency = FHasTransparency && FGraphicControl;
    int32_t target = hadTransparency ? FGraphicControl->TransparentColorIndex() : -1;
    const bool local = FLocalColorMap.Count() > 0;
    TGIFGlobalColorMap* global = FOwnerImage ? &FOwnerImage->GlobalColorMap() : nullptr;
    if (target < 0) {
        bool room = local ? FLocalColorMap.Count() < TGIFColorMap::MaxColors
                          : global && global->Count() > 0 && global->Count() < TGIFColorMap::MaxColors;
        if (!room) return;
    }

    // The free index for a frame without transparency, or -1.
    auto obtainTarget = [&]() -> int32_t {
        TGIFColorMap& map = local ? static_cast<TGIFColorMap&>(FLocalColorMap) : *global;
        if (!local) {
            TGIFImageList& frames = FOwnerImage->SubImages();
            for (int i = 0; i < frames.Count(); ++i) {
                TGIFSubImage* other = frames.SubImage(i);
                if (other == this || !other->HasTransparency() || !other->GraphicControl() ||
                    other->LocalColorMap().Count() > 0)
                    continue;
                uint8_t t = other->GraphicControl()->TransparentColorIndex();
                if (t < map.Count() && !UsesIndex(*this, t)) return t;
                break;  // only the first such frame is asked
            }
        }
        // The entry about to be appended must not be an index this frame
        // already uses beyond the end of its map.
        if (UsesIndex(*this, uint8_t(map.Count()))) return -1;
        return map.AddColor(clBlack);
    };

    const TGIFColorMap& previousMap = Previous->ActiveColorMap();
    const bool previousTransparent = Previous->HasTransparency() && Previous->GraphicControl();
    const uint8_t previousIndex = previousTransparent ? Previous->GraphicControl()->TransparentColorIndex() : 0;

    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        uint8_t* row = FPixelData.data() + size_t(y - FTop) * FWidth;
        const uint8_t* below = Previous->PixelData() + size_t(y - Previous->Top()) * Previous->Width();
        for (int32_t x = r.Left; x < r.Right; ++x) {
            uint8_t& p = row[x - FLeft];
            const uint8_t q = below[x - Previous->Left()];
            if ((target >= 0 && p == target) || (previousTransparent && q == previousIndex)) continue;
            // The colours as they are now (after any entry added above).
            const TGIFColorMap& map = ActiveColorMap();
            bool same = &map == &previousMap && p == q;
            if (!same) {
                const uint8_t* a = EntryTriple(map, p);
                const uint8_t* b = EntryTriple(previousMap, q);
                same = a && b && a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
            }
            if (!same) continue;
            if (target < 0) {
                target = obtainTarget();
                if (target < 0) return;
            }
            p = uint8_t(target);
        }
    }

    if (!hadTransparency && target >= 0) {
        if (!FGraphicControl) FExtensionList.Add(new TGIFGraphicControlExtension(this));
        FGraphicControl->SetTransparentColorFlag(true);
        FGraphicControl->SetTransparentColorIndex(uint8_t(target));
    }
    FreeBitmap();
}

// --- the image -----------------------------------------------------------------

void TGIFImage::Optimize(TOptimizeFlags Flags, uint8_t ReductionMethod, uint8_t, int32_t) {
    if (FSubImages->Count() == 0) return;
    StopPainters();
    std::lock_guard<std::recursive_mutex> lock(FPaintersLock);

    const std::string message = gifmsg::sProgressOptimizing;
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, message);
    TGIFImageList& frames = *FSubImages;
    const int32_t total = 6 * frames.Count();
    int32_t step = 0;
    auto progress = [&]() {
        Progress(this, TProgressStage::psRunning, uint8_t(std::clamp(MulDiv(step, 100, total), 0, 100)),
                 false, TRect{}, message);
    };

    try {
        // Colour maps ordered by use.
        if (Flags & optPackColorMaps) {
            if (GlobalColorMap().Count() > 0) GlobalColorMap().PackMap();
            for (int i = 0; i < frames.Count(); ++i) {
                ++step;
                TGIFSubImage* frame = frames.SubImage(i);
                if (frame->LocalColorMap().Count() > 0) {
                    frame->LocalColorMap().PackMap();
                    progress();
                }
            }
        } else {
            step += frames.Count();
        }

        if (Flags & optDropRedundant) {
            // Transparency that no pixel uses.
            for (int i = 0; i < frames.Count(); ++i) {
                ++step;
                TGIFSubImage* frame = frames.SubImage(i);
                TGIFGraphicControlExtension* gce = frame->GraphicControl();
                if (frame->HasTransparency() && gce && !UsesIndex(*frame, gce->TransparentColorIndex())) {
                    gce->SetTransparentColorFlag(false);
                    progress();
                }
            }
            // A disposal is needless when the next frame paints over the
            // whole of this frame with opaque pixels and does not restore
            // what was beneath itself afterwards (that would bring back the
            // disposed area).
            for (int i = 0; i + 1 < frames.Count(); ++i) {
                ++step;
                TGIFSubImage* frame = frames.SubImage(i);
                TGIFSubImage* next = frames.SubImage(i + 1);
                TGIFGraphicControlExtension* gce = frame->GraphicControl();
                if (!gce || !IsDisposed(gce->Disposal()))
                    continue;
                TRect common;
                if (next->HasTransparency() || next->IsEmpty() ||
                    !IntersectRect(common, frame->FrameBounds(), next->FrameBounds()))
                    continue;
                if (common == frame->FrameBounds() && next->Disposal() != TGIFDisposalMethod::RestorePrevious)
                    gce->SetDisposal(TGIFDisposalMethod::None);
                progress();
            }
        } else {
            step += 2 * frames.Count();
        }

        // Pixels repeating the frame beneath.
        if (Flags & optMergeUnchanged) {
            for (int i = frames.Count() - 1; i >= 1; --i) {
                ++step;
                int j = i - 1;
                while (j > 0 && frames.SubImage(j)->Disposal() == TGIFDisposalMethod::RestorePrevious) --j;
                frames.SubImage(i)->MakeRepeatsTransparent(frames.SubImage(j));
                progress();
            }
        } else {
            step += frames.Count();
        }

        // Transparent borders cropped; frames left without pixels deleted
        // when that changes nothing that is seen.
        if (Flags & optCropTransparent) {
            for (int i = frames.Count() - 1; i >= 0; --i) {
                ++step;
                TGIFSubImage* frame = frames.SubImage(i);
                TGIFGraphicControlExtension* gce = frame->GraphicControl();
                if (frame->IsEmpty() || !frame->HasTransparency() || !gce) continue;
                // Restoring to the background clears the whole rectangle.
                if (gce->Disposal() == TGIFDisposalMethod::RestoreBackground) continue;
                const uint16_t delay = gce->DelayTime();
                TGIFSubImage* before = i > 0 ? frames.SubImage(i - 1) : nullptr;
                TGIFGraphicControlExtension* beforeGce = before ? before->GraphicControl() : nullptr;
                // A frame of transparent pixels only is shown as the screen
                // it leaves; its time can go to the frame before only when
                // that frame has a delay to carry it and is not disposed.
                if (delay > 0 && !UsesOtherThan(*frame, gce->TransparentColorIndex())) {
                    if (!beforeGce || IsDisposed(beforeGce->Disposal())) continue;
                }
                frame->CropTransparentBorders();
                if (frame->IsEmpty()) {
                    if (beforeGce)
                        beforeGce->SetDelayTime(uint16_t(std::min<uint32_t>(0xFFFF, uint32_t(beforeGce->DelayTime()) + delay)));
                    frames.Delete(i);
                }
                progress();
            }
        } else {
            step += frames.Count();
        }

        step += frames.Count();

        if (Flags & optDropRedundant) {
            for (int i = frames.Count() - 1; i >= 0; --i) {
                TGIFSubImage* frame = frames.SubImage(i);
                TGIFExtensionList& extensions = frame->ExtensionList();
                for (int k = extensions.Count() - 1; k >= 0; --k) {
                    TGIFExtension* extension = extensions.Extension(k);
                    bool drop = dynamic_cast<TGIFCommentExtension*>(extension) ||
                                dynamic_cast<TGIFTextExtension*>(extension) ||
                                dynamic_cast<TGIFUnknownAppExtension*>(extension);
                    // A loop count only means something on the first frame
                    // of an animation.
                    if (dynamic_cast<TGIFAppExtNSLoop*>(extension)) drop = i > 0 || frames.Count() == 1;
                    // Only the frame's first graphic control extension is
                    // used; a further one would take its place in the file.
                    if (dynamic_cast<TGIFGraphicControlExtension*>(extension))
                        drop = extension != frame->GraphicControl();
                    if (drop) extensions.Delete(k);
                }
                const bool single = frames.Count() == 1;
                if (TGIFGraphicControlExtension* gce = frame->GraphicControl()) {
                    const TGIFDisposalMethod d = gce->Disposal();
                    if ((gce->DelayTime() == 0 || single) && !gce->TransparentColorFlag() && !gce->UserInputFlag() &&
                        (d == TGIFDisposalMethod::None || d == TGIFDisposalMethod::Keep || single))
                        extensions.Delete(extensions.IndexOf(gce));
                }
                if (frame->IsEmpty() && extensions.Count() == 0) frames.Delete(i);
            }
            progress();
        }

        if (!(Flags & optDropRedundant) && (Flags & optReduceColors) && ReductionMethod == rmRefusedByOptimize)
            GIFError(gifmsg::sInvalidReduction);
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, false, TRect{}, message);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, false, TRect{}, message);
}

}  // namespace qv
