// TFlashPlaceObject: one placement of a character on the display list,
// written as a PlaceObject2 tag.
#pragma once

#include <cstdint>
#include <memory>

#include "movie/FlashObject.h"
#include "swf/SWFDisplayList.h"

namespace qv {

class TFlashPlaceObject : public TFlashObject {
public:
    // obj may be null (a placement that only changes the depth's character).
    TFlashPlaceObject(TFlashMovie* owner, uint16_t depth, TFlashIDObject* obj);

    // Owner (when this one has none), the tag and the placed object.
    void Assign(const TBasedSWFObject& source) override;
    // 5 with clip actions, else 3.
    uint8_t MinVersion() const override { return FPlaceTag->HasClipActions() ? 5 : 3; }
    void WriteToStream(TBitsEngine& engine) override { FPlaceTag->WriteToStream(engine); }

    // In the owner's units; (0, 0) on a placement without matrix and
    // without the move flag leaves it without one.
    void SetTranslate(int32_t x, int32_t y);

    TSWFPlaceObject2& PlaceTag() { return *FPlaceTag; }
    const TSWFPlaceObject2& PlaceTag() const { return *FPlaceTag; }
    TFlashIDObject* PlacedObject() const { return FPlacedObject; }

private:
    std::unique_ptr<TSWFPlaceObject2> FPlaceTag;
    TFlashIDObject* FPlacedObject = nullptr;
};

}  // namespace qv
