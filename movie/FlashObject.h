// Roots of the movie's own objects and the lists that index them.
//
// A movie object belongs to a TFlashMovie (its Owner, possibly none) and
// writes one or more tags when the movie is turned into a file. Character
// objects carry the 16-bit character ID the movie hands out; visual objects
// take their coordinates in the movie's units (pixels or twips).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Exceptions.h"
#include "swf/SWFObject.h"

namespace qv {

class TFlashMovie;
class TFlashImage;
class TFlashShape;

// Errors of the movie builder.
class EFlashError : public Exception {
public:
    using Exception::Exception;
};

// Highest character ID, depth and frame count an SWF file can hold.
constexpr uint32_t kMaxFlashCharacterID = 65535;
constexpr uint32_t kMaxFlashDepth = 65535;
constexpr uint32_t kMaxFlashFrameCount = 65535;

class TFlashObject : public TBasedSWFObject {
public:
    explicit TFlashObject(TFlashMovie* owner = nullptr) : FOwner(owner) {}

    uint8_t ObjectKind() const override { return okMovieObject; }
    // Called by SetOwner after the owner changed.
    virtual void OwnerChanged() {}

    TFlashMovie* Owner() const { return FOwner; }
    void SetOwner(TFlashMovie* value);

private:
    TFlashMovie* FOwner = nullptr;
};

// A character: something the display list can place by its ID.
class TFlashIDObject : public TFlashObject {
public:
    using TFlashObject::TFlashObject;

    // Takes the source's owner when this object has none, then its ID.
    void Assign(const TBasedSWFObject& source) override;
    virtual uint16_t GetCharacterID() const { return FCharacterID; }
    virtual void SetCharacterID(uint16_t value) { FCharacterID = value; }

private:
    uint16_t FCharacterID = 0;
};

// A character with coordinates. They are multiplied by UnitScale when
// stored, so stored values are twips.
class TFlashVisualObject : public TFlashIDObject {
public:
    using TFlashIDObject::TFlashIDObject;

    bool UseTwips() const { return FUseTwips; }
    // When set, coordinates are twips whatever the movie takes.
    virtual void SetUseTwips(bool value) { FUseTwips = value; }
    // 1 with UseTwips or without an owner, else the owner's unit scale.
    int32_t UnitScale() const;

private:
    bool FUseTwips = false;
};

// Unit scale of coordinates given for an owner: 1 without one.
int32_t OwnerUnitScale(const TFlashMovie* owner);

// An index of movie objects that does not own them.
class TFlashObjectList {
public:
    void Add(TFlashObject* obj) { FItems.push_back(obj); }
    size_t Count() const { return FItems.size(); }
    TFlashObject* operator[](size_t index) const { return FItems.at(index); }
    const std::vector<TFlashObject*>& Items() const { return FItems; }

private:
    std::vector<TFlashObject*> FItems;
};

class TFlashImageList : public TFlashObjectList {};
class TFlashShapeList : public TFlashObjectList {};

}  // namespace qv
