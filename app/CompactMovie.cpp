#include "app/CompactMovie.h"

#include "app/ChangeRegions.h"
#include "app/ColourIndex.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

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
constexpr size_t kMaxPaletteColours = TColourIndex::kMaxColours;
// Clusters of a change drawn as pictures of their own, at most.
constexpr size_t kMaxRegions = 24;
// Objects whose visible pixels are drawn again together when the bound is
// reached.
constexpr size_t kRedrawnAtOnce = 16;
// A shape drawing them again with their own bitmaps: at most this many
// bitmaps, and the bytes of each rectangle and bitmap fill it has.
constexpr size_t kMaxReusedBitmaps = 256;
constexpr double kReusedRectBytes = 20;
constexpr double kReusedBitmapBytes = 24;

// Picture kinds, the first byte of a picture's content key.
constexpr char kIndexedPicture = 'I';
constexpr char kOpaquePicture = 'O';
constexpr char kAlphaPicture = 'A';

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Sets mask[x] where the pixels (3 bytes each) of a and b differ; returns
// how many do. Four pixels are compared as three 32-bit words.
int32_t MarkChanges(const uint8_t* a, const uint8_t* b, uint8_t* mask, int32_t width) {
    int32_t count = 0, x = 0;
    for (; x + 4 <= width; x += 4) {
        const uint8_t* p = a + 3 * size_t(x);
        const uint8_t* q = b + 3 * size_t(x);
        const uint32_t d0 = Load32(p) ^ Load32(q), d1 = Load32(p + 4) ^ Load32(q + 4),
                       d2 = Load32(p + 8) ^ Load32(q + 8);
        const uint8_t m0 = (d0 & 0xFFFFFF) != 0;
        const uint8_t m1 = ((d0 >> 24) | (d1 << 8 & 0xFFFF00)) != 0;
        const uint8_t m2 = ((d1 >> 16) | (d2 << 16 & 0xFF0000)) != 0;
        const uint8_t m3 = (d2 >> 8) != 0;
        mask[x] = m0, mask[x + 1] = m1, mask[x + 2] = m2, mask[x + 3] = m3;
        count += m0 + m1 + m2 + m3;
    }
    for (; x < width; ++x) {
        const int d = (a[3 * x] ^ b[3 * x]) | (a[3 * x + 1] ^ b[3 * x + 1]) | (a[3 * x + 2] ^ b[3 * x + 2]);
        mask[x] = uint8_t(d != 0);
        count += d != 0;
    }
    return count;
}

// Whether the n owners from owner on are all id.
bool AllOwnedBy(const uint32_t* owner, size_t n, uint32_t id) {
    uint32_t differs = 0;
    for (size_t k = 0; k < n; ++k) differs |= owner[k] ^ id;
    return differs == 0;
}

// The set bytes of a mask of n bytes (each 0 or 1).
int64_t CountMarked(const uint8_t* mask, size_t n) {
    uint32_t count = 0;
    for (size_t k = 0; k < n; ++k) count += mask[k];
    return count;
}

// The next run of set bytes of mask at or after x, before end: its first
// byte and one past its last; {end, end} when there is none.
std::pair<int32_t, int32_t> NextRun(const uint8_t* mask, int32_t x, int32_t end) {
    const auto* from = static_cast<const uint8_t*>(std::memchr(mask + x, 1, size_t(end - x)));
    if (!from) return {end, end};
    x = int32_t(from - mask);
    const auto* to = static_cast<const uint8_t*>(std::memchr(mask + x, 0, size_t(end - x)));
    return {x, to ? int32_t(to - mask) : end};
}

// The first set byte of mask and one past the last (mask holds one).
std::pair<int32_t, int32_t> MarkedSpan(const uint8_t* mask, int32_t width) {
    int32_t first = 0, last = width;
    while (!mask[first]) ++first;
    while (!mask[last - 1]) --last;
    return {first, last};
}

}  // namespace

const TCompactPicture* TPictureStore::Find(const TSha256Digest& digest) {
    auto known = FIndex.find(digest);
    if (known == FIndex.end()) return nullptr;
    FOrder.splice(FOrder.begin(), FOrder, known->second);
    return &known->second->second;
}

void TPictureStore::Remember(const TSha256Digest& digest, TCompactPicture picture) {
    if (FIndex.count(digest)) return;
    FOrder.emplace_front(digest, picture);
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
    FReused.assign(pixels, 0);
    FOwner.assign(pixels, kNoObject);
    FUnder.assign(pixels * 3, 0);
    FUnderOwner.assign(pixels, kNoObject);
}

