#include "app/CompactMovie.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "media/ImageReader.h"
#include "movie/FlashImage.h"
#include "movie/FlashMovie.h"
#include "movie/FlashPlaceObject.h"
#include "movie/FlashShape.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Sha256.h"

namespace qv {

namespace {

constexpr uint32_t kNoObject = std::numeric_limits<uint32_t>::max();
constexpr size_t kMaxPaletteColours = 256;

// Picture kinds, the first byte of a picture's content key.
constexpr char kIndexedPicture = 'I';
constexpr char kOpaquePicture = 'O';
constexpr char kAlphaPicture = 'A';

uint32_t PackColour(const uint8_t* bgr) { return uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16; }


}  // namespace

TFlashShape* TPictureStore::Find(const TSha256Digest& digest) {
    auto known = FIndex.find(digest);
    if (known == FIndex.end()) return nullptr;
    FOrder.splice(FOrder.begin(), FOrder, known->second);
    return known->second->second;
}

void TPictureStore::Remember(const TSha256Digest& digest, TFlashShape* shape) {
    if (FIndex.count(digest)) return;
    FOrder.emplace_front(digest, shape);
    FIndex.emplace(digest, FOrder.begin());
    if (FOrder.size() > FCapacity) {
        FIndex.erase(FOrder.back().first);
        FOrder.pop_back();
    }
}

TCompactMovieBuilder::TCompactMovieBuilder(TFlashMovie& movie, int32_t stageWidth, int32_t stageHeight,
                                           TCompactSettings settings, TWorkerPool* pool)
    : FMovie(movie), FPool(pool), FWidth(std::max<int32_t>(0, stageWidth)), FHeight(std::max<int32_t>(0, stageHeight)),
      FSettings(settings) {
    if (FSettings.MaxObjects < 1 || FSettings.MaxDepth < FSettings.MaxObjects + 1 || FSettings.MaxDepth > 65535)
        throw EFlashError("compact movie: the object and depth bounds do not fit");
    const size_t pixels = size_t(FWidth) * size_t(FHeight);
    FShown.assign(pixels * 3, 0);
    FMask.assign(pixels, 0);
    FOwner.assign(pixels, kNoObject);
}

void TCompactMovieBuilder::AddStage(const TBitmap& stage) {
    if (stage.Width() != FWidth || stage.Height() != FHeight || stage.PixelFormat() != TPixelFormat::pf24bit)
        throw EFlashError("compact movie: a stage picture of another size or depth");
    TRect box = Rect(FWidth, FHeight, 0, 0);
    auto widen = [&box](int32_t x, int32_t y) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
    };
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* row = stage.ScanLine(y);
        const size_t base = size_t(y) * FWidth;
        const uint8_t* shown = &FShown[base * 3];
        uint8_t* mask = &FMask[base];
        if (!FFirst && std::memcmp(row, shown, size_t(FWidth) * 3) == 0) {
            std::fill_n(mask, FWidth, uint8_t(0));
            continue;
        }
        for (int32_t x = 0; x < FWidth; ++x) {
            mask[x] = FFirst || std::memcmp(row + 3 * x, shown + 3 * x, 3) != 0;
            if (mask[x]) widen(x, y);
        }
    }
    FFirst = false;
    if (box.IsEmpty()) return;

    // Keeping to the bound: the visible pixels of the object showing fewest
    // (the lowest of those) go into this picture, which leaves that object
    // nothing to show.
    if (int(FObjects.size()) >= FSettings.MaxObjects) {
        auto oldest = std::min_element(FObjects.begin(), FObjects.end(), [](const auto& a, const auto& b) {
            return a.second.Visible != b.second.Visible ? a.second.Visible < b.second.Visible
                                                        : a.second.Depth < b.second.Depth;
        });
        const TRect& r = oldest->second.Bounds;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x) {
                const size_t i = size_t(y) * FWidth + x;
                if (FOwner[i] == oldest->first) {
                    FMask[i] = 1;
                    widen(x, y);
                }
            }
    }
    Place(PictureShape(stage, box), box);
    // The screen now shows the stage wherever the picture draws, and did
    // already everywhere else.
    for (int32_t y = box.Top; y < box.Bottom; ++y)
        std::copy_n(stage.ScanLine(y), size_t(FWidth) * 3, &FShown[size_t(y) * FWidth * 3]);
}

