/*
 * Gives movie objects their owner and unit scale: SetOwner notifies OwnerChanged, Assign copies
 * owner and character ID, and visual objects scale by 1 under twips.
 */
#include "movie/FlashObject.h"

#include "movie/FlashMovie.h"

namespace qv {

void TFlashObject::SetOwner(TFlashMovie* value) {
    FOwner = value;
    OwnerChanged();
}

void TFlashIDObject::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TFlashIDObject>(source);
    if (!Owner()) SetOwner(src.Owner());
    SetCharacterID(src.GetCharacterID());
}

int32_t OwnerUnitScale(const TFlashMovie* owner) { return owner ? owner->UnitScale() : 1; }

int32_t TFlashVisualObject::UnitScale() const { return FUseTwips ? 1 : OwnerUnitScale(Owner()); }

}  // namespace qv
