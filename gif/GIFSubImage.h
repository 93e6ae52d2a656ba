// One frame of a GIF: its extension blocks, image descriptor, local colour
// table and decoded pixels (one colour index per byte, natural row order).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFColorMap.h"
#include "gif/GIFModel.h"
#include "platform/Bitmap.h"
#include "platform/Graphics.h"
#include "platform/Palette.h"
#include "platform/Types.h"

namespace qv {

class TGIFGraphicControlExtension;

class TGIFSubImage : public TGIFItem {
public:
    static constexpr uint8_t ImageSeparator = 0x2C;
    // Bits of the image descriptor's packed byte.
    static constexpr uint8_t idLocalColorTable = 0x80;
    static constexpr uint8_t idInterlaced = 0x40;
    static constexpr uint8_t idSort = 0x20;
    static constexpr uint8_t idColorTableSize = 0x07;

    explicit TGIFSubImage(TGIFImage* Image);
    // Unlinks the frame from its image's frame list.
    ~TGIFSubImage() override;
    std::string ClassName() const override { return "TGIFSubImage"; }

    // Image descriptor.
    uint8_t Separator() const { return FSeparator; }
    uint16_t Left() const { return FLeft; }
    uint16_t Top() const { return FTop; }
    uint16_t Width() const { return FWidth; }
    uint16_t Height() const { return FHeight; }
    void SetLeft(uint16_t Value) { FLeft = Value; }
    void SetTop(uint16_t Value) { FTop = Value; }
    uint8_t DescriptorPacked() const { return FPacked; }
    bool InterlaceFlag() const { return (FPacked & idInterlaced) != 0; }
    void SetInterlaceFlag(bool Value);
    // Width and height of the descriptor together with a zero-filled pixel
    // buffer of that size (the old pixels are dropped).
    void SetSize(uint16_t NewWidth, uint16_t NewHeight);
    // (Left, Top, Left+Width, Top+Height) on the logical screen.
    TRect FrameBounds() const {
        return TRect{FLeft, FTop, int32_t(FLeft) + FWidth, int32_t(FTop) + FHeight};
    }
    // (0, 0, Width, Height).
    TRect SizeRect() const { return TRect{0, 0, FWidth, FHeight}; }

    // Pixels: Width·Height bytes, byte (x, y) at y·Width + x.
    const uint8_t* PixelData() const { return FPixelData.empty() ? nullptr : FPixelData.data(); }
    uint8_t* PixelData() { return FPixelData.empty() ? nullptr : FPixelData.data(); }
    uint32_t PixelDataSize() const { return uint32_t(FPixelData.size()); }
    // Raises "Invalid pixel coordinates" outside the frame.
    uint8_t PixelAt(int32_t X, int32_t Y) const;
    // Allocates a zero-filled buffer when there is none; raises "Invalid pixel
    // coordinates" for a bad row and "图像是空的" for a frame of no pixels.
    uint8_t* RowPointer(int32_t Y);

    TGIFLocalColorMap& LocalColorMap() { return FLocalColorMap; }
    const TGIFLocalColorMap& LocalColorMap() const { return FLocalColorMap; }
    // The local map when it has entries, else the global one when it has
    // entries, else the (empty) local map.
    TGIFColorMap& ActiveColorMap();
    TGIFExtensionList& ExtensionList() { return FExtensionList; }
    const TGIFExtensionList& ExtensionList() const { return FExtensionList; }

    bool HasTransparency() const { return FHasTransparency; }
    void SetHasTransparency(bool Value) { FHasTransparency = Value; }
    TGIFGraphicControlExtension* GraphicControl() const { return FGraphicControl; }
    void SetGraphicControl(TGIFGraphicControlExtension* Value) { FGraphicControl = Value; }
    // The graphic control extension's disposal method; None without one.
    TGIFDisposalMethod Disposal() const;
    // Whether the file gave this frame a graphic control extension. Set only
    // by LoadFromStream; Reset and later editing leave it alone.
    bool HadGraphicControl() const { return FHadGraphicControl; }
    // Whether the file's image descriptor gave this frame a width or height
    // of 0 (it was then widened to the logical screen). Set only by
    // LoadFromStream, like HadGraphicControl.
    bool DeclaredWithoutArea() const { return FDeclaredWithoutArea; }