void TCompactMovieBuilder::AddStage(const TBitmap& stage) {
    if (stage.Width() != FWidth || stage.Height() != FHeight || stage.PixelFormat() != TPixelFormat::pf24bit)
        throw EFlashError("compact movie: a stage picture of another size or depth");
    TRect box = Rect(FWidth, FHeight, 0, 0);
    int64_t changed = 0;
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* row = stage.ScanLine(y);
        const size_t base = size_t(y) * FWidth;
        const uint8_t* shown = &FShown[base * 3];
        uint8_t* mask = &FMask[base];
        int32_t count = FWidth;
        if (FFirst) {
            std::fill_n(mask, FWidth, uint8_t(1));
        } else if (std::memcmp(row, shown, size_t(FWidth) * 3) == 0) {
            std::fill_n(mask, FWidth, uint8_t(0));
            continue;
        } else {
            count = MarkChanges(row, shown, mask, FWidth);
        }
        if (count == 0) continue;
        changed += count;
        const auto [first, last] = MarkedSpan(mask, FWidth);
        box = Rect(std::min(box.Left, first), std::min(box.Top, y), std::max(box.Right, last), y + 1);
    }
    FFirst = false;
    if (changed == 0) return;
    changed = ShowRemovals(stage, box, changed);
    if (changed == 0) return;

    // Pixels each object has left to show once the change is drawn.
    std::map<uint32_t, int64_t> left;
    for (const auto& [id, object] : FObjects) left[id] = object.Visible;
    // Counted by rows of one owner, else by runs of one owner.
    uint32_t runOwner = kNoObject;
    int64_t run = 0;
    for (int32_t y = box.Top; y < box.Bottom; ++y) {
        const size_t base = size_t(y) * FWidth;
        const uint32_t rowOwner = FOwner[base + box.Left];
        if (AllOwnedBy(&FOwner[base + box.Left], size_t(box.Width()), rowOwner)) {
            if (rowOwner != kNoObject) left[rowOwner] -= CountMarked(&FMask[base + box.Left], size_t(box.Width()));
            continue;
        }
        for (int32_t x = box.Left; x < box.Right; ++x) {
            if (!FMask[base + x]) continue;
            const uint32_t owner = FOwner[base + x];
            if (owner != runOwner) {
                if (runOwner != kNoObject) left[runOwner] -= run;
                runOwner = owner;
                run = 0;
            }
            ++run;
        }
    }
    if (runOwner != kNoObject) left[runOwner] -= run;
    std::vector<std::pair<int64_t, uint32_t>> staying;  // pixels left, object
    for (const auto& [id, pixels] : left)
        if (pixels > 0) staying.emplace_back(pixels, id);

    std::vector<TRegion> regions = FindRegions(FMask.data(), FWidth, box, kMaxRegions);
    size_t reusing = 0;  // objects placed by ReuseBitmaps
    // Keeping to the bound: the visible pixels of the objects showing fewest
    // are drawn again, as a picture of their own unless joining it to the
    // change is cheaper, which leaves those objects nothing to show. Several
    // go at once, so that a pixel drawn again is not soon drawn again.
    if (staying.size() >= size_t(FSettings.MaxObjects)) {
        std::sort(staying.begin(), staying.end(), [this](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : FObjects.at(a.second).Depth < FObjects.at(b.second).Depth;
        });
        const size_t redrawn = std::min(staying.size(), std::max<size_t>(kRedrawnAtOnce, staying.size() + 1 - FSettings.MaxObjects));
        std::vector<uint32_t> chosen;
        for (size_t k = 0; k < redrawn; ++k) chosen.push_back(staying[k].second);
        staying.erase(staying.begin(), staying.begin() + std::ptrdiff_t(redrawn));
        // The shape reusing bitmaps is one more object besides the change.
        if (staying.size() + 2 <= size_t(FSettings.MaxObjects) && ReuseBitmaps(chosen)) {
            reusing = 1;
        } else {
            TRegion again{Rect(FWidth, FHeight, 0, 0), 0};
            for (const uint32_t id : chosen) {
                const TRect& r = FObjects.at(id).Bounds;
                for (int32_t y = r.Top; y < r.Bottom; ++y)
                    for (int32_t x = r.Left; x < r.Right; ++x) {
                        const size_t i = size_t(y) * FWidth + x;
                        if (FOwner[i] != id || FMask[i]) continue;
                        FMask[i] = 1;
                        ++again.Drawn;
                        again.Box = Rect(std::min(again.Box.Left, x), std::min(again.Box.Top, y),
                                         std::max(again.Box.Right, x + 1), std::max(again.Box.Bottom, y + 1));
                    }
            }
            if (again.Drawn > 0) regions.push_back(again);
        }
    }
    MergeRegions(regions, size_t(FSettings.MaxObjects) - staying.size() - reusing);

    TRect all = regions.front().Box;
    for (const TRegion& region : regions) {
        const TCompactPicture picture = PictureShape(stage, region.Box);
        Place(picture.Shape, region.Box, {TPiece{picture.Image, region.Box.Left, region.Box.Top, {region.Box}}},
              FMask.data());
        all.Top = std::min(all.Top, region.Box.Top);
        all.Bottom = std::max(all.Bottom, region.Box.Bottom);
    }
    // The screen now shows the stage wherever the pictures draw, and did
    // already everywhere else.
    for (int32_t y = all.Top; y < all.Bottom; ++y)
        std::copy_n(stage.ScanLine(y), size_t(FWidth) * 3, &FShown[size_t(y) * FWidth * 3]);
}