// The shape drawing the masked pixels of stage inside r (the others
// transparent): a picture defined before with the same content, or a new one.
TFlashShape* TCompactMovieBuilder::PictureShape(const TBitmap& stage, const TRect& r) {
    const int32_t w = r.Width(), h = r.Height();
    bool transparent = false;
    std::unordered_map<uint32_t, uint32_t> colours;  // colour -> palette index
    std::vector<uint32_t> palette;                   // colours in order of first use
    bool indexed = true;
    for (int32_t y = r.Top; y < r.Bottom && (indexed || !transparent); ++y) {
        const uint8_t* row = stage.ScanLine(y);
        const uint8_t* mask = &FMask[size_t(y) * FWidth];
        for (int32_t x = r.Left; x < r.Right; ++x) {
            if (!mask[x]) {
                transparent = true;
                continue;
            }
            if (!indexed) continue;
            const uint32_t c = PackColour(row + 3 * x);
            if (colours.emplace(c, uint32_t(palette.size())).second) {
                palette.push_back(c);
                if (palette.size() > kMaxPaletteColours) indexed = false;
            }
        }
    }
    if (indexed && transparent && palette.size() + 1 > kMaxPaletteColours) indexed = false;

    // The picture, and its content digest over kind, size, colour table and
    // pixels as the payload carries them.
    TSha256 content;
    const uint8_t kind = indexed ? kIndexedPicture : transparent ? kAlphaPicture : kOpaquePicture;
    content.Update(&kind, 1);
    const uint32_t size[2] = {uint32_t(w), uint32_t(h)};
    content.Update(size, sizeof size);
    const uint32_t first = transparent ? 1 : 0;  // palette index of the first colour
    const size_t pixelBytes = indexed ? 1 : transparent ? 4 : 3;
    auto reader = std::make_unique<TBMPReader>();
    reader->SetSize(w, -h, uint8_t(pixelBytes * 8));
    if (indexed) {
        const uint32_t count = uint32_t(palette.size()) + first;
        content.Update(&count, sizeof count);
        content.Update(palette.data(), palette.size() * sizeof palette[0]);
        TRGBQuad* entries = reader->Palette();
        for (size_t k = 0; k < palette.size(); ++k) {
            const uint32_t c = palette[k];
            entries[k + first] = TRGBQuad{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0xFF};
        }
    }
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const uint8_t* row = stage.ScanLine(y);
        const uint8_t* mask = &FMask[size_t(y) * FWidth];
        uint8_t* const line = reader->DisplayRow(y - r.Top);
        uint8_t* out = line;
        for (int32_t x = r.Left; x < r.Right; ++x, out += pixelBytes) {
            const uint8_t* p = row + 3 * x;
            if (indexed) {
                out[0] = mask[x] ? uint8_t(colours.at(PackColour(p)) + first) : 0;
            } else if (!mask[x]) {
                std::fill_n(out, pixelBytes, uint8_t(0));
            } else {
                std::copy_n(p, 3, out);
                if (transparent) out[3] = 0xFF;
            }
        }
        content.Update(line, size_t(w) * pixelBytes);
    }
    const TSha256Digest digest = content.Finish();
    if (TFlashShape* known = FPictures.Find(digest)) return known;

    TFlashImage* image = FMovie.AddImage(std::move(reader));
    if (indexed && transparent) image->SetAlphaIndex(0, 0);
    if (!indexed && transparent) image->SetAlphaAlwaysUsed(true);
    // The picture is final: its payload is compressed (on the pool when there
    // is one) and its pixels let go.
    image->CompressPayload(FPool);
    TFlashShape* shape = FMovie.AddRectangle(Rect(0, 0, w, h));
    shape->SetImageFill(*image, ikFit, 1.0f, 1.0f);
    ++FPicturesDefined;
    FPictures.Remember(digest, shape);
    return shape;
}

// Places shape at r above everything on screen; objects left with nothing to
// show are removed in the same frame.
void TCompactMovieBuilder::Place(TFlashShape* shape, const TRect& r) {
    const uint32_t id = FNextObject++;
    TObject placed;
    placed.Shape = shape;
    placed.Left = r.Left;
    placed.Top = r.Top;
    placed.Bounds = r;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const size_t base = size_t(y) * FWidth;
        for (int32_t x = r.Left; x < r.Right; ++x) {
            const size_t i = base + x;
            if (!FMask[i]) continue;
            if (FOwner[i] != kNoObject) --FObjects.at(FOwner[i]).Visible;
            FOwner[i] = id;
            ++placed.Visible;
        }
    }
    for (auto it = FObjects.begin(); it != FObjects.end();) {
        if (it->second.Visible > 0) {
            ++it;
            continue;
        }
        FMovie.RemoveObject(it->second.Depth, it->second.Shape);
        it = FObjects.erase(it);
    }
    int32_t depth = 1;
    for (const auto& [key, object] : FObjects) depth = std::max(depth, object.Depth + 1);
    if (depth > FSettings.MaxDepth) {
        std::vector<TObject*> order;
        for (auto& [key, object] : FObjects) order.push_back(&object);
        std::sort(order.begin(), order.end(), [](const TObject* a, const TObject* b) { return a->Depth < b->Depth; });
        depth = 1;
        for (TObject* object : order) {
            if (object->Depth != depth) {
                FMovie.RemoveObject(object->Depth, object->Shape);
                FMovie.PlaceObject(object->Shape, depth)->SetTranslate(object->Left, object->Top);
                object->Depth = depth;
            }
            ++depth;
        }
    }
    placed.Depth = depth;
    FMovie.PlaceObject(shape, depth)->SetTranslate(r.Left, r.Top);
    FObjects.emplace(id, placed);
}

}  // namespace qv
