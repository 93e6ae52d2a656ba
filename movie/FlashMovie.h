// TFlashMovie: a movie described as an ordered list of objects (bitmaps,
// shapes, placements, frame ends and plain tags) that hands out character
// IDs and turns the list into the tags of an SWF file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movie/FlashImage.h"
#include "movie/FlashObject.h"
#include "movie/FlashPlaceObject.h"
#include "movie/FlashShape.h"
#include "swf/SWFDisplayList.h"
#include "swf/SWFStreams.h"

namespace qv {

class TBMPReader;

class TFlashMovie : public TBasedSWFStream {
public:
    using TObjectList = std::vector<std::unique_ptr<TBasedSWFObject>>;

    // Frame rectangle in pixels (pixelUnits) or twips; rate in frames per
    // second. NextID starts at 1.
    TFlashMovie(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, float rate,
                bool pixelUnits);
    ~TFlashMovie() override;

    // Appends a movie object or a plain tag; the movie owns it from now on.
    TBasedSWFObject* AddObject(std::unique_ptr<TBasedSWFObject> obj);
    template <class T>
    T* Add(std::unique_ptr<T> obj) {
        T* raw = obj.get();
        AddObject(std::move(obj));
        return raw;
    }

    // A bitmap character from a BMP or JPEG file (by its extension).
    TFlashImage* AddImage(const std::string& fileName);
    // A bitmap character from a picture in memory (a copy is kept).
    TFlashImage* AddImageFromBMP(const TBMPReader& reader);
    TFlashImage* AddImage(std::unique_ptr<TBMPReader> reader);

    // Gives the shape an ID and adds it; a null shape makes a new one.
    TFlashShape* AddShape(std::unique_ptr<TFlashShape> shape = nullptr);
    // A closed rectangle in the movie's units, its bounds set to it.
    TFlashShape* AddRectangle(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
    TFlashShape* AddRectangle(const TRect& r) { return AddRectangle(r.Left, r.Top, r.Right, r.Bottom); }

    // Places obj (may be null) at a depth of 0..65535; others raise EFlashError.
    TFlashPlaceObject* PlaceObject(TFlashIDObject* obj, int32_t depth);
    // RemoveObject with obj's ID, or RemoveObject2 when obj is null.
    void RemoveObject(int32_t depth, TFlashIDObject* obj);
    // count ShowFrame tags (one for 0); FrameCount may not pass 65535.
    void ShowFrame(int32_t count = 1);

    // Writes the tags of the list into BodyStream, then settles FrameCount
    // and Version.
    void MakeStream() override;

    const TObjectList& ObjectList() const { return FObjectList; }
    TFlashImageList& ImageList();
    TFlashShapeList& ShapeList();
    // The ID the next character gets; 65536 once all are given out.
    uint32_t NextID() const { return FNextID; }
    int32_t CurrentFrame() const { return FCurrentFrame; }
    bool Protect() const { return FProtect; }
    void SetProtect(bool value) { FProtect = value; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& value) { FPassword = value; }

    // Position of obj in ObjectList; -1 when it is not there.
    int64_t IndexOf(const TBasedSWFObject* obj) const;
    // Moves the object at index from to index to (from > to), shifting the
    // objects in between one place down.
    void MoveObject(size_t from, size_t to);

protected:
    void SettleBody() override;
    void WriteBody(TStream& dest) override;

private:
    // The Protect tag to write, made again when the password changed; null
    // without protection.
    TSWFProtect* ProtectTag();
    // Counts one ShowFrame; EFlashError past the largest frame count.
    static void CountFrame(uint32_t& frames);
    // EFlashError when every ID has been given out.
    void CheckIDLeft() const;
    // Gives a character the next ID.
    void AssignID(TFlashIDObject& obj);

    TObjectList FObjectList;
    uint32_t FNextID = 1;
    std::unique_ptr<TFlashImageList> FImageList;
    std::unique_ptr<TFlashShapeList> FShapeList;
    int32_t FCurrentFrame = 0;
    bool FProtect = false;
    std::string FPassword;
    // Kept between MakeStream calls: its password hash carries a random
    // salt, made once per password, so the same movie always writes the
    // same body.
    std::unique_ptr<TSWFProtect> FProtectTag;
};

}  // namespace qv