// An object whose visible pixels the stage shows as they were before it was
// placed (a frame disposed of) is removed when fewer of them differ from the
// stage then than now. Objects meeting box (which holds the changed pixels)
// are tried; a removed one's pixels show again what they showed under it,
// their mask bits are set anew and box grows to hold them. Returns the count
// of changed pixels.
int64_t TCompactMovieBuilder::ShowRemovals(const TBitmap& stage, TRect& box, int64_t changed) {
    std::vector<uint32_t> tried;
    const TRect changes = box;
    for (const auto& [id, object] : FObjects) {
        const TRect& r = object.Bounds;
        if (r.Left < changes.Right && changes.Left < r.Right && r.Top < changes.Bottom && changes.Top < r.Bottom)
            tried.push_back(id);
    }
    for (const uint32_t id : tried) {
        const TObject& object = FObjects.at(id);
        const TRect& r = object.Bounds;
        int64_t keep = 0, remove = 0;
        uint32_t lastUnder = kNoObject;
        bool possible = true;
        for (int32_t y = r.Top; y < r.Bottom && possible; ++y) {
            const uint8_t* row = stage.ScanLine(y);
            for (int32_t x = r.Left; x < r.Right; ++x) {
                const size_t i = size_t(y) * FWidth + x;
                if (FOwner[i] != id) continue;
                const uint32_t under = FUnderOwner[i];
                if (under == kNoObject || (under != lastUnder && !FObjects.count(under))) {
                    possible = false;
                    break;
                }
                lastUnder = under;
                keep += FMask[i];
                remove += std::memcmp(row + 3 * x, &FUnder[3 * i], 3) != 0;
                if (remove > changed) {
                    possible = false;
                    break;
                }
            }
        }
        if (!possible || remove > keep) continue;
        for (int32_t y = r.Top; y < r.Bottom; ++y) {
            const uint8_t* row = stage.ScanLine(y);
            for (int32_t x = r.Left; x < r.Right; ++x) {
                const size_t i = size_t(y) * FWidth + x;
                if (FOwner[i] != id) continue;
                FOwner[i] = FUnderOwner[i];
                ++FObjects.at(FOwner[i]).Visible;
                // What lies under the object shown again is not known here.
                FUnderOwner[i] = kNoObject;
                std::copy_n(&FUnder[3 * i], 3, &FShown[3 * i]);
                FMask[i] = std::memcmp(row + 3 * x, &FShown[3 * i], 3) != 0;
            }
        }
        changed += remove - keep;
        box = Rect(std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                   std::max(box.Bottom, r.Bottom));
        FMovie.RemoveObject(object.Depth, object.Shape);
        FObjects.erase(id);
    }
    return changed;
}

