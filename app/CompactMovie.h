// Compact movies: each stage picture is written as what changed since the
// picture on screen, placed above it, in one rectangle per cluster of
// changes (see ChangeRegions.h). Pixels of a rectangle that did not change
// are transparent. A rectangle of at most 256 colours (the transparent one
// included) is a colour-mapped picture, alpha in its colour table; a richer
// one is full colour. Identical pictures are defined once and placed again.
// An object whose visible pixels the stage shows as they were before it was
// placed is removed when that leaves fewer pixels to draw than covering it.
// An object whose every pixel is covered by later ones is removed; when
// MaxObjects would be passed, the visible pixels of the objects that show
// fewest are drawn again, so at most MaxObjects objects are on screen after
// any frame. They are drawn again by one shape filled with the bitmaps those
// objects show already, cut to the rectangles still visible, so no pixel is
// encoded twice; only where that shape would cost more (visible pixels in
// many small runs) are they drawn again as a picture. A new object goes one
// depth above the highest one left; when that passes MaxDepth the objects on
// screen are renumbered from 1.
//
// Memory: about 16 bytes per stage pixel (the screen, the pixels under the
// objects, their owners, two masks) whatever the number of frames; pictures
// keep only their compressed payloads.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "platform/Sha256.h"
#include "platform/Types.h"

namespace qv {

class TBitmap;
class TFlashImage;
class TFlashMovie;
class TFlashShape;
class TWorkerPool;

// Pictures recognised when they come again (digest and shape, about 100
// bytes each).
constexpr size_t kRememberedPictures = 4096;

struct TCompactSettings {
    int MaxObjects = 32;
    int MaxDepth = 65535;
};

// A picture's bitmap and the rectangle shape filled with it.
struct TCompactPicture {
    TFlashShape* Shape = nullptr;
    TFlashImage* Image = nullptr;
};

// The pictures defined so far, by content digest: the most recently used
// Capacity of them (a picture not remembered is defined again when it
// comes back). Only digests are kept, never pixels.
class TPictureStore {
public:
    explicit TPictureStore(size_t capacity) : FCapacity(capacity) {}
    // Null when the digest is not remembered.
    const TCompactPicture* Find(const TSha256Digest& digest);
    void Remember(const TSha256Digest& digest, TCompactPicture picture);
    size_t Size() const { return FOrder.size(); }

private:
    using TEntries = std::list<std::pair<TSha256Digest, TCompactPicture>>;
    size_t FCapacity;
    TEntries FOrder;  // most recently used first
    std::map<TSha256Digest, TEntries::iterator> FIndex;
};

class TCompactMovieBuilder {
public:
    // Pictures are compressed on pool's threads when it is given (it must
    // outlive the movie's writing).
    TCompactMovieBuilder(TFlashMovie& movie, int32_t stageWidth, int32_t stageHeight,
                         TCompactSettings settings = {}, TWorkerPool* pool = nullptr);

    // Adds to the movie's current frame what turns the picture on screen into
    // stage (24-bit, stage-sized); nothing when they are equal. The first
    // stage is drawn whole.
    void AddStage(const TBitmap& stage);

    int ObjectsOnScreen() const { return int(FObjects.size()); }
    int PicturesDefined() const { return FPicturesDefined; }

private:
    // A bitmap an object shows: its top left corner on the stage and the
    // stage rectangles (disjoint) where the object shows it.
    struct TPiece {
        TFlashImage* Image = nullptr;
        int32_t Left = 0, Top = 0;
        std::vector<TRect> Rects;
    };
    struct TObject {
        int32_t Depth = 0;
        TFlashShape* Shape = nullptr;
        int32_t Left = 0, Top = 0;
        TRect Bounds;        // on the stage
        int64_t Visible = 0;  // stage pixels it shows
        std::vector<TPiece> Pieces;
    };

    int64_t ShowRemovals(const TBitmap& stage, TRect& box, int64_t changed);
    TCompactPicture PictureShape(const TBitmap& stage, const TRect& r);
    // Draws the visible pixels of the objects ids that do not change now
    // again with the bitmaps they show; false, with nothing done, when a
    // picture of those pixels would cost less.
    bool ReuseBitmaps(const std::vector<uint32_t>& ids);
    std::vector<TRect> VisibleRects(uint32_t id, const TRect& box) const;
    // Places shape at r above everything on screen, showing the pixels of r
    // set in mask.
    void Place(TFlashShape* shape, const TRect& r, std::vector<TPiece> pieces, const uint8_t* mask);

    TFlashMovie& FMovie;
    TWorkerPool* FPool;
    int32_t FWidth;
    int32_t FHeight;
    TCompactSettings FSettings;
    bool FFirst = true;
    // What is on screen, 3 bytes (blue, green, red) per stage pixel.
    std::vector<uint8_t> FShown;
    // Pixels the next picture draws.
    std::vector<uint8_t> FMask;
    // Pixels a shape reusing bitmaps draws; all clear between frames.
    std::vector<uint8_t> FReused;
    // The object that shows each stage pixel (an id of FObjects).
    std::vector<uint32_t> FOwner;
    // What each pixel showed before its object was placed, and the object
    // that showed it (kNoObject: not known).
    std::vector<uint8_t> FUnder;
    std::vector<uint32_t> FUnderOwner;
    std::map<uint32_t, TObject> FObjects;
    uint32_t FNextObject = 0;
    TPictureStore FPictures{kRememberedPictures};
    int FPicturesDefined = 0;
};

}  // namespace qv
