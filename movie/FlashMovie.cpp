#include "movie/FlashMovie.h"

#include <algorithm>
#include <string>

#include "media/ImageReader.h"
#include "platform/Types.h"
#include "swf/SWFDisplayList.h"
#include "swf/SWFTools.h"

namespace qv {

namespace {

// Tag bytes reserved per object, besides image payloads, for the body; a
// longer body grows as it needs.
constexpr int64_t kBodyBytesPerObject = 64;

// Bitmap data of at least this many bytes is stored in a compressed movie's
// zlib stream as it is. Smaller bitmaps are deflated again with the rest:
// their colour tables and headers recur from picture to picture.
constexpr int64_t kPackedBitmapBytes = 64 * 1024;

// Bitmaps carry data compressed already: deflated pixels, JPEG.
bool IsPacked(TBasedSWFObject& obj) {
    auto* image = dynamic_cast<TFlashImage*>(&obj);
    return image && image->DataSize() >= kPackedBitmapBytes;
}

uint16_t CheckedDepth(int32_t depth) {
    if (depth < 0 || uint32_t(depth) > kMaxFlashDepth)
        throw EFlashError("Depth " + std::to_string(depth) + " is outside 0.." +
                          std::to_string(kMaxFlashDepth));
    return uint16_t(depth);
}

}  // namespace

TFlashMovie::TFlashMovie(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, float rate,
                         bool pixelUnits)
    : TBasedSWFStream(xMin, yMin, xMax, yMax, rate, pixelUnits) {}

// The index lists go first; then every owned object.
TFlashMovie::~TFlashMovie() {
    FImageList.reset();
    FShapeList.reset();
    FObjectList.clear();
}

TBasedSWFObject* TFlashMovie::AddObject(std::unique_ptr<TBasedSWFObject> obj) {
    if (!obj) throw EFlashError("No object given");
    TBasedSWFObject* raw = obj.get();
    FObjectList.push_back(std::move(obj));
    return raw;
}

TFlashImageList& TFlashMovie::ImageList() {
    if (!FImageList) FImageList = std::make_unique<TFlashImageList>();
    return *FImageList;
}

TFlashShapeList& TFlashMovie::ShapeList() {
    if (!FShapeList) FShapeList = std::make_unique<TFlashShapeList>();
    return *FShapeList;
}

void TFlashMovie::CheckIDLeft() const {
    if (FNextID > kMaxFlashCharacterID)
        throw EFlashError("A movie holds at most " + std::to_string(kMaxFlashCharacterID) +
                          " characters");
}

void TFlashMovie::AssignID(TFlashIDObject& obj) {
    CheckIDLeft();
    obj.SetCharacterID(uint16_t(FNextID));
}

TFlashImage* TFlashMovie::AddImage(const std::string& fileName) {
    CheckIDLeft();
    auto image = std::make_unique<TFlashImage>(this, fileName);
    AssignID(*image);
    TFlashImage* raw = Add(std::move(image));
    ImageList().Add(raw);
    ++FNextID;
    return raw;
}

TFlashImage* TFlashMovie::AddImage(std::unique_ptr<TBMPReader> reader) {
    CheckIDLeft();
    auto image = std::make_unique<TFlashImage>(this);
    image->LoadFromBMP(std::move(reader));
    AssignID(*image);
    TFlashImage* raw = Add(std::move(image));
    ImageList().Add(raw);
    ++FNextID;
    return raw;
}

TFlashImage* TFlashMovie::AddImageFromBMP(const TBMPReader& reader) {
    return AddImage(std::make_unique<TBMPReader>(reader));
}

TFlashShape* TFlashMovie::AddShape(std::unique_ptr<TFlashShape> shape) {
    if (!shape) shape = std::make_unique<TFlashShape>(this);
    else if (!shape->Owner()) shape->SetOwner(this);
    AssignID(*shape);
    TFlashShape* raw = Add(std::move(shape));
    ShapeList().Add(raw);
    ++FNextID;
    return raw;
}

TFlashShape* TFlashMovie::AddRectangle(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    TFlashShape* shape = AddShape();
    shape->SetBounds(xMin, yMin, xMax, yMax);
    shape->Edges().MoveTo(xMin, yMin);
    shape->Edges().RectangleBy(xMax - xMin, yMax - yMin);
    shape->Edges().EndShape();
    return shape;
}

TFlashPlaceObject* TFlashMovie::PlaceObject(TFlashIDObject* obj, int32_t depth) {
    return Add(std::make_unique<TFlashPlaceObject>(this, CheckedDepth(depth), obj));
}

void TFlashMovie::RemoveObject(int32_t depth, TFlashIDObject* obj) {
    const uint16_t d = CheckedDepth(depth);
    if (obj) {
        auto tag = std::make_unique<TSWFRemoveObject>();
        tag->SetCharacterID(obj->GetCharacterID());
        tag->SetDepth(d);
        AddObject(std::move(tag));
    } else {
        auto tag = std::make_unique<TSWFRemoveObject2>();
        tag->SetDepth(d);
        AddObject(std::move(tag));
    }
}

void TFlashMovie::ShowFrame(int32_t count) {
    if (count < 0) throw EFlashError("Negative frame count " + std::to_string(count));
    const uint32_t n = count == 0 ? 1 : uint32_t(count);
    if (uint64_t(FrameCount()) + n > kMaxFlashFrameCount)
        throw EFlashError("A movie holds at most " + std::to_string(kMaxFlashFrameCount) + " frames");
    for (uint32_t i = 0; i < n; ++i) {
        AddObject(std::make_unique<TSWFShowFrame>());
        SetFrameCount(uint16_t(FrameCount() + 1));
    }
    FCurrentFrame = int32_t(FrameCount()) - 1;
}

int64_t TFlashMovie::IndexOf(const TBasedSWFObject* obj) const {
    for (size_t i = 0; i < FObjectList.size(); ++i)
        if (FObjectList[i].get() == obj) return int64_t(i);
    return -1;
}

void TFlashMovie::MoveObject(size_t from, size_t to) {
    if (from >= FObjectList.size() || to >= FObjectList.size())
        throw EFlashError("Object index out of range");
    if (from > to)
        std::rotate(FObjectList.begin() + ptrdiff_t(to), FObjectList.begin() + ptrdiff_t(from),
                    FObjectList.begin() + ptrdiff_t(from) + 1);
    else if (from < to)
        std::rotate(FObjectList.begin() + ptrdiff_t(from), FObjectList.begin() + ptrdiff_t(from) + 1,
                    FObjectList.begin() + ptrdiff_t(to) + 1);
}

// Body: [Protect], every object's tags in list order, End unless the list
// ends with one. The frame count is the number of ShowFrame tags written;
// the version is raised to what the objects need.
void TFlashMovie::MakeStream() {
    TMemoryStream& body = BodyStream();
    body.Clear();
    // The body is taken in one piece of about its final size: grown by
    // doubling, it would hold up to three times the payloads while moving.
    int64_t estimate = int64_t(FObjectList.size()) * kBodyBytesPerObject;
    for (TFlashObject* obj : ImageList().Items())
        if (auto* image = dynamic_cast<TFlashImage*>(obj)) estimate += image->DataSize();
    body.Reserve(estimate);
    WriteBody(body);
}

TSWFProtect* TFlashMovie::ProtectTag() {
    if (!FProtect) return nullptr;
    // A changed password (cleared included) starts a fresh tag, so no hash
    // of an earlier password is written again.
    if (!FProtectTag || FProtectTag->Password() != FPassword) {
        FProtectTag = std::make_unique<TSWFProtect>();
        FProtectTag->SetPassword(FPassword);
    }
    return FProtectTag.get();
}

void TFlashMovie::CountFrame(uint32_t& frames) {
    if (++frames > kMaxFlashFrameCount)
        throw EFlashError("A movie holds at most " + std::to_string(kMaxFlashFrameCount) +
                          " frames");
}

// The version and frame count WriteBody ends with, found without writing.
void TFlashMovie::SettleBody() {
    uint8_t v = Version();
    if (TSWFProtect* protect = ProtectTag()) v = std::max(v, protect->MinVersion());
    uint32_t frames = 0;
    for (const auto& obj : FObjectList) {
        v = std::max(v, obj->MinVersion());
        if (auto* tag = dynamic_cast<const TSWFObject*>(obj.get()); tag && tag->TagID() == tagShowFrame)
            CountFrame(frames);
    }
    SetFrameCount(uint16_t(frames));
    if (Version() < v) SetVersion(v);
}

void TFlashMovie::WriteBody(TStream& dest) {
    uint8_t v = Version();
    TBitsEngine engine(dest);
    if (TSWFProtect* protect = ProtectTag()) {
        v = std::max(v, protect->MinVersion());
        protect->WriteToStream(engine);
    }
    uint32_t frames = 0;
    const size_t count = FObjectList.size();
    for (size_t i = 0; i < count; ++i) {
        TBasedSWFObject& obj = *FObjectList[i];
        if (OnProgress()) DoProgress(int(RoundHalfEven(double(i + 1) / double(count) * 100.0)), 1);
        v = std::max(v, obj.MinVersion());
        if (obj.ObjectKind() == okMovieObject) {
            if (auto* place = dynamic_cast<TFlashPlaceObject*>(&obj)) place->PlaceTag().SetSWFVersion(v);
        } else if (auto* tag = dynamic_cast<TSWFObject*>(&obj); tag && tag->TagID() == tagShowFrame) {
            CountFrame(frames);
        }
        const bool packed = IsPacked(obj);
        if (packed) SetBodyPacked(true);
        obj.WriteToStream(engine);
        if (packed) SetBodyPacked(false);
    }
    const auto* last = count ? dynamic_cast<const TSWFObject*>(FObjectList.back().get()) : nullptr;
    if (!last || last->TagID() != tagEnd) TSWFEnd().WriteToStream(engine);
    SetFrameCount(uint16_t(frames));
    if (Version() < v) SetVersion(v);
}

}  // namespace qv