// The shape drawing the masked pixels of stage inside r (the others
// transparent): a picture defined before with the same content, or a new one.
TCompactPicture TCompactMovieBuilder::PictureShape(const TBitmap& stage, const TRect& r) {
    const int32_t w = r.Width(), h = r.Height();
    bool transparent = false;
    TColourIndex colours;
    // Palette index of every changed pixel, while the picture can have one.
    std::vector<uint8_t> indices(size_t(w) * size_t(h));
    bool indexed = true;
    for (int32_t y = r.Top; y < r.Bottom && (indexed || !transparent); ++y) {
        const uint8_t* pixel = stage.ScanLine(y) + 3 * size_t(r.Left);
        const uint8_t* mask = &FMask[size_t(y) * FWidth + r.Left];
        if (!transparent && std::memchr(mask, 0, size_t(w))) transparent = true;
        if (!indexed) continue;
        uint8_t* index = &indices[size_t(y - r.Top) * size_t(w)];
        // Each run of changed pixels at once.
        for (auto [from, to] = NextRun(mask, 0, w); from < w && indexed; std::tie(from, to) = NextRun(mask, to, w))
            indexed = colours.MapRow(pixel + 3 * size_t(from), index + from, to - from);
    }
    const std::vector<uint32_t>& palette = colours.Colours();
    if (indexed && transparent && palette.size() + 1 > kMaxPaletteColours) indexed = false;

    // The picture (top-down rows), and its content digest over kind, size,
    // colour table and rows.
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
        const uint8_t* pixel = stage.ScanLine(y) + 3 * size_t(r.Left);
        const uint8_t* mask = &FMask[size_t(y) * FWidth + r.Left];
        uint8_t* const line = reader->DisplayRow(y - r.Top);
        if (indexed) {
            const uint8_t* index = &indices[size_t(y - r.Top) * size_t(w)];
            for (int32_t x = 0; x < w; ++x) line[x] = mask[x] ? uint8_t(index[x] + first) : 0;
        } else if (!transparent) {
            std::memcpy(line, pixel, size_t(w) * 3);  // every pixel drawn
        } else {
            for (int32_t x = 0; x < w; ++x, pixel += 3) {
                uint8_t* out = line + 4 * size_t(x);
                if (mask[x]) {
                    std::memcpy(out, pixel, 3);
                    out[3] = 0xFF;
                } else {
                    std::memset(out, 0, 4);
                }
            }
        }
    }
    // Rows as laid out, padding (always zero) included: one long update.
    content.Update(reader->Bits(), size_t(reader->RowBytes()) * size_t(h));
    const TSha256Digest digest = content.Finish();
    if (const TCompactPicture* known = FPictures.Find(digest)) return *known;

    TFlashImage* image = FMovie.AddImage(std::move(reader));
    if (indexed && transparent) image->SetAlphaIndex(0, 0);
    if (!indexed && transparent) image->SetAlphaAlwaysUsed(true);
    // The picture is final: its payload is compressed (on the pool when there
    // is one) and its pixels let go.
    image->CompressPayload(FPool);
    TFlashShape* shape = FMovie.AddRectangle(Rect(0, 0, w, h));
    shape->SetImageFill(*image, ikFit, 1.0f, 1.0f);
    ++FPicturesDefined;
    const TCompactPicture picture{shape, image};
    FPictures.Remember(digest, picture);
    return picture;
}