    bool IsEmpty() const;
    int RequiredVersion() const override;
    int32_t IndexBits() const { return FLocalColorMap.IndexBits(); }
    int32_t ColorResolution() const { return IndexBits() - 1; }

    // Empties extensions, local map and pixels; size 0; no transparency.
    void Reset();

    // Copies another frame: descriptor, transparency, pixels, local map,
    // extensions (through their stream form) and a built frame bitmap. An
    // empty source copies nothing.
    void Assign(const TPersistent* Source) override;
    // Shrinks a frame with transparency to the smallest rectangle holding
    // its other pixels; a frame of transparent pixels only is emptied.
    void CropTransparentBorders();
    // Makes transparent the pixels that show the same colour as the opaque
    // pixels of Previous, the frame visible beneath this one.
    void MakeRepeatsTransparent(TGIFSubImage* Previous);

    // Frame bitmap caches, built by the bitmap code; freed here whenever the
    // pixels or the palette they were built from change.
    TBitmap* FrameBitmapCache() const { return FFrameBitmap.get(); }
    TBitmap* TransparencyMaskCache() const { return FTransparencyMask.get(); }
    bool MaskPending() const { return FMaskPending; }
    TPalette* FramePaletteCache() const { return FFramePalette.get(); }
    virtual void FreeBitmap();
    // A palette other than the cached one replaces it and frees the bitmap.
    void SetFramePalette(std::unique_ptr<TPalette> Value);

    // The frame alone as an 8-bit bitmap: its indices over a 256-entry
    // colour table made from FramePalette (black beyond its entries), or
    // dithered to the 216-colour palette when the image asks for that. Built
    // on first use with the transparency mask and cached; nil for an empty
    // frame or when the build was aborted.
    TBitmap* FrameBitmap();
    // 1 bit per pixel, 1 where the pixel is the transparent index; made with
    // the bitmap only when at least one pixel is transparent.
    TBitmap* TransparencyMask() const { return FTransparencyMask.get(); }
    // Rebuilds the bitmap when its mask is still due; whether a mask exists.
    bool MaskAvailable();
    // The palette the bitmap is built with: the bitmap's own, the cached
    // one, the 216-colour palette when dithering, the image's palette for a
    // frame without local colours, else one made from the local map.
    const TPalette* FramePalette();
    // Stores the position and size; a new size drops the pixels (the new
    // ones are 0) and the bitmaps. The logical screen grows to hold the frame.
    void ChangeBounds(uint16_t NewLeft, uint16_t NewTop, uint16_t NewWidth, uint16_t NewHeight);

    // Draws the frame where it lies in the image shown over Rect: scaled
    // into MapBounds(Rect), or with Tile repeated in image-sized cells.
    // Transparent draws through the mask.
    void Draw(TCanvas& Canvas, const TRect& Rect, bool Transparent, bool Tile);
    // FrameBounds scaled from the logical screen into Rect; an empty rectangle
    // at Rect's corner for a screen of width or height 0.
    TRect MapBounds(const TRect& Rect) const;
    void DrawStretched(TCanvas& Canvas, const TRect& Rect, bool Transparent, bool Tile);

    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    // Decodes the table-based image data at the stream's position into the
    // pixel buffer.
    void DecodePixels(TStream& Stream);

protected:
    std::unique_ptr<TBitmap> FFrameBitmap;
    std::unique_ptr<TBitmap> FTransparencyMask;
    bool FMaskPending = true;
    std::unique_ptr<TPalette> FFramePalette;

private:
    void AllocatePixels(uint8_t Fill);
    std::unique_ptr<TBitmap> BuildBitmap(bool Dithered);

    std::vector<uint8_t> FPixelData;
    TGIFLocalColorMap FLocalColorMap;
    uint8_t FSeparator = ImageSeparator;
    uint16_t FLeft = 0;
    uint16_t FTop = 0;
    uint16_t FWidth = 0;
    uint16_t FHeight = 0;
    uint8_t FPacked = 0;
    TGIFExtensionList FExtensionList;
    bool FHasTransparency = false;
    TGIFGraphicControlExtension* FGraphicControl = nullptr;
    bool FHadGraphicControl = false;
    bool FDeclaredWithoutArea = false;
};

}  // namespace qv
