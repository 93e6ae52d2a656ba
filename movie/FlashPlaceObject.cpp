/*
 * Builds one placement around a PlaceObject2 tag: the constructor sets the depth and the placed
 * character's ID, Assign copies another placement, and SetTranslate converts owner units into
 * twips for the tag's matrix.
 */
#include "movie/FlashPlaceObject.h"

#include <string>

#include "movie/FlashMovie.h"

namespace qv {

TFlashPlaceObject::TFlashPlaceObject(TFlashMovie* owner, uint16_t depth, TFlashIDObject* obj)
    : TFlashObject(owner), FPlaceTag(std::make_unique<TSWFPlaceObject2>()), FPlacedObject(obj) {
    FPlaceTag->SetDepth(depth);
    if (obj) FPlaceTag->SetCharacterID(obj->GetCharacterID());
}

void TFlashPlaceObject::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TFlashPlaceObject>(source);
    if (&src == this) return;
    if (!Owner()) SetOwner(src.Owner());
    FPlaceTag->Assign(*src.FPlaceTag);
    FPlacedObject = src.FPlacedObject;
}

void TFlashPlaceObject::SetTranslate(int32_t x, int32_t y) {
    // A zero move on a tag without matrix or move flag returns before the owner check, so no
    // matrix is created and an unowned placement accepts it.
    if (x == 0 && y == 0 && !FPlaceTag->HasMatrix() && !FPlaceTag->MoveFlag()) return;
    if (!Owner()) throw EFlashError("A placement without a movie cannot be moved");
    const int64_t scale = Owner()->UnitScale();
    const int64_t tx = int64_t(x) * scale, ty = int64_t(y) * scale;
    if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX)
        throw EFlashError("Translation (" + std::to_string(tx) + ", " + std::to_string(ty) +
                          ") twips is out of range");
    FPlaceTag->GetMatrix().SetTranslate(int32_t(tx), int32_t(ty));
}

}  // namespace qv