// Rectangles covering the pixels of box that id shows and that do not
// change now: each row's runs, a run joined to the rectangle above it when
// that has the same columns.
std::vector<TRect> TCompactMovieBuilder::VisibleRects(uint32_t id, const TRect& box) const {
    std::vector<TRect> done;
    std::vector<TRect> open;  // rectangles reaching the previous row
    for (int32_t y = box.Top; y < box.Bottom; ++y) {
        std::vector<TRect> next;
        const size_t base = size_t(y) * FWidth;
        for (int32_t x = box.Left; x < box.Right;) {
            if (FOwner[base + x] != id || FMask[base + x]) {
                ++x;
                continue;
            }
            const int32_t from = x;
            while (x < box.Right && FOwner[base + x] == id && !FMask[base + x]) ++x;
            auto above = std::find_if(open.begin(), open.end(),
                                      [&](const TRect& r) { return r.Left == from && r.Right == x; });
            if (above != open.end()) {
                ++above->Bottom;
                next.push_back(*above);
                open.erase(above);
            } else {
                next.push_back(Rect(from, y, x, y + 1));
            }
        }
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

bool TCompactMovieBuilder::ReuseBitmaps(const std::vector<uint32_t>& ids) {
    std::vector<TPiece> pieces;
    TRect box = Rect(FWidth, FHeight, 0, 0);
    size_t rects = 0;
    int64_t drawn = 0;
    for (const uint32_t id : ids) {
        for (const TPiece& piece : FObjects.at(id).Pieces) {
            TPiece visible{piece.Image, piece.Left, piece.Top, {}};
            for (const TRect& r : piece.Rects) {
                const std::vector<TRect> part = VisibleRects(id, r);
                visible.Rects.insert(visible.Rects.end(), part.begin(), part.end());
            }
            if (visible.Rects.empty()) continue;
            for (const TRect& r : visible.Rects) {
                box = Rect(std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                           std::max(box.Bottom, r.Bottom));
                drawn += int64_t(r.Width()) * r.Height();
            }
            rects += visible.Rects.size();
            pieces.push_back(std::move(visible));
        }
    }
    if (pieces.empty() || pieces.size() > kMaxReusedBitmaps) return false;
    // A rectangle costs a style change and four edges; a bitmap fill its
    // style. A picture of the same pixels: see PictureCostEstimate.
    const double cost = double(rects) * kReusedRectBytes + double(pieces.size()) * kReusedBitmapBytes;
    if (cost >= PictureCostEstimate(box, drawn)) return false;

    TFlashShape* shape = FMovie.AddShape();
    shape->SetBounds(0, 0, box.Width(), box.Height());
    for (size_t k = 0; k < pieces.size(); ++k) {
        const TPiece& piece = pieces[k];
        // The matrix a picture's own rectangle gives its bitmap, moved to
        // where the bitmap lies in this shape.
        TSWFImageFill& fill = shape->SetImageFill(*piece.Image, ikClip);
        fill.Matrix().SetScale(float(20.0 + kFitScaleNudge), float(20.0 + kFitScaleNudge));
        fill.Matrix().SetTranslate((piece.Left - box.Left) * 20 - kImageFillShift,
                                   (piece.Top - box.Top) * 20 - kImageFillShift);
    }
    // Every fill added first: adding one selects it in the first record.
    for (size_t k = 0; k < pieces.size(); ++k)
        for (const TRect& r : pieces[k].Rects) {
            shape->Edges().MoveTo(r.Left - box.Left, r.Top - box.Top).SetFillStyle1(uint16_t(k + 1));
            shape->Edges().RectangleBy(r.Width(), r.Height());
        }
    shape->Edges().EndShape();
    auto markReused = [&](uint8_t value) {
        for (const TPiece& piece : pieces)
            for (const TRect& r : piece.Rects)
                for (int32_t y = r.Top; y < r.Bottom; ++y)
                    std::fill_n(&FReused[size_t(y) * FWidth + r.Left], r.Width(), value);
    };
    markReused(1);
    Place(shape, box, pieces, FReused.data());
    markReused(0);
    return true;
}

// Objects left with nothing to show are removed in the same frame.
void TCompactMovieBuilder::Place(TFlashShape* shape, const TRect& r, std::vector<TPiece> pieces,
                                 const uint8_t* mask) {
    const uint32_t id = FNextObject++;
    TObject placed;
    placed.Shape = shape;
    placed.Left = r.Left;
    placed.Top = r.Top;
    placed.Bounds = r;
    placed.Pieces = std::move(pieces);
    // The owner met last, looked up once for its run of pixels.
    uint32_t lastOwner = kNoObject;
    TObject* lastObject = nullptr;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const size_t base = size_t(y) * FWidth;
        for (auto [from, to] = NextRun(&mask[base], r.Left, r.Right); from < r.Right;
             std::tie(from, to) = NextRun(&mask[base], to, r.Right)) {
            const size_t i = base + size_t(from), n = size_t(to - from);
            if (AllOwnedBy(&FOwner[i], n, FOwner[i])) {
                if (FOwner[i] != kNoObject) FObjects.at(FOwner[i]).Visible -= int64_t(n);
            } else {
                for (size_t k = i; k < i + n; ++k) {
                    const uint32_t owner = FOwner[k];
                    if (owner == kNoObject) continue;
                    if (owner != lastOwner) {
                        lastOwner = owner;
                        lastObject = &FObjects.at(owner);
                    }
                    --lastObject->Visible;
                }
            }
            std::copy_n(&FOwner[i], n, &FUnderOwner[i]);
            std::copy_n(&FShown[3 * i], 3 * n, &FUnder[3 * i]);
            std::fill_n(&FOwner[i], n, id);
            placed.Visible += int64_t(n);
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
